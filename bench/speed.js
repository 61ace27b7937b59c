// How fast the virtual board runs on this machine, in simulated seconds per wall second and per
// second of CPU time (which other work on a shared machine disturbs less). Each run is a node
// process of its own, as the command line is, warmed up before it is timed; each figure is the
// best of a few timed windows in a few runs.
//
// Run as a program, `node bench/speed.js board|bare IMAGE WARM_NS SPAN_NS WINDOWS [WIRING]` runs
// WARM_NS at a time for at least WARM_MS, then times SPAN_NS WINDOWS times and prints the best
// rates. `board`: the virtual board with a host holding the serial port open, and the parts of
// the wiring file WIRING (a parts.json) if given; `bare`: rp2040js alone, stepped the way its own
// simulator steps, with nothing attached.
import { spawn, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { ConsoleLogger, LogLevel, RP2040 } from 'rp2040js';
import { bootFromFlash, VirtualBoard } from '../sim/board.js';
import { loadImageFile } from '../sim/image-file.js';
import { ROOT } from '../sim/programs.js';
import { UsbHost } from '../sim/hosts/usb-host.js';
import { CATALOG } from '../sim/parts/catalog.js';
import { attachParts } from '../sim/parts/wiring.js';
import { readWiring } from '../sim/parts/wiring-file.js';

const SELF = fileURLToPath(import.meta.url);
const RUNS = 3; // processes
const WINDOWS = 5; // timed spans in each
const WARM_MS = 1000; // run this long before timing, so that the JIT compiler's work is done

const best = (a, b) => ({ wall: Math.max(a.wall, b.wall), cpu: Math.max(a.cpu, b.cpu), mips: Math.max(a.mips, b.mips) });
const NONE = { wall: 0, cpu: 0, mips: 0 };

function boardRunner(path, wiring) {
  const board = VirtualBoard.fromFile(path);
  if (wiring) attachParts(board, readWiring(wiring, { catalog: CATALOG }));
  board.attach(new UsbHost()).start({ open: true });
  return {
    run(spanNs) {
      const from = board.ns;
      board.runUntil(from + spanNs);
      return { ns: board.ns - from };
    },
  };
}

function bareRunner(path) {
  const mcu = new RP2040();
  mcu.logger = new ConsoleLogger(LogLevel.Error, true);
  bootFromFlash(mcu, loadImageFile(path).flash);
  const { core, clock } = mcu;
  return {
    run(spanNs) {
      const from = clock.nanos;
      let instructions = 0;
      while (clock.nanos < from + spanNs) {
        if (core.waiting) {
          if (!clock.nextAlarm) break;
          clock.tick(clock.nanosToNextAlarm);
        } else {
          clock.tick((core.executeInstruction() * 1e9) / mcu.clkSys);
          instructions++;
        }
      }
      return { ns: clock.nanos - from, instructions };
    },
  };
}

function timeOne(kind, path, warmNs, spanNs, windows, wiring) {
  const start = performance.now();
  const runner = kind === 'bare' ? bareRunner(path) : boardRunner(path, wiring);
  do runner.run(warmNs);
  while (performance.now() - start < WARM_MS);
  let r = NONE;
  for (let i = 0; i < windows; i++) {
    const cpu0 = process.cpuUsage();
    const wall0 = performance.now();
    const { ns, instructions } = runner.run(spanNs);
    const cpu = process.cpuUsage(cpu0);
    const wallS = (performance.now() - wall0) / 1000;
    r = best(r, { wall: ns / 1e9 / wallS, cpu: ns / 1e9 / ((cpu.user + cpu.system) / 1e6), mips: (instructions ?? 0) / wallS / 1e6 });
  }
  return r;
}

const childArgs = (kind, path, warmNs, spanNs, windows, wiring) =>
  [SELF, kind, path, String(warmNs), String(spanNs), String(windows), ...(wiring ? [wiring] : [])];

function inChild(...args) {
  const r = spawnSync(process.execPath, childArgs(...args), { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`bench/speed.js ${args.slice(0, 2).join(' ')}: exit status ${r.status}\n${r.stderr}`);
  return JSON.parse(r.stdout);
}

function inChildAsync(...args) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, childArgs(...args));
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', (code) => (code === 0 ? resolve(JSON.parse(out)) : reject(new Error(`bench/speed.js ${args.slice(0, 2).join(' ')}: exit status ${code}\n${err}`))));
  });
}


// An image that sleeps, with the port open and idle; with the parts of the wiring file `wiring`
// on its pins if given.
export function idleRate(path, wiring) {
  let r = NONE;
  for (let i = 0; i < RUNS; i++) r = best(r, inChild('board', path, 2e9, 4e9, WINDOWS, wiring));
  return r;
}

// A sketch that never sleeps, on the board and on rp2040js alone, both at once, so that both
// see the same moments of the machine's load; `emulator.mips` is the emulator's own
// instructions per wall second. Warmed up past the enumeration: the port is open when the
// timing starts.
export async function busyRates(path) {
  const [board, emulator] = await Promise.all(['board', 'bare'].map((kind) => inChildAsync(kind, path, 150e6, 10e6, 4 * WINDOWS)));
  return { board, emulator };
}

// The command line with --fast: simulated seconds per wall second, start-up included and
// beyond it (a 1 s run's time taken off). `program` as the command line takes it: an image's
// name, or a sketch folder (run with the parts of its parts.json).
export function cliFastRate(program, seconds) {
  const wallS = (s) => {
    const wall0 = performance.now();
    const r = spawnSync(process.execPath, [join(ROOT, 'sim', 'cli.js'), program, '--fast', '--plain', '--seconds', String(s)], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`sim/cli.js ${program} --fast: exit status ${r.status}\n${r.stderr}`);
    return (performance.now() - wall0) / 1000;
  };
  const short = wallS(1);
  const long = wallS(seconds);
  return { whole: seconds / long, beyondStartUp: (seconds - 1) / (long - short) };
}

if (process.argv[1] === SELF) {
  const [kind, path, warmNs, spanNs, windows, wiring] = process.argv.slice(2);
  console.log(JSON.stringify(timeOne(kind, path, Number(warmNs), Number(spanNs), Number(windows), wiring)));
}

// The command line's --test: each sketch's scenario run on a board of its own. One sketch runs
// here; several (or a folder of sketch folders) run side by side in worker processes, as many
// at once as the machine has cores, each printing its steps when it is done. --junit writes
// every run's steps as a JUnit XML report.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { usbSerialProbe } from '../hosts/usb-host.js';
import { Serial1Terminal } from '../parts/uart-terminal.js';
import { boardPins } from '../parts/board-pins.js';
import { gpioNamed } from '../parts/wiring.js';
import { sketchesWithScenarios, sketchFileOf } from '../programs.js';
import { junitXml } from './junit.js';
import { LineLog, readScenario, runScenario, ScenarioError, stepLine } from './scenario.js';

const CLI = fileURLToPath(new URL('../cli.js', import.meta.url));
export const EXIT = { passed: 0, failed: 1, badFile: 2, fault: 3 };

// The sketches --test runs: each target, a folder of sketch folders standing for those of them
// with a test.json.
export function scenarioTargets(targets) {
  return targets.flatMap((t) => sketchesWithScenarios(t) ?? [t]);
}

// A pin field of a step: a GPIO number or a board label, any GPIO 0..29.
function pinOf(pins) {
  return (value) => {
    const gpio = gpioNamed(value, pins);
    return Number.isInteger(gpio) && gpio >= 0 && gpio < 30 ? { gpio } : { error: `${JSON.stringify(value)} is neither a GPIO (0..29) nor a label (${Object.keys(pins.labels).join(', ')})` };
  };
}

// One sketch's scenario on a board here: { name, code, steps, error, wallMs }; each step's line
// goes to `print` as it ends.
export function runOne(target, opts, { boardFor, print = console.log }) {
  const started = performance.now();
  const name = basename(resolve(target)).replace(/\.(uf2|bin)$/, '');
  const result = (code, steps, error) => ({ name, code, steps, error, wallMs: performance.now() - started });
  let board, parts;
  let steps;
  try {
    ({ board, parts } = boardFor(target, opts));
    const file = opts.testFile ?? sketchFileOf(target, 'test');
    if (!file) throw new ScenarioError(`${target}: no test.json beside the sketch (or give --test FILE)`);
    steps = readScenario(file, { parts: new Map(parts.map((p) => [p.id, p])), pinOf: pinOf(boardPins()) });
  } catch (e) {
    if (e.name !== 'WiringError' && !(e instanceof ScenarioError)) throw e;
    print(`sim: ${e.message}`);
    return result(EXIT.badFile, [], e.message);
  }
  const logs = { usb: new LineLog(), serial1: new LineLog() };
  const usb = usbSerialProbe(board);
  usb.host.on('data', (bytes) => logs.usb.add(Buffer.from(bytes).toString('latin1'), board.ns));
  const terminal = parts.find((p) => p.type === 'terminal')?.part ?? new Serial1Terminal(board);
  terminal.onByte((frame) => logs.serial1.add(String.fromCharCode(frame.value), board.ns));
  const send = { usb: (text) => (usb.host.write(text), true), serial1: (text) => terminal.send(text) };
  let n = 0;
  const ran = runScenario(board, steps, {
    parts: new Map(parts.map((p) => [p.id, p])), logs, send, typedText: () => usb.host.typed.replaceAll('⏎', '\n'), // the host shows Enter as ⏎
    report: (r) => print(stepLine(r, ++n)),
  });
  return finish(ran, board, result, print);
}

function finish(steps, board, result, print) {
  const failed = steps.some((s) => s.ok === false);
  for (const f of board.faults) print(`${(f.ns / 1e9).toFixed(3)} s  ${f.text}`);
  const code = board.failed ? EXIT.fault : failed ? EXIT.failed : EXIT.passed;
  print(code === EXIT.passed ? `passed: ${steps.length} steps` : `failed: ${steps.filter((s) => s.ok).length} of ${steps.length} steps passed`);
  return result(code, steps);
}

// Several sketches: a worker process each, as many at once as there are cores.
async function runWorkers(targets, opts) {
  const dir = mkdtempSync(join(tmpdir(), 'sim-test-'));
  const jobs = Math.max(1, availableParallelism());
  const results = new Array(targets.length);
  const passOn = [];
  for (const [flag, value] of [['--chip-revision', opts.chipRevision], ['--flash-times', opts.flashTimes], ['--i2c-read-stall', opts.i2cReadStall]]) {
    if (value) passOn.push(flag, value);
  }
  let next = 0;
  const worker = async () => {
    while (next < targets.length) {
      const i = next++;
      const report = join(dir, `${i}.json`);
      const out = await new Promise((done) => {
        const child = spawn(process.execPath, [CLI, targets[i], '--test', '--report-json', report, ...passOn], { stdio: ['ignore', 'pipe', 'pipe'] });
        let text = '';
        child.stdout.on('data', (d) => (text += d));
        child.stderr.on('data', (d) => (text += d));
        child.on('close', (code) => done({ text, code }));
      });
      let r;
      try {
        r = JSON.parse(readFileSync(report, 'utf8'));
      } catch {
        r = { name: basename(resolve(targets[i])), code: out.code || EXIT.badFile, steps: [], error: out.text.trim().split('\n').at(-1) };
      }
      results[i] = r;
      process.stdout.write(`== ${r.name}\n${out.text.replace(/\n?$/, '\n')}`);
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, targets.length) }, worker));
  rmSync(dir, { recursive: true, force: true });
  return results;
}

// The worst outcome of all: a bad file, then a fault, then a failed step.
function overall(results) {
  const codes = results.map((r) => r.code);
  for (const c of [EXIT.badFile, EXIT.fault, EXIT.failed]) if (codes.includes(c)) return c;
  return EXIT.passed;
}

export async function runTests(opts, { boardFor }) {
  const targets = scenarioTargets(opts.targets);
  if (!targets.length) {
    console.log(`${opts.targets.join(', ')}: no sketch folder with a test.json in it`);
    return EXIT.badFile;
  }
  let results;
  if (targets.length === 1) {
    results = [runOne(targets[0], opts, { boardFor })];
  } else {
    results = await runWorkers(targets, opts);
    const failed = results.filter((r) => r.code !== EXIT.passed).map((r) => r.name);
    console.log(`${results.length - failed.length} of ${results.length} sketches passed${failed.length ? `; failed: ${failed.join(', ')}` : ''}`);
  }
  if (opts.reportJson) writeFileSync(opts.reportJson, JSON.stringify(results[0]));
  if (opts.junit) writeFileSync(opts.junit, junitXml(results));
  return overall(results);
}

#!/usr/bin/env node
// The virtual board's command line: runs one program's image and shows what its pins, its pixel,
// its buzzer and its serial port do.
import { accessSync, constants, existsSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, relative, resolve } from 'node:path';
import { VirtualBoard } from './board.js';
import { CHIP_REVISIONS } from './chip/chip-fixes.js';
import { FLASH_TIMES } from './chip/flash-chip.js';
import { Debugger } from './debugger/debugger.js';
import { GdbServer } from './debugger/gdb-server.js';
import { READ_STALLS } from './chip/i2c.js';
import { ImageError } from './image.js';
import { loadImageFile } from './image-file.js';
import { flashWithImage, keepFlash, KeptFlashError } from './kept-flash.js';
import { imageFor, PROGRAMS, sketchFileOf, UnknownProgram } from './programs.js';
import { pinsProbe } from './front-ends/probes.js';
import { KNOB_FULL_SCALE, KNOB_MIDDLE, timeConversionsOnClkAdc } from './parts/knob.js';
import { keysLine, PartKeys } from './front-ends/live-keys.js';
import { valueKeys } from './front-ends/part-controls.js';
import { decorated, pictureLines } from './front-ends/part-pictures.js';
import { partWires } from './front-ends/part-wires.js';
import { CATALOG } from './parts/catalog.js';
import { attachParts, checkWiring, WiringError } from './parts/wiring.js';
import { readWiring } from './parts/wiring-file.js';
import { runTests } from './front-ends/scenario-runs.js';
import { earlyWritesProbe } from './front-ends/serial-drops.js';
import { readSymbols } from './symbols.js';
import { formatSpeed, slowNote, SpeedMeter } from './wall-clock.js';
import { toneProbe } from './front-ends/tone-meter.js';
import { usbSerialProbe } from './hosts/usb-host.js';
import { usbHidProbe } from './front-ends/hid-view.js';
import { serial1Probe } from './parts/uart-terminal.js';
import { usbRedirProbe } from './hosts/usbredir.js';

const GDB_PORT = 3333; // where debug probes' gdb servers usually listen

const USAGE = `usage: node sim/cli.js PROGRAM|SKETCH_FOLDER|IMAGE.uf2 [options]
       make sim P=PROGRAM|SKETCH_FOLDER ARGS="[options]"

Runs a firmware image on the virtual board (an emulated RP2040).
Programs: ${PROGRAMS.join(', ')}

options:
  --seconds N   stop after N seconds of simulated time (default: run until Ctrl-C)
  --fast        run as fast as the emulator can (default: real time)
  --plain       print one line per change instead of redrawing in place (for scripts)
  --parts FILE  the parts wired to the board (default: the sketch folder's parts.json, if
                it has one; README "Parts on the pins" lists the types)
  --knob V      the knob's position: 0..4095 (the converter's 12-bit reading) or a percentage
                such as 50% (default 50%); the pot on GPIO 29, put there if the wiring has
                none. In the live view, keys turn the pots and work the buttons:
                  arrows or -/+  by 1/64 of a turn (up and right turn it up)
                  0..9  to 0%..90% (with buttons wired: 1..9 press/release them in turn)
                  p  the arrows turn the next pot    end/f  full    q  quit
                  [ ]  lower/raise a sensor's reading by one (a DHT22's temperature, say);
                     s picks the next reading
                once the program starts Serial1, Tab sends the keys into its RX (GPIO 1), Enter a
                line end; Tab again gives them back
  --vcd FILE    write the traced pins to FILE (VCD, for a logic-analyser viewer)
  --flash FILE  keep the board's whole flash (2 MB) in FILE from run to run, as a board keeps it
                when unplugged and flashed again: what the program keeps in EEPROM survives.
                The image goes over its own sectors; the end of the run is a power cut
  --register-trace FILE
                write every register access to FILE ('W 0xADDR 0xVALUE' / 'R 0xADDR')
  --chip-revision B0|B1|B2
                the RP2040's silicon (default B2, on almost every board sold); B0 and B1 have
                the USB erratum RP2040-E5, which the firmware works around
  --flash-times typical|maximum
                how long the flash takes to erase a 4 KB sector and program a page: the
                W25Q16JV's typical 45 ms and 0.4 ms (default), or its maximum 400 ms and 3 ms
  --i2c-read-stall ack|nack
                what the I2C master does with a byte read when no command is queued after it,
                which the datasheet leaves open: ACK it and hold SCL low (default), or NACK it
  --usbredir PORT
                put the board on a virtual machine's USB port instead of the built-in host:
                listens on 127.0.0.1:PORT for QEMU's usb-redir device (see README)
  --gdb [PORT]  hold the core at reset until gdb attaches on 127.0.0.1:PORT (default ${GDB_PORT}):
                  gdb-multiarch build/fw/PROGRAM.elf -ex 'target remote :PORT'
                simulated time stands still while gdb holds the core
  --test [FILE.json]
                run the sketch at full speed through the steps of FILE (default: the sketch
                folder's test.json) and print a line a step; several sketch folders, or a
                folder of them (each with its test.json), run side by side on the machine's
                cores
  --junit FILE  with --test: write a JUnit XML report to FILE
  --help        show this text

exit status: 0 the run ended as asked (or the firmware restarted into its boot loader on
request); 1 no such program or image, or a file that cannot be read or written; 2 bad
arguments, or a wiring or test file that is wrong (one line names the part or step and its
field); 3 the firmware faulted (a hard fault, a lockup) or the emulated core could not go on.
With --test: 0 every step passed, 1 a step failed, 2 a bad file, 3 the firmware faulted
`;

export function parseArgs(argv) {
  const opts = { seconds: Infinity, fast: false, plain: !process.stdout.isTTY, vcd: null, target: null, knob: KNOB_MIDDLE };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new UsageError(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--help' || a === '-h') opts.help = true;
    else if (a === '--seconds') {
      opts.seconds = Number(value());
      if (!(opts.seconds > 0)) throw new UsageError('--seconds needs a positive number');
    } else if (a === '--fast') opts.fast = true;
    else if (a === '--plain') opts.plain = true;
    else if (a === '--vcd') opts.vcd = value();
    else if (a === '--flash') opts.flashFile = value();
    else if (a === '--register-trace') opts.registerTrace = value();
    else if (a === '--chip-revision') {
      opts.chipRevision = value().toUpperCase();
      if (!(opts.chipRevision in CHIP_REVISIONS)) throw new UsageError(`--chip-revision takes B0, B1 or B2, not '${argv[i]}'`);
    }
    else if (a === '--flash-times') {
      opts.flashTimes = value();
      if (!Object.hasOwn(FLASH_TIMES, opts.flashTimes)) throw new UsageError(`--flash-times takes typical or maximum, not '${argv[i]}'`);
    }
    else if (a === '--i2c-read-stall') {
      opts.i2cReadStall = value();
      if (!READ_STALLS.includes(opts.i2cReadStall)) throw new UsageError(`--i2c-read-stall takes ack or nack, not '${argv[i]}'`);
    }
    else if (a === '--usbredir') {
      opts.usbredir = Number(value());
      if (!Number.isInteger(opts.usbredir) || opts.usbredir < 1 || opts.usbredir > 65535) throw new UsageError(`--usbredir takes a TCP port, 1..65535, not '${argv[i]}'`);
    }
    else if (a === '--gdb') {
      opts.gdb = /^\d+$/.test(argv[i + 1] ?? '') ? Number(argv[++i]) : GDB_PORT;
      if (opts.gdb > 65535) throw new UsageError(`--gdb takes a port number (0..65535), not ${opts.gdb}`);
    }
    else if (a === '--parts') opts.parts = value();
    else if (a === '--test') {
      opts.test = true;
      if (/\.json$/i.test(argv[i + 1] ?? '')) opts.testFile = argv[++i];
    } else if (a === '--junit') opts.junit = value();
    else if (a === '--report-json') opts.reportJson = value(); // a worker's results, for the run that started it
    else if (a === '--knob') {
      opts.knob = parseKnob(value());
      opts.knobGiven = true;
    }
    else if (a.startsWith('-')) throw new UsageError(`unknown option ${a}`);
    else (opts.targets ??= []).push(a);
  }
  opts.target = opts.targets?.[0] ?? null;
  if (!opts.help && !opts.target) throw new UsageError('which program? name one');
  if (opts.targets?.length > 1 && !opts.test) throw new UsageError(`one program at a time (got '${opts.targets[0]}' and '${opts.targets[1]}'); several run side by side with --test`);
  if (opts.junit && !opts.test) throw new UsageError('--junit goes with --test');
  if (opts.test && opts.targets.length > 1 && (opts.testFile || opts.parts)) throw new UsageError('--test FILE and --parts FILE name one sketch\'s files: give one sketch folder with them');
  return opts;
}

class UsageError extends Error {}
class BadValue extends UsageError {} // an option's value: one line says what it takes
class CliError extends Error {} // reported as it is, exit status 1
const EXIT_FAULT = 3;


// Why FILE could not be written, or null. Asked before the run, so that a long run does not end
// in a write error.
function unwritable(path) {
  try {
    if (existsSync(path)) {
      if (statSync(path).isDirectory()) return 'it is a folder';
      accessSync(path, constants.W_OK);
      return null;
    }
    const dir = dirname(resolve(path));
    if (!existsSync(dir)) return `there is no folder ${dir}`;
    if (!statSync(dir).isDirectory()) return `${dir} is not a folder`;
    accessSync(dir, constants.W_OK);
    return null;
  } catch (e) {
    return e.code === 'EACCES' || e.code === 'EPERM' ? 'permission denied' : e.message;
  }
}

function parseKnob(text) {
  const percent = /^(\d+(?:\.\d+)?)%$/.exec(text);
  const raw = percent ? Math.round((Number(percent[1]) / 100) * KNOB_FULL_SCALE) : Number(text);
  if (!Number.isInteger(raw) || raw < 0 || raw > KNOB_FULL_SCALE) {
    throw new BadValue(`--knob takes 0..${KNOB_FULL_SCALE} (the converter's reading) or a percentage 0%..100%, not '${text}'`);
  }
  return raw;
}

const SLICE_NS = 10e6; // simulated time between two looks at the board
const YIELD_MS = 20; // the longest the board runs before keys, signals and gdb are listened to
const TRACE_KEPT_NS = 1e9; // without --vcd, edges older than this are dropped: a tone makes 4000 a second
const REDRAW_MS = 100;
const SERIAL_LINES = 12; // serial text kept on screen

// '#RRGGBB' in a live line gets a block of that colour in front, scaled up to full brightness so
// a dim pixel is still told apart on screen.
function colourBlocks(line) {
  return line.replace(/#([0-9A-F]{6})/g, (hex, rgb) => {
    const c = [0, 2, 4].map((i) => parseInt(rgb.slice(i, i + 2), 16));
    const max = Math.max(...c);
    const shown = max ? c.map((v) => Math.round((v * 255) / max)) : c;
    return `\x1b[48;2;${shown.join(';')}m    \x1b[0m ${hex}`;
  });
}

function formatTime(ns) {
  return `${(ns / 1e9).toFixed(3)} s`;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --gdb: a debugger on the board and gdb's server for it, listening before the core starts.
async function startGdb(board, opts, { note, end }) {
  const debug = new Debugger(board);
  const server = new GdbServer(debug);
  let port;
  try {
    port = await server.listen(opts.gdb);
  } catch (e) {
    throw new CliError(`--gdb ${opts.gdb}: cannot listen on 127.0.0.1 (${e.code ?? e.message})`);
  }
  const elf = imageFor(opts.target).replace(/\.(uf2|bin)$/, '.elf');
  const symbols = existsSync(elf) ? `${relative(process.cwd(), elf)} ` : '';
  console.log(`gdb: waiting on 127.0.0.1:${port}, the core held at reset; attach with\n` +
    `  gdb-multiarch ${symbols}-ex 'target remote :${port}'`);
  if (!opts.plain) note(`gdb: waiting on 127.0.0.1:${port}`); // the live view clears the screen
  server.on('attach', () => note('gdb: attached'));
  server.on('detach', () => note(board.halted ? 'gdb: detached' : 'gdb: detached, running on'));
  server.on('kill', end);
  debug.on('halt', (reason) => {
    // Steps come by the thousand in a gdb 'next': only the other halts are news.
    if (reason !== 'step') note(`gdb: halted (${reason}) at PC 0x${board.mcu.core.PC.toString(16).padStart(8, '0')}`);
  });
  return { debug, server };
}

// The parts on the board: the wiring file's (--parts, or the sketch's parts.json), checked
// before anything runs, and --knob's pot on GPIO 29, put there when the wiring has none.
function wiringOf(target, opts) {
  const file = opts.parts ?? sketchFileOf(target, 'parts');
  const entries = file ? readWiring(file, { catalog: CATALOG }) : [];
  const knob = entries.find((e) => e.type === 'pot' && e.pins.pin === 29);
  if (knob && opts.knobGiven) knob.settings.value = opts.knob;
  if (knob || !opts.knobGiven) return entries;
  const doc = { parts: [...entries.map((e) => ({ type: e.type, id: e.id, ...e.pins, ...e.settings })), { type: 'pot', id: 'knob', pin: 29, value: opts.knob }] };
  try {
    return checkWiring(doc, { catalog: CATALOG });
  } catch (e) {
    if (e instanceof WiringError) e.message = `--knob: ${e.message}`;
    throw e;
  }
}

// The board for `target`, its parts attached: { board, parts, path }.
export function boardFor(target, opts, options = {}) {
  const entries = wiringOf(target, opts);
  const path = imageFor(target);
  const board = opts.flashFile
    ? VirtualBoard.fromImage(flashWithImage(opts.flashFile, loadImageFile(path)), path, options)
    : VirtualBoard.fromFile(path, options);
  // Conversions take clk_adc's time whether or not a pot is wired (an input with none reads 0).
  timeConversionsOnClkAdc(board.mcu);
  return { board, parts: attachParts(board, entries), path };
}

// A part in the live view: its line under its id (and its picture under that), its events in
// plain mode.
function partProbe(wired) {
  const { id, part, descriptor } = wired;
  return { name: id, line: () => part.line(), events: part.events && (() => part.events()), colours: !!descriptor.colours, wired };
}

async function run(opts) {
  const registerLines = opts.registerTrace ? [] : null;
  const options = {
    registerTrace: registerLines, chipRevision: opts.chipRevision, flashTimes: opts.flashTimes, i2cReadStall: opts.i2cReadStall,
  };
  const { board, parts, path } = boardFor(opts.target, opts, options);
  const elf = path.replace(/\.(uf2|bin)$/, '.elf');
  const symbols = existsSync(elf) ? readSymbols(elf) : null; // names the PIO programs, finds Serial's writes
  const terminal = parts.find((p) => p.type === 'terminal');
  const probes = [pinsProbe(board, { symbols }), ...parts.filter((p) => p !== terminal).map(partProbe)];
  // Every image is a USB serial device: a host on the port, showing what arrives, or a virtual
  // machine's USB port.
  const usb = opts.usbredir ? await usbRedirProbe(board, opts.usbredir) : usbSerialProbe(board);
  const early = earlyWritesProbe(board, symbols, usb.host);
  probes.push(usb, early);
  if (!opts.usbredir) probes.push(usbHidProbe(usb.host)); // a sketch that is a keyboard and mouse
  // Serial1: what UART0 sends on GPIO 0, once the firmware starts it, or the terminal wired there.
  const serial1 = serial1Probe(board, terminal ? { terminal: terminal.part, name: terminal.id } : {});
  probes.push(serial1);
  const wires = opts.vcd ? partWires(board, parts) : null; // every part's pins, named, in the VCD
  const endNs = opts.seconds * 1e9;
  const last = new Map();
  let lastDraw = 0;
  const speed = new SpeedMeter(); // simulated time against the wall clock, for the live view
  const serialText = new Map(); // probe name -> its last lines of text
  let stopping = false;
  let status = ''; // the debugger's latest news, in the live view's title
  const note = (text) => {
    if (opts.plain) console.log(`${formatTime(board.ns)}  ${text}`);
    else status = `   ${text}`;
  };
  let gdb = null;
  const end = () => {
    stopping = true;
    gdb?.debug.release();
  };
  if (opts.gdb !== undefined) gdb = await startGdb(board, opts, { note, end });
  const debug = gdb?.debug;
  process.once('SIGINT', end);
  const keys = new PartKeys({
    pots: parts.filter((p) => p.type === 'pot').map((p) => p.part),
    buttons: parts.filter((p) => p.type === 'button').map((p) => p.part),
    values: valueKeys(parts),
  });
  const stdin = process.stdin;
  const interactive = !opts.plain && stdin.isTTY;
  if (interactive) {
    stdin.setRawMode(true);
    stdin.setEncoding('utf8');
    stdin.on('data', (chunk) => {
      // Tab hands the keys to Serial1 (once the firmware has started it) and back; Ctrl-C quits.
      if (chunk === '\x03') return end();
      if (chunk === '\t' && (serial1.typing || serial1.serial1.baud)) {
        serial1.typing = !serial1.typing;
        return;
      }
      if (serial1.typing) return serial1.write(chunk.replace(/\r/g, '\n'));
      if (keys.read(chunk, board.ns)) end();
    });
  }

  const draw = (final) => {
    if (opts.plain) {
      const events = [];
      for (const p of probes) {
        if (p.events) {
          events.push(...p.events(final));
          continue;
        }
        const line = p.line();
        if (line !== null && last.get(p.name) !== line) {
          last.set(p.name, line);
          events.push({ ns: board.ns, text: `${p.name}: ${line}` });
        }
      }
      events.sort((a, b) => a.ns - b.ns);
      for (const e of events) console.log(`${formatTime(e.ns)}  ${e.text}`);
      return;
    }
    const now = Date.now();
    if (!final && now - lastDraw < REDRAW_MS) return;
    lastDraw = now;
    const pace = speed.reading();
    const slow = pace?.settled && slowNote(pace);
    const keysText = keysLine({
      knob: !!keys.pot, pot: keys.pot?.id, pots: keys.pots.length, buttons: keys.buttons.map((b) => b.id),
      value: keys.value?.name, values: keys.values.length,
      serial1: !!serial1.serial1.baud, typing: serial1.typing, keys: interactive,
    });
    const lines = [
      `${basename(opts.target).replace(/\.(uf2|bin)$/, '')} on the virtual board   t = ${formatTime(board.ns)}${pace ? `   ${formatSpeed(pace.speed)}` : ''}${status}`,
      `  keys    ${keysText}`,
    ];
    if (slow) lines.push(`  speed   ${slow}`);
    for (const p of probes) {
      p.events?.();
      const line = p.line();
      if (line === null) continue;
      const shown = p.wired ? decorated(p.wired, line) : line;
      lines.push(`  ${p.name.padEnd(7)} ${p.colours ? colourBlocks(shown) : shown}`);
      if (p.wired) lines.push(...pictureLines(p.wired));
    }
    for (const p of probes) {
      if (!p.text) continue;
      const text = ((serialText.get(p.name) ?? '') + p.text()).split('\n').slice(-SERIAL_LINES).join('\n');
      serialText.set(p.name, text);
      if (text) lines.push('', `  ${p.name}:`, ...text.split('\n').map((l) => `  | ${l.replace(/\r$/, '')}`));
    }
    process.stdout.write('\x1b[H\x1b[J' + lines.join('\n') + '\n');
  };

  if (!opts.plain) process.stdout.write('\x1b[2J');
  // Real time: simulated time keeps to the wall clock from this moment (and from each time gdb
  // lets the core go). Slices run back to back, with a look at keys, signals and gdb between
  // them at least every YIELD_MS; a board that is behind is never made to wait.
  let paceWallMs = performance.now();
  let paceNs = board.ns;
  speed.sample(board.ns, board.awakeNs);
  let lastYield = performance.now();
  while (!stopping && board.ns < endNs) {
    if (debug?.halted) {
      speed.restart(); // time stands still while gdb holds the core
      draw(true);
      await debug.whenRunning();
      [paceWallMs, paceNs, lastYield] = [performance.now(), board.ns, performance.now()];
      continue;
    }
    if (board.halted) {
      if (!debug?.attached) break;
      debug.halt('board'); // gdb may still look at what is left
      continue;
    }
    const aheadMs = (board.ns - paceNs) / 1e6 - (performance.now() - paceWallMs);
    if (!opts.fast && aheadMs > 0) {
      await sleep(aheadMs);
      lastYield = performance.now();
      continue;
    }
    const debugStop = debug?.attached ? debug.stop : null;
    // Serial's writes are watched only until the port opens: the watch costs a look per instruction.
    const stop = early.watch.watching ? (debugStop ? () => early.step() || debugStop() : early.step) : debugStop;
    board.runUntil(Math.min(endNs, board.ns + SLICE_NS), stop);
    speed.sample(board.ns, board.awakeNs);
    draw(false);
    if (!opts.vcd) board.trace.trimBefore(board.ns - TRACE_KEPT_NS);
    if (performance.now() - lastYield >= YIELD_MS) {
      await new Promise(setImmediate);
      lastYield = performance.now();
    }
  }
  gdb?.server.ended();
  draw(true);
  if (interactive) {
    stdin.setRawMode(false);
    stdin.pause();
  }
  for (const f of board.faults) console.log(`${formatTime(f.ns)}  ${f.text}`);
  if (board.halted) console.log(`${formatTime(board.ns)}  board stopped: ${board.halted}`);
  if (registerLines) {
    writeFileSync(opts.registerTrace, registerLines.join('\n') + '\n');
    console.log(`wrote ${opts.registerTrace} (${registerLines.length} register accesses)`);
  }
  if (opts.vcd) {
    const pins = board.trace.driven();
    const named = wires.named();
    writeFileSync(opts.vcd, board.trace.toVcd(pins, { endNs: board.ns, named }));
    const partsText = named.length ? `; ${named.map((w) => w.name).join(', ')}` : '';
    console.log(`wrote ${opts.vcd} (GPIO ${pins.join(', ') || 'none'}${partsText}, ${formatTime(board.ns)})`);
  }
  if (opts.flashFile) {
    // Leaving is unplugging: a flash write under way stops where it got to.
    keepFlash(opts.flashFile, board.powerCut());
    console.log(`kept the flash in ${opts.flashFile}`);
  }
  return board.failed ? EXIT_FAULT : 0;
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    if (!(e instanceof UsageError)) throw e;
    process.stderr.write(e instanceof BadValue ? `sim: ${e.message}\n` : `sim: ${e.message}\n\n${USAGE}`);
    return 2;
  }
  if (opts.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  for (const [option, path] of [['--vcd', opts.vcd], ['--register-trace', opts.registerTrace], ['--flash', opts.flashFile]]) {
    const why = path && unwritable(path);
    if (why) {
      process.stderr.write(`sim: ${option} ${path}: cannot write it (${why})\n`);
      return 1;
    }
  }
  try {
    if (opts.test) return await runTests(opts, { boardFor });
    return await run(opts);
  } catch (e) {
    if (e instanceof WiringError) {
      process.stderr.write(`sim: ${e.message}\n`);
      return 2;
    }
    if (e instanceof UnknownProgram || e instanceof ImageError || e instanceof CliError || e instanceof KeptFlashError) {
      process.stderr.write(`sim: ${e.message}\n`);
      return 1;
    }
    throw e;
  }
}

// Output piped into `head` and the like: stop quietly when the reader has gone.
process.stdout.on('error', (e) => {
  if (e.code === 'EPIPE') process.exit(0);
  throw e;
});
process.exitCode = await main();

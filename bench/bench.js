#!/usr/bin/env node
// Figures per image: flash and RAM use, the fraction of simulated time the core was awake, the
// worst timing error of what the program drives, and the USB device's answer times, measured on
// the virtual board with a host that has the serial port open; then how fast the virtual board
// runs on this machine.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { VirtualBoard } from '../sim/board.js';
import { BUILD_DIR, PROGRAMS, ROOT } from '../sim/programs.js';
import { readSections, readSymbols } from '../sim/symbols.js';
import { sampleTurns } from '../sim/front-ends/sweep.js';
import { knobProbe } from '../sim/parts/knob.js';
import { UsbHost, usbTimings } from '../sim/hosts/usb-host.js';
import { timingChecks } from './timing.js';
import { busyRates, cliFastRate, idleRate } from './speed.js';

const KIB = 1024;
const SLICE_NS = 10e6;
const SLEEPING_TARGET = 50; // times real time, port open
const DISPLAY_TARGET = 50; // times real time with --fast: the OLED redrawn 30 times a second and a servo
const STILL_PARTS_TARGET = 0.9; // a sleeping image's rate with a dozen parts on still pins, at least, against none
const STILL_PARTS = join(ROOT, 'bench', 'still-parts.json');
const OLED_SERVO = join(ROOT, 'examples', 'oled_servo');
const BUSY_TARGET = 1.5; // times slower than the emulator alone, at most

function sizes(name) {
  const s = readSections(join(BUILD_DIR, `${name}.elf`));
  const size = (n) => s.get(n)?.size ?? 0;
  const bss = s.get('.bss');
  return {
    flash: size('.boot2') + size('.text') + size('.data') + size('.boot_text'),
    staticRam: size('.data') + size('.bss'),
    codeInSram: size('.text'),
    stack: size('.stack'),
    heap: 0x20040000 - Math.ceil((bss.addr + bss.size) / 8) * 8,
  };
}

function row(cells, widths) {
  return cells.map((c, i) => String(c).padStart(widths[i])).join('  ');
}

const us = (ns) => (ns / 1000).toFixed(1);

const names = PROGRAMS.filter((n) => existsSync(join(BUILD_DIR, `${n}.uf2`)));
const header = ['image', 'flash B', 'static RAM B', 'code in SRAM B', 'stack B', 'heap B', 'awake %', 'USB answer us', 'ready us', 'worst timing error'];
const widths = [14, 8, 12, 14, 7, 7, 8, 13, 8, 52];
console.log(row(header, widths));
for (const name of names) {
  const sz = sizes(name);
  const check = timingChecks[name];
  const board = VirtualBoard.fromFile(join(BUILD_DIR, `${name}.uf2`));
  const knob = knobProbe(board);
  const host = board.attach(new UsbHost());
  host.start({ open: true });
  const endNs = check.seconds * 1e9;
  while (board.ns < endNs && !board.halted) {
    check.drive?.(board, knob);
    board.runUntil(Math.min(endNs, board.ns + SLICE_NS));
  }
  const usb = usbTimings(board, host);
  console.log(row([name, sz.flash, sz.staticRam, sz.codeInSram, sz.stack, sz.heap,
    (board.awakeFraction() * 100).toFixed(3), us(usb.worstAnswerNs), us(usb.worstReadyAfterResetNs),
    check.measure(board, { host, knob })], widths));
}

// An idle port: opened, nothing written (lamp_blink writes nothing), for a whole minute.
if (names.includes('lamp_blink')) {
  const board = VirtualBoard.fromFile(join(BUILD_DIR, 'lamp_blink.uf2'));
  board.attach(new UsbHost()).start({ open: true });
  board.runUntil(2e9);
  const [ns0, awake0] = [board.ns, board.awakeNs];
  board.runUntil(62e9);
  console.log(`\nlamp_blink with the port open and idle for 60 s: awake ${(((board.awakeNs - awake0) / (board.ns - ns0)) * 100).toFixed(3)} %`);
}

// Heap and PIO bookkeeping over 100 sweeps of pin_sweep, at the emulator's fastest pace.
if (names.includes('pin_sweep')) {
  const board = VirtualBoard.fromFile(join(BUILD_DIR, 'pin_sweep.uf2'));
  const symbols = readSymbols(join(BUILD_DIR, 'pin_sweep.elf'));
  const wallStart = Date.now();
  const { looks } = sampleTurns(board, symbols, { turns: 22 * 100 });
  const first = looks[0];
  const last = looks.at(-1);
  console.log(`pin_sweep, 100 sweeps (${(board.ns / 1e9).toFixed(0)} s simulated in ${((Date.now() - wallStart) / 1000).toFixed(1)} s): ` +
    `heap high-water ${first.heap.brk - first.heap.start} -> ${last.heap.brk - last.heap.start} B, ` +
    `in use ${first.heap.inUseBytes} -> ${last.heap.inUseBytes} B, free state machines ${first.pio.freeSms} -> ${last.pio.freeSms}`);
}

// Speed on this machine: simulated seconds per wall second (and per CPU second).
const times = (r) => `${r.wall.toFixed(r.wall < 10 ? 3 : 1)}x (${r.cpu.toFixed(r.cpu < 10 ? 3 : 1)}x CPU)`;
const verdict = (ok) => (ok ? 'target met' : 'TARGET MISSED');
console.log('\nspeed on this machine, simulated seconds per wall second (per CPU second), the best of several timed windows;\n' +
  'each image with the host\'s port open and idle:');
for (const name of names) {
  const r = idleRate(join(BUILD_DIR, `${name}.uf2`));
  console.log(`  ${name.padEnd(14)} ${times(r).padEnd(22)} ${verdict(r.wall >= SLEEPING_TARGET)}`);
}
const busyPath = join(BUILD_DIR, 'busy_loop.uf2');
if (existsSync(busyPath)) {
  const busy = await busyRates(busyPath);
  const slower = busy.emulator.wall / busy.board.wall;
  console.log(`  busy_loop (never sleeps), port open: ${times(busy.board)}; rp2040js alone on the same image, run at the same time: ` +
    `${times(busy.emulator)}, ${busy.emulator.mips.toFixed(1)} M instructions/s, ${slower.toFixed(2)} times the board's rate, ${verdict(slower <= BUSY_TARGET)}`);
}
if (names.includes('lamp_blink')) {
  const seconds = 300;
  const cli = cliFastRate('lamp_blink', seconds);
  console.log(`  command line --fast, lamp_blink for ${seconds} s: ${cli.whole.toFixed(1)}x, ${cli.beyondStartUp.toFixed(1)}x beyond its start-up`);
  // What parts cost while their pins are still: a dozen wired beside lamp_blink, which moves none of them.
  const bare = idleRate(join(BUILD_DIR, 'lamp_blink.uf2'));
  const wired = idleRate(join(BUILD_DIR, 'lamp_blink.uf2'), STILL_PARTS);
  const count = JSON.parse(readFileSync(STILL_PARTS, 'utf8')).parts.length;
  console.log(`  lamp_blink with ${count} parts on pins it never moves (bench/still-parts.json): ${times(wired)}; without them ${times(bare)}; ` +
    `${(wired.cpu / bare.cpu).toFixed(2)} of the rate per CPU second, ${verdict(wired.cpu >= STILL_PARTS_TARGET * bare.cpu)}`);
}
if (existsSync(join(BUILD_DIR, 'oled_servo.uf2'))) {
  // A whole 1 KB frame at 400 kHz 30 times a second keeps the bus busy three quarters of the time.
  const seconds = 3;
  const cli = cliFastRate(OLED_SERVO, seconds);
  console.log(`  command line --fast, oled_servo (an SSD1306 redrawn 30 times a second, a servo) for ${seconds} s: ` +
    `${cli.whole.toFixed(3)}x, ${cli.beyondStartUp.toFixed(3)}x beyond its start-up, ${verdict(cli.beyondStartUp >= DISPLAY_TARGET)}`);
}

// The examples (one feature of the Arduino language each, examples/): what each costs.
const examples = readdirSync(join(ROOT, 'examples')).filter((n) => existsSync(join(BUILD_DIR, `${n}.uf2`))).sort();
if (examples.length) {
  const exampleWidths = [20, 8, 12, 14];
  console.log('\n' + row(['example', 'flash B', 'static RAM B', 'code in SRAM B'], exampleWidths));
  for (const name of examples) {
    const sz = sizes(name);
    console.log(row([name, sz.flash, sz.staticRam, sz.codeInSram], exampleWidths));
  }
}

// make test's own record (scripts/run-tests.sh): its last run on this machine, and the targets.
const TEST_TARGET_S = { many: 120, two: 240 };
const record = join(ROOT, 'build', 'test-record.txt');
if (existsSync(record)) {
  const last = readFileSync(record, 'utf8').trim().split('\n').at(-1).split('\t');
  const [when, seconds, cores, passed, failed] = [last[0], ...last.slice(1).map(Number)];
  const target = cores <= 2 ? TEST_TARGET_S.two : TEST_TARGET_S.many;
  console.log(`\nmake test, last run (${when}): ${Math.floor(seconds / 60)} min ${seconds % 60} s on ${cores} cores, ` +
    `${passed} passed, ${failed} failed; target ${target / 60} min on ${cores <= 2 ? 'two cores' : 'all cores'}: ${verdict(seconds <= target)}`);
} else {
  console.log('\nmake test: no run recorded on this machine yet (build/test-record.txt)');
}

console.log(`\ntargets: every image < ${8 * KIB} B flash and < ${4 * KIB} B static RAM; USB answers and ready-after-reset < 1000 us; ` +
  'awake < 1% with the port idle; tone within 0.01%, < 20 us a pass beyond its sleep; pixel bits within 5 ns; lamp phases within 50 us; ' +
  `a sleeping image >= ${SLEEPING_TARGET}x real time with the port open; a busy sketch within ${BUSY_TARGET}x of the emulator's own rate; ` +
  `--fast as fast as the board runs; parts on still pins cost less than ${Math.round((1 - STILL_PARTS_TARGET) * 100)} %; ` +
  `oled_servo >= ${DISPLAY_TARGET}x real time with --fast`);

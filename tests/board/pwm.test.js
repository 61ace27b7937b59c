// analogWrite on the virtual board's PWM slices: the examples' waves at the pin, exact in
// simulated time, and what the settings and their bad arguments do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { Knob } from '../../sim/parts/knob.js';
import { dutyRuns, pwmPeriods, steadyLevel } from './pwm_checks.js';

const CYCLE_NS = 5; // clk_sys 200 MHz
const FUNCSEL_PWM = 4;
const FUNCSEL_SIO = 5;

// The default timing: 1 kHz from a divider of 4 and 50000 counts; a value v of 255 is v/255 of them.
const highNs8bit = (v) => Math.round((v * 50000) / 255) * 4 * CYCLE_NS;

test('pwm_fade: the red LED fades in 50 steps of 10 periods at exactly 1 kHz each way, then is a plain output, off, for 500 ms', () => {
  const board = boot('pwm_fade');
  board.runUntil(1300 * MS);
  assert.equal(board.halted, null);
  // Whole periods only: the first starts when the pin is handed over, after the slice started,
  // and the ones around the steps at 0 % (brightness 255) hold a level in between.
  const periods = pwmPeriods(board, 17, 0, Infinity, { longest: 1.5e6 }).slice(1);
  for (const p of periods) assert.equal(p.next - p.rise, 1e6, `period at ${p.rise} ns`);

  // Brightness b is a value of 255 - b: 5..250 up, then down (0 and 255 have no edges).
  const up = Array.from({ length: 50 }, (_, i) => highNs8bit(255 - 5 * (i + 1)));
  const runs = dutyRuns(periods);
  assert.deepEqual(runs.map((r) => r.highNs), [...up, ...[...up].reverse()]);
  for (const r of runs.slice(1, -1)) assert.ok(r.periods >= 9 && r.periods <= 11, `${r.periods} periods of ${r.highNs} ns`);

  // Brightness 255, the last step up and the first down, is a value of 0: always low (the LED
  // fully lit) through both. Brightness 0, the last step down, is always high: then the
  // digitalWrite, and the LED stays off, the pin a plain output.
  const stretches = board.trace.edges[17].flatMap((e, i, all) => (all[i + 1]?.ns - e.ns > 5 * MS ? [{ ns: e.ns, level: e.level, ms: (all[i + 1].ns - e.ns) / MS }] : []));
  const lit = stretches.find((x) => x.level === '0');
  assert.ok(lit.ms > 19 && lit.ms < 22, `${lit.ms} ms at 0 %`);
  const dark = board.trace.edges[17].at(-1);
  assert.equal(dark.level, '1');
  assert.equal(steadyLevel(board, 17, dark.ns, board.ns), '1');
  assert.equal(board.mcu.gpio[17].functionSelect, FUNCSEL_SIO);
  board.runUntil(dark.ns + 530 * MS);
  const next = board.trace.edges[17].find((e) => e.ns > dark.ns);
  const offMs = (next.ns - dark.ns) / MS;
  assert.ok(offMs > 519 && offMs < 522, `dark for ${offMs} ms: the last step, 500 ms off, the first step again`);
  assert.equal(board.mcu.gpio[17].functionSelect, FUNCSEL_PWM, 'the next fade takes the pin to PWM again');
});

test('servo_sweep: a pulse every 20 ms, 0 to 180 degrees in steps of 10 and back, as Servo\'s 544 to 2400 us, each within one count, 10 periods each', () => {
  const board = boot('servo_sweep');
  board.runUntil(7800 * MS);
  assert.equal(board.halted, null);
  const periods = pwmPeriods(board, 27).slice(1); // the first starts at the hand-over
  // 50 Hz: 4000000 cycles rounded to a divider of 62 and 64516 counts, 40 ns short of 20 ms.
  for (const p of periods) assert.equal(p.next - p.rise, 62 * 64516 * CYCLE_NS);
  const runs = dutyRuns(periods);
  const up = Array.from({ length: 19 }, (_, i) => 10 * i);
  const angles = [...up, ...[...up].reverse().slice(1)];
  // Arduino's map(angle, 0, 180, 544, 2400), truncated.
  const widths = angles.map((a) => 544 + Math.trunc((a * (2400 - 544)) / 180));
  assert.deepEqual(runs.slice(0, widths.length).map((r) => Math.round(r.highNs / 1e3)), widths, 'pulse widths in us');
  for (const [i, us] of widths.entries()) {
    // One count is 62 cycles (310 ns).
    assert.ok(Math.abs(runs[i].highNs - us * 1e3) <= 310, `${runs[i].highNs} ns for ${angles[i]} degrees (${us} us)`);
  }
  // Each step 200 ms; 180 degrees is two steps (the last up, the first down).
  for (const [i, r] of runs.slice(1, widths.length - 1).entries()) {
    const want = angles[i + 1] === 180 ? 20 : 10;
    assert.ok(Math.abs(r.periods - want) <= 1, `${r.periods} periods of ${r.highNs} ns`);
  }
});

test('led_dimmer: the knob sets the LED duty at 12 bits, both ways', () => {
  const board = boot('led_dimmer');
  const knob = board.attach(new Knob(0));
  board.runUntil(200 * MS);
  assert.equal(steadyLevel(board, 17, 100 * MS, 200 * MS), '1', 'knob at 0: always high, the LED dark');
  const cases = [1, 1024, 2048, 3000, 4094];
  for (const [i, value] of cases.entries()) {
    knob.set(value);
    const end = (i + 2) * 200 * MS;
    board.runUntil(end);
    const periods = pwmPeriods(board, 17, end - 100 * MS, end);
    assert.ok(periods.length >= 98, `knob ${value}: ${periods.length} periods`);
    const high = Math.round(((4095 - value) * 50000) / 4095) * 4 * CYCLE_NS;
    for (const p of periods) assert.deepEqual([p.fall - p.rise, p.next - p.rise], [high, 1e6], `knob ${value}`);
  }
  knob.set(4095);
  board.runUntil(1400 * MS);
  assert.equal(steadyLevel(board, 17, 1300 * MS, 1400 * MS), '0', 'knob at full scale: always low, the LED fully lit');
});

test('pwm settings: bad arguments change nothing, a slice\'s two pins share its timing, and pins come back from PWM and from a tone', () => {
  const board = boot('pins_probe');
  board.runUntil(50 * MS);
  // Pins past 29 first: digitalRead reads LOW, pulseIn gives 0 at once (no 1 s time-out), and
  // nothing else happens.
  const symbols = readSymbols(imagePath('pins_probe', 'elf'));
  const result = (i) => board.mcu.readUint32(symbols.get('results').value + 4 * i) >>> 0;
  assert.deepEqual([result(0), result(1)], [0, 0]);
  assert.ok(result(2) < 50, `${result(2)} us for the calls on pins that do not exist`);
  const t0 = board.trace.edges[26][1].ns; // setup's first analogWrite
  assert.equal(board.halted, null);
  // 26: 128 of 255 (analogWriteResolution(0) and analogWriteRange(0) were ignored).
  const p26 = pwmPeriods(board, 26, t0, t0 + 40 * MS).slice(1); // whole periods after the hand-over
  for (const p of p26) assert.deepEqual([p.fall - p.rise, p.next - p.rise], [highNs8bit(128), 1e6]);
  // 27, 16 bits: a quarter, in 26's slice and its timing.
  for (const p of pwmPeriods(board, 27, t0, t0 + 40 * MS).slice(1)) assert.deepEqual([p.fall - p.rise, p.next - p.rise], [250e3, 1e6]);
  assert.equal(steadyLevel(board, 28, t0 + 1 * MS, t0 + 40 * MS), '0', 'a negative value: always low');
  assert.equal(steadyLevel(board, 29, t0 + 2 * MS, t0 + 40 * MS), '1', 'above full scale: always high');
  // 2 at 20 kHz, range 1000: 250 of 1000.
  for (const p of pwmPeriods(board, 2, t0, t0 + 40 * MS).slice(1)) assert.deepEqual([p.fall - p.rise, p.next - p.rise], [12.5e3, 50e3]);
  assert.equal(board.trace.edges[40], undefined);

  board.runUntil(400 * MS);
  const back = t0 + 100 * MS;
  assert.equal(steadyLevel(board, 26, back + 1 * MS, 400 * MS), '0', 'digitalWrite LOW: an output, low');
  assert.equal(steadyLevel(board, 27, back + 1 * MS, 400 * MS), 'z', 'pinMode INPUT: an input');
  assert.equal(board.mcu.gpio[26].functionSelect, FUNCSEL_SIO);
  assert.equal(board.mcu.gpio[27].functionSelect, FUNCSEL_SIO);
  // 29 at 500 Hz, 400000 cycles: a divider of 7 and 57143 counts; 64 of 255 is 14342 of them.
  // 28, its slice's other pin, still always low.
  const p29 = pwmPeriods(board, 29, back + 5 * MS, 400 * MS);
  assert.ok(p29.length > 100);
  for (const p of p29) assert.deepEqual([p.fall - p.rise, p.next - p.rise], [14342 * 7 * CYCLE_NS, 57143 * 7 * CYCLE_NS]);
  assert.equal(steadyLevel(board, 28, back, 400 * MS), '0');

  // The tone on 3: 1 kHz, taken back (low) at 100 ms, 2 kHz from 200 ms, then an input with its
  // pull-up that noTone leaves alone.
  const halves = (from, to) => {
    const e = board.trace.edges[3].filter((x) => x.ns >= from && x.ns < to);
    return e.slice(1).map((x, i) => x.ns - e[i].ns);
  };
  for (const h of halves(t0 + 5 * MS, back - 1 * MS)) assert.equal(h, 500e3);
  assert.equal(steadyLevel(board, 3, back + 1 * MS, back + 99 * MS), '0');
  const second = halves(back + 101 * MS, back + 199 * MS);
  assert.ok(second.length > 300);
  for (const h of second) assert.equal(h, 250e3);
  assert.equal(steadyLevel(board, 3, back + 201 * MS, 400 * MS), 'z');
  assert.equal(board.mcu.gpio[3].pullupEnabled, true);
  assert.equal(board.mcu.gpio[3].functionSelect, FUNCSEL_SIO);
});

// pwm_div_probe: servo pulses (50 Hz: a divider of 62, 64516 counts; 1.5 ms is 4839 counts),
// each slice's frequency changed in the third pulse. DIV has no copy taken at the wrap, so the
// firmware writes it at the wrap itself: the new timing starts whole from the wrap, the first
// period late by the divider's write, within one old count; none is cut short.
const SERVO = { periodNs: 62 * 64516 * CYCLE_NS, highNs: 4839 * 62 * CYCLE_NS };
const OLD_TICK_NS = 62 * CYCLE_NS;
const KHZ_HALF = { periodNs: 1e6, highNs: 500e3 }; // a divider of 4, 50000 counts, 25000 high
const divCases = [
  { what: 'to 1 kHz', pin: 26, changed: 26, result: 0, want: KHZ_HALF },
  // 500 Hz: a divider of 7 and 57143 counts, 28572 high.
  { what: 'to 1 kHz, then to 500 Hz before the wrap', pin: 28, changed: 28, result: 1, want: { periodNs: 57143 * 7 * CYCLE_NS, highNs: 28572 * 7 * CYCLE_NS } },
  { what: 'to 1 kHz, then back to 50 Hz and 1.5 ms before the wrap', pin: 2, changed: 2, result: 2, want: null },
  // GPIO 5 (3 ms: 9677 counts) keeps its duty: 7499 of 50000; GPIO 4 taken back before the wrap.
  { what: 'GPIO 4 to 1 kHz, then taken back before the wrap: GPIO 5, its slice\'s other pin', pin: 5, changed: 4, result: 3, old: { periodNs: SERVO.periodNs, highNs: 9677 * 62 * CYCLE_NS }, want: { periodNs: 1e6, highNs: 7499 * 4 * CYCLE_NS } },
  // The wrap interrupt above the others: it preempts a pin interrupt's handler that holds the
  // core through the wrap (at the reset priorities the divider would come 21 ms late).
  { what: 'to 1 kHz while a pin interrupt\'s handler runs through the wrap', pin: 6, changed: 6, result: 4, want: KHZ_HALF },
];

test('a running slice\'s frequency changed mid-pulse: every period whole, the old timing up to the wrap and the new from it', (t) => {
  const board = boot('pwm_div_probe');
  board.runUntil(330 * MS);
  assert.equal(board.halted, null);
  assert.deepEqual(board.resets.heldAccesses, [], 'no register touched while PWM is held in reset');
  const symbols = readSymbols(imagePath('pwm_div_probe', 'elf'));
  const changedAt = (i) => (board.mcu.readUint32(symbols.get('results').value + 4 * i) >>> 0) * 1e3;
  for (const c of divCases) {
    const at = changedAt(c.result);
    assert.equal(board.trace.levelAt(c.changed, at), '1', `${c.what}: changed in a pulse`);
    const old = c.old ?? SERVO;
    const periods = pwmPeriods(board, c.pin).slice(1); // the first starts at the hand-over
    const shape = (p) => ({ periodNs: p.next - p.rise, highNs: p.fall - p.rise });
    const oldOnes = periods.findIndex((p) => p.rise > at);
    assert.ok(oldOnes >= 1, `${c.what}: whole servo periods before the change`);
    for (const p of periods.slice(0, oldOnes)) assert.deepEqual(shape(p), old, `${c.what}: the period at ${p.rise} ns`);
    const after = periods.slice(oldOnes);
    for (const [i, p] of after.entries()) assert.equal(p.rise, (after[i - 1] ?? periods[oldOnes - 1]).next, `${c.what}: back to back`);
    if (!c.want) {
      assert.ok(after.length >= 4, `${c.what}: ${after.length} periods after`);
      for (const p of after) assert.deepEqual(shape(p), old, `${c.what}: the period at ${p.rise} ns`);
      continue;
    }
    assert.ok(after.length >= 20, `${c.what}: ${after.length} periods at the new timing`);
    // The first new period: longer by the ticks counted at the old divider before it was written.
    const first = shape(after[0]);
    const lateNs = first.periodNs - c.want.periodNs;
    t.diagnostic(`${c.what}: the first period at the new timing ${lateNs} ns longer than the rest`);
    assert.ok(lateNs >= 0 && lateNs <= OLD_TICK_NS, `${c.what}: the first new period ${first.periodNs} ns`);
    assert.ok(Math.abs(first.highNs - c.want.highNs) <= OLD_TICK_NS, `${c.what}: the first new pulse ${first.highNs} ns`);
    for (const p of after.slice(1)) assert.deepEqual(shape(p), c.want, `${c.what}: the period at ${p.rise} ns`);
  }
  assert.equal(steadyLevel(board, 4, changedAt(3) + 1 * MS, board.ns), '0', 'GPIO 4 taken back: low');
});

test('PWM model: held in reset the block reads 0, takes no writes and drives its channels low; put back in reset it starts over', () => {
  const board = boot('pwm_div_probe');
  board.runUntil(4 * MS); // GPIO 26 at 50 Hz, in its first pulse
  const PWM = 0x40050000;
  const CH5 = PWM + 5 * 0x14; // GPIO 26's slice
  const reg = (addr) => board.mcu.readUint32(addr) >>> 0;
  assert.deepEqual([reg(CH5), reg(CH5 + 4), reg(CH5 + 0x10)], [1, 62 << 4, 64515], 'running: EN, DIV, TOP');
  assert.equal(board.trace.levelAt(26, board.ns), '1');
  board.mcu.writeUint32(0x4000c000 + 0x2000, 1 << 14); // RESETS_RESET: pwm into reset (SET alias)
  assert.equal(board.resets.heldAccesses.length, 0);
  board.mcu.writeUint32(CH5 + 0x10, 1000);
  assert.deepEqual([reg(CH5), reg(CH5 + 4), reg(CH5 + 0x10)], [0, 0, 0], 'held: reads 0');
  assert.equal(reg(0x4000c008) & (1 << 14), 0, 'RESET_DONE: pwm not done');
  assert.equal(board.trace.levelAt(26, board.ns), '0', 'held: the channel low');
  assert.deepEqual(board.resets.heldAccesses.map((a) => [a.block, a.offset, a.write]), [['PWM', 0x74, true], ['PWM', 0x64, false], ['PWM', 0x68, false], ['PWM', 0x74, false]]);
  board.mcu.writeUint32(0x4000c000 + 0x3000, 1 << 14); // released (CLR alias)
  assert.deepEqual([reg(CH5), reg(CH5 + 4), reg(CH5 + 0x10), reg(CH5 + 0xc)], [0, 0x10, 0xffff, 0], 'out of reset: stopped, DIV 1, TOP 0xffff, CC 0');
});

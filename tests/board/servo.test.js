// The Servo library (the platform's own, hardware/tinycore/rp2040/libraries/Servo) at the pins:
// its pulses, the attaches it refuses and its detach, on servo_probe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { dutyRuns, pwmPeriods, steadyLevel } from './pwm_checks.js';

const CYCLE_NS = 5; // clk_sys 200 MHz
const COUNT_NS = 62 * CYCLE_NS; // 50 Hz: a divider of 62 (a count of 0.31 us), 64516 counts
const FUNCSEL_SIO = 5;

function run() {
  const board = boot('servo_probe');
  board.runUntil(700 * MS);
  assert.equal(board.halted, null);
  const symbols = readSymbols(imagePath('servo_probe', 'elf'));
  const result = (i) => board.mcu.readUint32(symbols.get('results').value + 4 * i) | 0;
  return { board, result };
}

test('Servo: 1500 us from attach, then write(0), write(180), write(90) and writeMicroseconds(1000), each within one count, every 20 ms', () => {
  const { board, result } = run();
  assert.equal(result(1), 12, 'D1 (GPIO 27): slice 5 B, channel 12');
  const periods = pwmPeriods(board, 27).slice(1); // the first starts at the hand-over
  for (const p of periods) assert.ok(Math.abs(p.next - p.rise - 20e6) <= COUNT_NS, `a period of ${p.next - p.rise} ns`);
  const runs = dutyRuns(periods);
  // Arduino's map(90, 0, 180, 544, 2400) is 1472.
  const want = [1500, 544, 2400, 1472, 1000];
  assert.equal(runs.length, want.length, JSON.stringify(runs));
  for (const [i, us] of want.entries()) {
    assert.ok(Math.abs(runs[i].highNs - us * 1e3) <= COUNT_NS, `${runs[i].highNs} ns for ${us} us`);
    // 100 ms each: five periods (the first and the last cut by the hand-over and the detach).
    assert.ok(runs[i].periods >= 4 && runs[i].periods <= 6, `${runs[i].periods} periods of ${us} us`);
  }
  assert.equal(result(4), 90, 'read() after write(90)');
});

test('Servo: attach refused on a channel that drives another pin and beside a 1 kHz analogWrite, which runs on untouched; a 50 Hz neighbour shares the slice', () => {
  const { board, result } = run();
  assert.equal(result(0), 0, 'D3: its slice runs D2 at 1 kHz');
  assert.equal(result(2), 0, 'GPIO 11: D1\'s channel, a servo already');
  assert.equal(steadyLevel(board, 29, 0, board.ns), 'z', 'D3 (GPIO 29) never driven');
  assert.equal(steadyLevel(board, 11, 0, board.ns), 'z', 'GPIO 11 never driven');
  const d2 = pwmPeriods(board, 28).slice(1);
  assert.ok(d2.length > 600, `${d2.length} periods on D2`);
  for (const p of d2) assert.equal(p.next - p.rise, 1e6, `D2's period at ${p.rise} ns`);
  assert.deepEqual(new Set(d2.map((p) => p.fall - p.rise)).size, 1, 'D2\'s duty unchanged');
  // D0, slice 5 A: 1000 us every 20 ms throughout, through D1's changes and its detach.
  assert.equal(result(3), 11);
  const d0 = pwmPeriods(board, 26).slice(1);
  assert.ok(d0.length >= 30, `${d0.length} periods on D0`);
  for (const p of d0) {
    assert.ok(Math.abs(p.next - p.rise - 20e6) <= COUNT_NS && Math.abs(p.fall - p.rise - 1e6) <= COUNT_NS, `D0 at ${p.rise} ns`);
  }
});

test('Servo: detach in a pulse lets it end whole, then no more pulses: the pin a plain output, low', () => {
  const { board, result } = run();
  const detachNs = result(6) * 1e3;
  assert.equal(board.trace.levelAt(27, detachNs), '1', 'detached in a pulse');
  const edges = board.trace.edges[27];
  const fall = edges.at(-1);
  assert.equal(fall.level, '0');
  assert.ok(fall.ns > detachNs && fall.ns - detachNs < 1e6, 'the pulse under way ended after the detach');
  const rise = edges.at(-2);
  assert.ok(Math.abs(fall.ns - rise.ns - 1e6) <= COUNT_NS, `the last pulse ${fall.ns - rise.ns} ns, whole`);
  assert.equal(steadyLevel(board, 27, fall.ns, board.ns), '0', 'low from then on');
  assert.equal(board.mcu.gpio[27].functionSelect, FUNCSEL_SIO);
  assert.equal(result(5), 0, 'attached() after detach');
});

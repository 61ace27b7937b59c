// One PWM slice shared by the chip API and analogWrite (the pwm_share_probe image): the period
// the API set stays, whichever came first, and analogWrite's level is a duty of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, boot, imagePath } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { pwmPeriods } from './pwm_checks.js';

function runProbe() {
  const board = boot('pwm_share_probe');
  const symbols = readSymbols(imagePath('pwm_share_probe', 'elf'));
  const done = () => board.mcu.readUint32(symbols.get('done').value) === 1;
  board.runUntil(40 * MS, done);
  assert.equal(board.halted, null);
  assert.ok(done(), 'the probe ran to its end');
  return { board, word: (name) => board.mcu.readUint32(symbols.get(name).value) };
}

test('chip API and analogWrite on one slice: the API period kept, analogWrite a duty of it, a waiting driver divider dropped', () => {
  const { board } = runProbe();
  const end = board.clock.nanos;
  // At 200 MHz a period is (wrap + 1) x divider cycles of 5 ns. analogWrite's 128 and 64 of 255
  // are levels 502 of 1000 and 502 of 2000 (rounded).
  const cases = [
    { pin: 2, periodNs: 12500, highNs: 250 * 12.5, what: 'slice 1 A: the API level 250' },
    { pin: 3, periodNs: 12500, highNs: 502 * 12.5, what: 'slice 1 B: analogWrite(128) after the API' },
    { pin: 4, periodNs: 50000, highNs: 502 * 25, what: 'slice 2 A: analogWrite(64) at 500 Hz asked, after the API' },
    { pin: 5, periodNs: 50000, highNs: 500 * 25, what: 'slice 2 B: the API level 500' },
  ];
  for (const { pin, periodNs, highNs, what } of cases) {
    // The last 1.5 ms: well after every change has reached its wrap.
    const periods = pwmPeriods(board, pin, end - 1.5 * MS, end);
    assert.ok(periods.length >= 20, `GPIO ${pin}: ${periods.length} periods`);
    assert.deepEqual([...new Set(periods.map((p) => p.next - p.rise))], [periodNs], `${what}: period`);
    assert.deepEqual([...new Set(periods.map((p) => p.fall - p.rise))], [highNs], `${what}: high time`);
  }
});

test('Servo attach refuses a slice whose period the chip API set, though no pin drives it yet; GPIO 7 left alone', () => {
  const { board, word } = runProbe();
  assert.equal(word('servo_channel'), 0);
  assert.deepEqual(board.trace.drivenEdges(7), []);
});

// pulseIn and shiftOut/shiftIn on the virtual board: the ping_distance example against an
// HC-SR04, the shift_registers example against a 74HC165 and a 74HC595, each part holding the
// firmware to its timing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { Hcsr04 } from '../../sim/parts/hc-sr04.js';
import { Hc165, Hc595 } from '../../sim/parts/shift-registers.js';

test('ping_distance: each echo measured to the centimetre, and none at all is "out of range" after the 30 ms time-out', () => {
  const { board, host } = bootWithUsb('ping_distance');
  host.connect();
  host.openPort();
  const ranger = board.attach(new Hcsr04({ trig: 28, echo: 29, distanceCm: 20 }));
  // Each distance for 600 ms: the sketch measures every 100 ms and a bit, and pulseIn waits
  // awake, so each simulated second costs the emulator most of its instructions.
  const distances = [20, 3, 150, 399, null, 57];
  const spanMs = 600;
  for (const [i, cm] of distances.entries()) {
    ranger.distanceCm = cm;
    board.runUntil((i + 1) * spanMs * MS);
  }
  assert.equal(board.halted, null);
  const lines = linesWithTimes(host);
  for (const [i, cm] of distances.entries()) {
    // From 200 ms in: past a measurement begun before the change, and the port's opening.
    const inSpan = lines.filter((l) => l.ns > (i * spanMs + 200) * MS && l.ns < (i + 1) * spanMs * MS).map((l) => l.text);
    assert.ok(inSpan.length >= 3, `span ${i}: ${inSpan.length} lines`);
    for (const text of inSpan) assert.equal(text, cm === null ? 'out of range\r\n' : `${cm} cm\r\n`, `${cm} cm`);
  }
  // Every trigger pulse at least the 10 us the part asks for, and never one while it measures.
  assert.ok(ranger.measurements.length >= 20);
  const trig = board.trace.drivenEdges(28);
  for (let i = 1; i + 1 < trig.length; i += 2) {
    assert.equal(trig[i].level, '1');
    assert.ok(trig[i + 1].ns - trig[i].ns >= 10e3, `trigger ${(trig[i + 1].ns - trig[i].ns) / 1e3} us`);
  }
  assert.deepEqual(board.pads.conflicts, []);
});

test('shift_registers: the switches on the 74HC165 show on the 74HC595\'s outputs, every phase within the parts\' timing', () => {
  const { board } = bootWithUsb('shift_registers', { host: false });
  const input = board.attach(new Hc165({ load: 0, clk: 7, qh: 6 })); // D6, D5, D4
  const output = board.attach(new Hc595({ ser: 3, srclk: 2, rclk: 1 })); // D10, D8, D7
  const patterns = [0x00, 0x01, 0x80, 0xa5, 0x5a, 0xff, 0x3c];
  for (const [i, p] of patterns.entries()) {
    input.inputs = p;
    board.runUntil((i + 1) * 200 * MS);
    const latched = output.latches.filter((l) => l.ns > (i + 1) * 200 * MS - 100 * MS);
    assert.ok(latched.length >= 1, `pattern ${p}`);
    for (const l of latched) assert.equal(l.value, p, `switches 0x${p.toString(16)}: LEDs 0x${l.value.toString(16)}`);
  }
  assert.deepEqual(input.violations, []);
  assert.deepEqual(output.violations, []);
  assert.deepEqual(board.pads.conflicts, []);
});

test('the shift-register models notice a firmware that clocks too fast', () => {
  // The models' own check, on a board driven by hand: 50 ns phases.
  const { board } = bootWithUsb('lamp_blink', { host: false });
  const output = board.attach(new Hc595({ ser: 3, srclk: 2, rclk: 1 }));
  board.runUntil(10 * MS);
  const t = board.ns;
  for (const [pin, dt, level] of [[3, 0, 1], [2, 50, 1], [2, 100, 0], [1, 300, 1]]) board.pads.drive(pin, level, t + dt);
  assert.deepEqual(output.violations.map((v) => v.what), ['SER set up too late before SRCLK', 'SRCLK high too short']);
  assert.equal(output.outputs, 1, 'the bit still went in: the line had it by then');
});

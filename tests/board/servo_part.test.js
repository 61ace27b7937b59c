// The servo part on the virtual board: what it reads from the pin against the pin's own trace,
// and what it notes when the pulses leave its rating or stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, MS } from './helpers.js';
import { pwmPeriods } from './pwm_checks.js';
import { Servo, angleOf } from '../../sim/parts/servo.js';
import { SignalSource } from '../../sim/parts/signal-source.js';

test('servo_sweep: the servo reads every pulse and period the pin shows, its angle on the 544..2400 us range, within its rating', () => {
  const board = boot('servo_sweep');
  const servo = board.attach(new Servo({ id: 'arm', pin: 27 })); // D1
  const seen = [];
  for (let ms = 100; ms <= 4500; ms += 100) {
    board.runUntil(ms * MS);
    seen.push({ ns: board.ns, ...servo.state() });
  }
  const periods = pwmPeriods(board, 27);
  assert.ok(periods.length > 200, `${periods.length} periods`);
  const pulses = new Map(servo.pulses.map((p) => [Math.round(p.ns), p.widthNs]));
  for (const p of periods) assert.equal(Math.round(pulses.get(p.rise)), p.fall - p.rise, `the pulse at ${p.rise} ns`);
  // What it showed at each look: the last whole pulse before it, and the period before that.
  for (const s of seen) {
    const last = periods.filter((p) => p.fall <= s.ns).at(-1);
    const before = periods.filter((p) => p.next <= s.ns).at(-1);
    assert.equal(s.pulseUs, Math.round((last.fall - last.rise) / 100) / 10);
    assert.equal(s.angle, Math.round(angleOf((last.fall - last.rise) / 1e3) * 10) / 10);
    if (before.next === last.rise) assert.ok(Math.abs(s.periodMs - (before.next - before.rise) / 1e6) < 1e-6, `period at ${s.ns} ns`);
    assert.equal(s.stopped, false);
  }
  const angles = new Set(seen.map((s) => Math.round(s.angle)));
  // The sweep's ends, 544 and 2400 us, read as 0° and 180°.
  assert.ok(angles.has(0) && angles.has(180), `the ends: ${[...angles]}`);
  assert.deepEqual(servo.violations, []);
  assert.deepEqual(servo.stops, []);
});

test('servo: pulses outside the rating, a period outside 10..30 ms, and the pulses stopping, each noted once', () => {
  const board = boot('lamp_blink');
  const cases = [
    { what: 'defaults', options: {}, notes: ['pulse 3000.0 us outside the rated 500..2500 us', 'pulse 400.0 us outside the rated 500..2500 us', 'period 5.000 ms outside 10..30 ms'] },
    { what: 'a wider rating and a faster controller', options: { min_us: 300, max_us: 3000, min_period_ms: 3 }, notes: [] },
  ];
  // 1500 us every 20 ms; then 3000 us; 1500; 400; 1500 every 5 ms; then none.
  const t = 50 * MS;
  const train = [[1500, 20], [1500, 20], [3000, 20], [3000, 20], [1500, 20], [400, 20], [1500, 5], [1500, 5], [1500, 5]];
  const servos = cases.map((c) => board.attach(new Servo({ pin: 2, ...c.options })));
  const source = board.attach(new SignalSource(2, 0));
  let at = t;
  for (const [us, ms] of train) {
    source.at(at, 1).at(at + us * 1e3, 0);
    at += ms * MS;
  }
  const lastRise = at - 5 * MS;
  board.runUntil(at + 100 * MS);
  for (const [i, c] of cases.entries()) {
    const servo = servos[i];
    assert.deepEqual(servo.violations.map((v) => v.what), c.notes, c.what);
    assert.equal(servo.pulses.length, train.length);
    assert.deepEqual(servo.stops.map((s) => s.ns), [lastRise + (c.options.max_period_ms ?? 30) * MS], c.what);
    assert.deepEqual(servo.state(), { pulseUs: 1500, angle: 92.7, periodMs: null, stopped: true });
    assert.equal(servo.line(), '93° (1500 us), pulses stopped');
  }
});

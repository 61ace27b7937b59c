// The tone generator through the tone_probe test image: pitch and duty at the pin, the restart
// at every re-tune, timed tones, silencing, ignored pins, and running out of state machines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';
import { CYCLE_NS, edgesBetween, halfCycles, near, runs, wave } from './tone_checks.js';
import { toneProbe } from '../../sim/front-ends/tone-meter.js';

const PITCHES = [1, 120, 440, 1000, 1060, 2000, 7919, 20000];

const board = boot('tone_probe');
const symbols = readSymbols(imagePath('tone_probe', 'elf'));
const wallStart = Date.now();
board.runUntil(3000 * MS);
const wallMs = Date.now() - wallStart;
const read8 = (name, i = 0) => board.mcu.readUint8(findSymbol(symbols, name).value + i);

// GPIO 1's runs: the state machines enabled before the eight-pin step starts on GPIO 2.
const eightPinsNs = drivenEdges(board, 2).find((e) => e.level !== 'z' && e.ns > 0)?.ns ?? Infinity;
const pin1Runs = runs(board, (e) => e.ns < eightPinsNs);
// In script order: the pitches, 440 Hz twice, the timed 1000 Hz, then 500 Hz.
const asked = [...PITCHES, 440, 440, 1000, 500];

test('tone_probe ran its script to the end', () => {
  assert.equal(board.halted, null);
  assert.equal(read8('g_step'), 7);
  assert.equal(pin1Runs.length, asked.length);
  console.log(`# 3 s of simulated time in ${wallMs} ms`);
});

test('every pitch: whole-cycle half-periods, frequency within half a cycle, exactly 50% duty', () => {
  PITCHES.forEach((hz, i) => {
    const run = pin1Runs[i];
    const w = wave(edgesBetween(board, 1, run.ns, run.endNs));
    assert.ok(w.periods.length >= 2, `${hz} Hz: ${w.periods.length} whole periods`);
    const half = halfCycles(hz) * CYCLE_NS;
    for (const h of w.halves) assert.ok(near(h.ns, half), `${hz} Hz: a half-period of ${h.ns} ns, not ${half}`);
    const error = Math.abs(w.hz - hz) / hz;
    assert.ok(error <= CYCLE_NS / (2 * half) + 1e-12, `${hz} Hz measured ${w.hz}`);
    if (hz >= 120 && hz <= 2000) assert.ok(error <= 1e-5, `${hz} Hz off by ${error}`);
    assert.ok(near(w.duty, 0.5, 1e-12), `${hz} Hz duty ${w.duty}`);
  });
});

test('every re-tune restarts at once: an edge on the next cycle, then a whole half at the new pitch', () => {
  for (let i = 1; i < pin1Runs.length; i++) {
    const run = pin1Runs[i];
    const before = pin1Runs[i - 1];
    // The machine is stopped only for the re-programming (run 11 follows a tone that ended).
    if (i !== 11) assert.ok(run.ns - before.endNs < 5000, `run ${i}: stopped ${run.ns - before.endNs} ns`);
    const levelBefore = board.trace.levelAt(1, run.ns);
    const [first, second] = edgesBetween(board, 1, run.ns, run.endNs);
    assert.ok(first.ns - run.ns <= 2 * CYCLE_NS, `run ${i}: first edge ${first.ns - run.ns} ns after the enable`);
    assert.notEqual(first.level, levelBefore, `run ${i}: the restart shows as an edge`);
    if (second) assert.ok(near(second.ns - first.ns, halfCycles(asked[i]) * CYCLE_NS), `run ${i}: first half ${second.ns - first.ns} ns`);
  }
  // The same pitch twice, 3 ms apart: the second call restarted it mid-half-period.
  const [a, b] = [pin1Runs[8], pin1Runs[9]];
  const lastOfA = edgesBetween(board, 1, a.ns, a.endNs).at(-1);
  assert.ok(b.ns - lastOfA.ns < halfCycles(440) * CYCLE_NS, 'the re-tune cut a half-period short');
  assert.ok(near(b.ns - a.ns, 3 * MS, 0.01 * MS));
});

test('a timed tone ends by itself after its duration, pin low, state machine given back', () => {
  const run = pin1Runs[10];
  const lasted = (run.endNs - run.ns) / MS;
  assert.ok(lasted >= 50 && lasted <= 51, `lasted ${lasted} ms`);
  const w = wave(edgesBetween(board, 1, run.ns, run.endNs));
  assert.ok(near(w.hz, 1000, 1e-6));
  // Driven low once stopped (an edge if it was high), then silent until the next tone.
  const after = edgesBetween(board, 1, run.endNs, pin1Runs[11].ns);
  assert.ok(after.length <= 1 && after.every((e) => e.level === '0' && e.ns - run.endNs < 5000), JSON.stringify(after));
  assert.equal(board.trace.levelAt(1, run.endNs + 5000), '0');
  assert.equal(read8('g_free_sms', 2), 8);
  assert.equal(read8('g_free_slots', 2), 64);
});

test('frequency 0 silences and releases; a pin above 29 is ignored', () => {
  const run = pin1Runs[11];
  assert.ok(run.endNs < eightPinsNs);
  assert.ok(near(wave(edgesBetween(board, 1, run.ns, run.endNs)).hz, 500, 1e-6));
  const after = edgesBetween(board, 1, run.endNs, Infinity);
  assert.ok(after.length <= 1 && after.every((e) => e.level === '0' && e.ns - run.endNs < 5000), 'GPIO 1 low and silent from then on');
  assert.equal(board.trace.levelAt(1, board.ns), '0');
  assert.equal(board.mcu.gpio[1].functionSelect, 5, 'GPIO 1 back with SIO');
  assert.equal(read8('g_free_sms', 3), 8, 'tone(30, ...) claimed nothing');
  assert.equal(read8('g_free_sms', 4), 8);
  assert.equal(read8('g_free_slots', 4), 64);
});

test('eight pins take every state machine; a ninth gets none and nothing is kept; it sounds once one is free', () => {
  const free = [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [read8('g_free_sms', i), read8('g_free_slots', i)]);
  assert.deepEqual(free, [[8, 64], [7, 60], [8, 64], [8, 64], [8, 64], [0, 56], [0, 56], [8, 64]]);
  for (let pin = 2; pin < 10; pin++) {
    const w = wave(drivenEdges(board, pin).filter((e) => e.level !== 'z').slice(1, -1));
    assert.ok(w.periods.length >= 5, `GPIO ${pin}`);
    assert.ok(near(w.hz, 2e8 / (2 * halfCycles(1000 + 100 * pin)), 1e-6), `GPIO ${pin}: ${w.hz} Hz`);
  }
  const pin2Stopped = drivenEdges(board, 2).at(-1).ns;
  // GPIO 10 was never driven before it got its state machine (first edge: taken over, low).
  const pin10 = drivenEdges(board, 10);
  assert.ok(pin10.length > 5);
  assert.ok(pin10[0].ns > pin2Stopped, 'GPIO 10 silent while every state machine was taken');
  assert.ok(near(wave(pin10.slice(1, -1)).hz, 2e8 / (2 * halfCycles(3000)), 1e-6));
});

test('the command line\'s pitch probe reads the pitch on the pin, and silent without a wave', () => {
  const b = boot('tone_probe');
  const probe = toneProbe(b, 1);
  const seen = [];
  for (const [ms, expected] of [[1, 'silent'], [2000, '1.00 Hz'], [2555, '440.00 Hz'], [2590, '2000.00 Hz'], [2690, 'silent'], [2710, '500.00 Hz'], [2800, 'silent']]) {
    b.runUntil(ms * MS);
    assert.equal(probe.line(), `GPIO1 ${expected}`, `at ${ms} ms`);
    seen.push(...probe.events().map((e) => e.text));
  }
  assert.equal(probe.name, 'buzzer');
  assert.deepEqual(seen, ['silent', '1.00 Hz', '440.00 Hz', '2000.00 Hz', 'silent', '500.00 Hz', 'silent'].map((t) => `buzzer on GPIO1: ${t}`));
});

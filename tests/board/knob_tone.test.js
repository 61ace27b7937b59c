// knob_tone on the virtual board: the knob's reading sets the pitch on GPIO 1, re-tuned on the
// same state machine every 20 ms pass, restarting the wave each time and never falling silent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { pioState } from '../../sim/firmware-state.js';
import { Knob } from '../../sim/parts/knob.js';
import { CYCLE_NS, edgesBetween, halfCycles, near, runs, wave } from './tone_checks.js';

// What the sketch computes: map(value, 0, 4095, 120, 2000), truncated.
const pitchOf = (value) => 120 + Math.trunc((value * 1880) / 4095);

// Each reading held for 110 ms (five or six passes), changed at moments that fall anywhere in
// a pass.
const READINGS = [0, 2, 2048, 4095, 3, 4094, 1000, 2047, 3333, 0];
const HOLD_MS = 110;

const board = boot('knob_tone');
const symbols = readSymbols(imagePath('knob_tone', 'elf'));
const knob = board.attach(new Knob(READINGS[0]));
const changes = [];
board.runUntil(5 * MS);
const wallStart = Date.now();
for (const value of READINGS) {
  knob.set(value);
  changes.push({ ns: board.ns, value });
  board.runFor(HOLD_MS * MS);
}
const wallMs = Date.now() - wallStart;
const endNs = board.ns;
const all = runs(board);
// The knob's reading for each pass: its position when the pass's conversion started.
const readingAt = (ns) => changes.filter((c) => c.ns <= ns).at(-1)?.value ?? READINGS[0];
const readingFor = (run) => readingAt(knob.conversions.filter((c) => c < run.ns).at(-1));
const passes = all.filter((r) => r.endNs < endNs);

test('knob_tone runs, one state machine re-programmed every 20 ms pass', () => {
  assert.equal(board.halted, null);
  const { pio, sm } = all[0];
  assert.ok(all.every((r) => r.pio === pio && r.sm === sm), 'the first pass\'s state machine every time');
  const expected = (endNs - all[0].ns) / (20 * MS);
  assert.ok(Math.abs(all.length - expected) <= 1, `${all.length} re-tunes in ${expected} passes`);
  // A pass: 20 ms asleep plus the reading and the re-programming.
  for (let i = 1; i < all.length; i++) {
    const extra = all[i].ns - all[i - 1].ns - 20 * MS;
    assert.ok(extra > 0 && extra < 20e3, `pass ${i} took 20 ms + ${extra} ns`);
  }
  // Exactly one claim held, and nothing else.
  const state = pioState(board, symbols);
  assert.equal(state.freeSms, 7);
  assert.equal(state.freeSlots, 60);
  console.log(`# ${READINGS.length * HOLD_MS} ms of tone simulated in ${wallMs} ms`);
});

test('each pass: the pitch map(value, 0, 4095, 120, 2000) within 0.01%, 50% duty within 0.1%', () => {
  let checked = 0;
  for (const r of passes) {
    const value = readingFor(r);
    const hz = pitchOf(value);
    const w = wave(edgesBetween(board, 1, r.ns, r.endNs));
    assert.ok(w.periods.length >= 2, `${hz} Hz: ${w.periods.length} periods in a pass`);
    assert.ok(Math.abs(w.hz - hz) / hz <= 1e-4, `reading ${value}: ${w.hz} Hz for ${hz}`);
    assert.ok(Math.abs(w.duty - 0.5) <= 0.001, `reading ${value}: duty ${w.duty}`);
    checked++;
  }
  assert.equal(checked, passes.length);
  assert.equal(knob.conversions.length, all.length, 'one conversion a pass');
  // The readings' own pitches, as the sketch's map gives them.
  assert.deepEqual([0, 2, 2048, 4095, 3, 4094].map(pitchOf), [120, 120, 1060, 2000, 121, 1999]);
});

test('turning the knob moves the pitch within one pass', () => {
  for (const c of changes.slice(1)) {
    const hz = pitchOf(c.value);
    const next = all.find((r) => r.ns > c.ns && r.endNs < endNs && near(wave(edgesBetween(board, 1, r.ns, r.endNs)).hz, 2e8 / (2 * halfCycles(hz)), 1e-6));
    assert.ok(next, `${hz} Hz never came`);
    assert.ok(next.ns - c.ns <= 20.02 * MS, `${hz} Hz came ${(next.ns - c.ns) / MS} ms after the turn`);
  }
});

test('the tone never stops, and every re-tune restarts the wave with a whole half-period', () => {
  const edges = drivenEdges(board, 1).filter((e) => e.ns >= all[0].ns);
  const longestHalf = halfCycles(120) * CYCLE_NS;
  for (let i = 1; i < edges.length; i++) {
    assert.ok(edges[i].ns - edges[i - 1].ns <= longestHalf + 5e3, `no edge for ${edges[i].ns - edges[i - 1].ns} ns at ${edges[i - 1].ns}`);
  }
  for (const [i, r] of passes.entries()) {
    if (i > 0) assert.ok(r.ns - passes[i - 1].endNs < 5e3, `stopped ${r.ns - passes[i - 1].endNs} ns for re-tune ${i}`);
    const before = board.trace.levelAt(1, r.ns);
    const [first, second] = edgesBetween(board, 1, r.ns, r.endNs);
    assert.ok(first.ns - r.ns <= 2 * CYCLE_NS && first.level !== before, `re-tune ${i}: no restart edge`);
    assert.ok(near(second.ns - first.ns, halfCycles(pitchOf(readingFor(r))) * CYCLE_NS), `re-tune ${i}: first half ${second.ns - first.ns} ns`);
  }
});

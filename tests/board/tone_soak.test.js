// 100,000 re-tunes back to back (tone_soak test image): every one re-programs the same state
// machine with the count its random pitch needs and restarts the wave; afterwards the resources
// are as before and the core still runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';
import { CYCLE_NS, halfCycles, runs } from './tone_checks.js';

const RETUNES = 100000;

test('tone soak: 100,000 re-tunes, same state machine, right counts, nothing leaked, core alive', () => {
  const board = boot('tone_soak');
  const symbols = readSymbols(imagePath('tone_soak', 'elf'));
  const read = (name, i = 0) => board.mcu.readUint8(findSymbol(symbols, name).value + i);
  const doneAt = findSymbol(symbols, 'g_done').value;
  const done = () => board.mcu.readUint8(doneAt) === 1; // asked after every instruction
  board.runUntil(5000 * MS, done);
  assert.ok(done(), 'the soak finished');
  const doneNs = board.ns;
  board.runFor(20 * MS);
  assert.equal(board.halted, null);

  // The pitches the image drew, with the same generator.
  let x = 0x12345678;
  const pitches = [440];
  for (let i = 0; i < RETUNES; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    pitches.push(1 + (x % 20000));
  }
  const words = board.pio.txLog.map((w) => w.value);
  assert.equal(words.length, RETUNES + 1);
  for (let i = 0; i < words.length; i++) {
    if (words[i] !== halfCycles(pitches[i]) - 2) assert.fail(`re-tune ${i} (${pitches[i]} Hz) loaded ${words[i]}`);
  }

  // One state machine, enabled once per call, each run starting with an edge on the next cycle.
  const all = runs(board);
  assert.equal(all.length, RETUNES + 1);
  const { pio, sm } = all[0];
  assert.ok(all.every((r) => r.pio === pio && r.sm === sm), 'the same state machine every time');
  const edges = drivenEdges(board, 1);
  let e = 0;
  let level = '0';
  for (const [i, r] of all.entries()) {
    while (e < edges.length && edges[e].ns <= r.ns) level = edges[e++].level;
    const first = edges[e];
    if (!first || first.ns - r.ns > 2 * CYCLE_NS || first.level === level) {
      assert.fail(`re-tune ${i}: no restart edge (${first && first.ns - r.ns} ns, ${first?.level} after ${level})`);
    }
  }

  // Resources: one claim held before and after, nothing once silenced.
  assert.deepEqual([0, 1, 2].map((i) => [read('g_free_sms', i), read('g_free_slots', i)]), [[7, 60], [7, 60], [8, 64]]);
  // Still answering: the heartbeat on GPIO 2 keeps its 1 ms pace.
  const beats = drivenEdges(board, 2).filter((b) => b.ns > doneNs);
  assert.ok(beats.length >= 18, `${beats.length} heartbeat edges`);
  for (let i = 1; i < beats.length; i++) assert.ok(Math.abs(beats[i].ns - beats[i - 1].ns - 1 * MS) < 0.01 * MS);
});

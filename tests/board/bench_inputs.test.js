// What make bench runs on, without its minutes of timing: its modules load (their imports
// resolve against the board as it is now) and its wiring of still parts is one the board takes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { boot, MS, ROOT } from './helpers.js';
import { readWiring } from '../../sim/parts/wiring-file.js';
import { attachParts } from '../../sim/parts/wiring.js';
import { CATALOG } from '../../sim/parts/catalog.js';

test('make bench: its modules load, and lamp_blink runs with its still parts attached', async () => {
  const speed = await import('../../bench/speed.js');
  assert.equal(typeof speed.idleRate, 'function');
  await import('../../bench/timing.js');
  const wiring = readWiring(join(ROOT, 'bench', 'still-parts.json'), { catalog: CATALOG });
  const board = boot('lamp_blink');
  const parts = attachParts(board, wiring);
  assert.ok(parts.length >= 12, `${parts.length} parts`);
  board.runUntil(50 * MS);
  assert.equal(board.halted, null);
});

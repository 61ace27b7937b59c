// rgb_cycle and rgb_cycle_alt: one pixel, red, green, blue at brightness 40, one second each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, MS } from './helpers.js';
import { ws2812Frames } from '../../sim/parts/ws2812.js';
import { assertBitTimes } from './pixel_checks.js';

// Green-red-blue bytes of red, green and blue at (255 * 41) >> 8 = 0x28.
const CYCLE = [
  [0x00, 0x28, 0x00],
  [0x28, 0x00, 0x00],
  [0x00, 0x00, 0x28],
];

function checkCycle(image, pin) {
  const board = boot(image);
  board.runUntil(6600 * MS);
  assert.equal(board.halted, null);

  const frames = ws2812Frames(board, pin);
  assert.ok(frames.length >= 7, `${frames.length} frames in 6.6 s`);
  frames.forEach((f, i) => {
    assert.ok(f.whole && f.latched, `frame ${i}: ${f.errors.join('; ') || 'not latched'}`);
    assert.deepEqual(f.bytes, CYCLE[i % 3], `frame ${i}`);
  });
  for (let i = 1; i < frames.length; i++) {
    const ms = (frames[i].startNs - frames[i - 1].startNs) / MS;
    assert.ok(Math.abs(ms - 1000) <= 1, `frames ${i - 1} and ${i} are ${ms} ms apart`);
  }
  assertBitTimes(frames);

  // Nothing before the first pass: begin drives the line low, and the first rise is red's.
  const edges = drivenEdges(board, pin);
  assert.equal(edges[0].level, '0');
  assert.equal(edges.find((e) => e.level === '1').ns, frames[0].startNs);
  assert.ok(frames[0].startNs - edges[0].ns < 1 * MS, 'the first pass starts right after setup');
  return board;
}

test('rgb_cycle: red, green, blue frames on GPIO 11, one second apart, bit times within 10 ns', () => {
  const board = checkCycle('rgb_cycle', 11);
  assert.deepEqual(board.trace.driven(), [11], 'no other pin is driven');
});

test('rgb_cycle_alt: the same frames on GPIO 12, nothing on GPIO 11', () => {
  const board = checkCycle('rgb_cycle_alt', 12);
  assert.deepEqual(board.trace.driven(), [12], 'no other pin is driven');
  assert.deepEqual(ws2812Frames(board, 11), []);
});

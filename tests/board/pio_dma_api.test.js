// The chip's C API (hardware/pio.h, hardware/dma.h) as LED libraries use it: PioStrip, a test
// library in tests/sketchbook/libraries with a pioasm-style WS2812 program, built through make
// and through arduino-builder with the platform folder, and run at the pin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, runAsUser, boot, drivenEdges, MS, buildThroughBuilder } from './helpers.js';
import { ws2812Frames } from '../../sim/parts/ws2812.js';

const SKETCHBOOK = join(ROOT, 'tests', 'sketchbook');
const LIBRARIES = join(SKETCHBOOK, 'libraries');
const TMP = mkdtempSync(join(tmpdir(), 'chip-api-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const D1 = 27;
const D2 = 28;
const D7 = 1;
// PioStrip's bit: ten cycles of 125 ns; a 0 is 3 high and 7 low, a 1 7 high and 3 low.
const BIT_NS = { t0h: 375, t0l: 875, t1h: 875, t1l: 375 };
const PIXEL_NS = 24 * 1250;

function build(name) {
  const r = runAsUser('make', ['build', `P=${join(SKETCHBOOK, name)}`, `LIBRARIES=${LIBRARIES}`]);
  assert.equal(r.code, 0, r.out);
}

// Every bit at PioStrip's own times, within 10 ns (the decoder has checked the protocol's
// windows already: f.whole).
function assertStripBits(frame) {
  assert.ok(frame.whole && frame.latched, frame.errors.join('; ') || 'not latched');
  for (const [i, b] of frame.bits.entries()) {
    const [high, low] = b.value ? [BIT_NS.t1h, BIT_NS.t1l] : [BIT_NS.t0h, BIT_NS.t0l];
    assert.ok(Math.abs(b.highNs - high) <= 10, `bit ${i}: high ${b.highNs} ns, not ${high}`);
    if (i < frame.bits.length - 1) assert.ok(Math.abs(b.lowNs - low) <= 10, `bit ${i}: low ${b.lowNs} ns, not ${low}`);
  }
}

test('a sketch beside tone(): the API claims the next state machine and loads below tone\'s program; both run at their pins', () => {
  build('strip_blocking');
  const board = boot('strip_blocking');
  board.runUntil(30 * MS);
  assert.equal(board.halted, null);
  const frames = ws2812Frames(board, D2);
  assert.equal(frames.length, 1);
  const want = [...Array(8).keys()].flatMap((i) => [0x10 * i, 0xf0 - 0x10 * i, 0x11 * i]);
  assert.deepEqual(frames[0].bytes, want);
  assertStripBits(frames[0]);
  // tone's 1 kHz square wave runs on through and after the frame: its machine and its code
  // were left alone.
  const edges = drivenEdges(board, D7).slice(1);  // from the wave's first rise (the pin was driven low before)
  assert.ok(edges[0].ns < frames[0].startNs && edges.at(-1).ns > 25 * MS, 'the tone sounds before and long after the frame');
  for (let i = 1; i < edges.length; i++) assert.equal(edges[i].ns - edges[i - 1].ns, 500_000, `tone edge ${i}`);
});

test('PioStrip builds the same image through make and through arduino-builder with the platform folder', () => {
  build('strip_dma');
  const { buildPath } = buildThroughBuilder(join(SKETCHBOOK, 'strip_dma', 'strip_dma.ino'), join(TMP, 'builder'),
    { libraries: LIBRARIES });
  for (const ext of ['bin', 'uf2']) {
    assert.ok(readFileSync(join(buildPath, `strip_dma.ino.${ext}`)).equals(readFileSync(join(ROOT, 'build', 'fw', `strip_dma.${ext}`))), ext);
  }
});

test('PioStrip show(): 30 pixels through DMA paced by the TX DREQ, the CPU free from the frame\'s first pixel', () => {
  build('strip_dma');
  const board = boot('strip_dma');
  board.runUntil(20 * MS);
  assert.equal(board.halted, null);
  const frames = ws2812Frames(board, D2);
  assert.equal(frames.length, 1);
  const f = frames[0];
  const want = [...Array(30).keys()].flatMap((i) => [(255 - i * 8) & 0xff, (i * 8) & 0xff, (i * 37) & 0xff]);
  assert.deepEqual(f.bytes, want);
  assertStripBits(f);
  const endNs = f.startNs + 30 * PIXEL_NS;
  // D1 rises once show() has returned: within the first pixel, so nothing waited on the FIFO.
  // It falls once the DMA has given its last word: then the joined FIFO (8) and the OSR (1)
  // hold the last nine, so some 21 pixels into the frame.
  const marks = drivenEdges(board, D1).filter((e) => e.level === '1' || e.ns > f.startNs);
  const rise = marks.find((e) => e.level === '1').ns;
  const fall = marks.find((e) => e.level === '0' && e.ns > rise).ns;
  assert.ok(rise - f.startNs < PIXEL_NS, `show() returned ${rise - f.startNs} ns into the frame`);
  assert.ok(fall > f.startNs + 20 * PIXEL_NS && fall < f.startNs + 22 * PIXEL_NS && fall < endNs, `busy() ended ${(fall - f.startNs) / PIXEL_NS} pixels into the frame`);
});

// The example's colour wheel, as the sketch computes it.
function wheel(pos) {
  if (pos < 85) return [pos * 3, 255 - pos * 3, 0];  // green, red, blue
  if (pos < 170) return [255 - (pos - 85) * 3, 0, (pos - 85) * 3];
  return [0, (pos - 170) * 3, 255 - (pos - 170) * 3];
}

// Eight words fit the joined TX FIFO, so this frame needs no pacing: it holds on any DMA model.
test('led_strip_dma: 8 pixels on D2, the rainbow moving 8 steps a frame every 20 ms, every bit in time', () => {
  const board = boot('led_strip_dma');
  board.runUntil(200 * MS);
  assert.equal(board.halted, null);
  const frames = ws2812Frames(board, D2);
  assert.ok(frames.length >= 8, `${frames.length} frames`);
  frames.forEach((f, n) => {
    assertStripBits(f);
    assert.deepEqual(f.bytes, [...Array(8).keys()].flatMap((i) => wheel((i * 32 + n * 8) & 255)), `frame ${n}`);
    if (n) assert.ok(Math.abs((f.startNs - frames[n - 1].startNs) / MS - 20) < 0.1, `frame ${n} ${(f.startNs - frames[n - 1].startNs) / MS} ms after the one before`);
  });
});

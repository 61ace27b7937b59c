// The pixel driver's edge cases, through the pixel_probe test image (one pin per case).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GPIOPinState } from 'rp2040js';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';
import { heapState } from '../../sim/firmware-state.js';
import { WS2811_SLOW, ws2812Frames } from '../../sim/parts/ws2812.js';
import { assertBitTimes, BIT_TOLERANCE_NS } from './pixel_checks.js';

const US = 1e3;

function run() {
  const board = boot('pixel_probe');
  const symbols = readSymbols(imagePath('pixel_probe', 'elf'));
  board.runUntil(40 * MS);
  assert.equal(board.halted, null);
  const read8 = (name, i = 0) => board.mcu.readUint8(findSymbol(symbols, name).value + i);
  assert.equal(read8('g_step'), 4, 'the probe ran to its end');
  return { board, symbols, read8 };
}

test('pixel driver: back-to-back shows wait out the latch gap; a new driver does not wait', () => {
  const { board } = run();
  const frames = ws2812Frames(board, 2);
  assert.deepEqual(frames.map((f) => f.bytes), [[0x02, 0x01, 0x03], [0x05, 0x04, 0x06], [0x08, 0x07, 0x09]]);
  assert.ok(frames.every((f) => f.whole && f.latched));
  // A show returns within a few us of its frame's start; the next starts 300 us after that.
  for (let i = 1; i < frames.length; i++) {
    const gap = (frames[i].startNs - frames[i - 1].startNs) / US;
    assert.ok(gap >= 300 && gap <= 303, `frames ${i - 1} and ${i} start ${gap} us apart`);
  }
  const begun = drivenEdges(board, 2)[0].ns;
  assert.ok(frames[0].startNs - begun < 20 * US, 'the first show of a new driver does not wait');
});

test('pixel driver: a frame longer than the FIFO keeps its bit times and leaves whole before the pin is let go', () => {
  const { board } = run();
  const [frame, ...more] = ws2812Frames(board, 3);
  assert.equal(more.length, 0);
  assert.ok(frame.whole && frame.latched, frame.errors.join('; '));
  const expected = Array.from({ length: 10 }, (_, i) => [0x80 + i, 0x10 + i, 0xf0 + i]).flat();
  assert.deepEqual(frame.bytes, expected, 'index 10 is past the end and ignored');
  assertBitTimes([frame]);
  const released = board.trace.edges[3].find((e) => e.level === 'z' && e.ns > frame.startNs);
  assert.ok(released.ns > frame.endNs && released.ns - frame.endNs < 5 * US, `let go ${released.ns - frame.endNs} ns after the last bit`);
});

test('pixel driver: a 400 kHz pixel gets its bytes at the slow bit times', () => {
  const { board } = run();
  const [frame] = ws2812Frames(board, 4, { timing: WS2811_SLOW });
  assert.ok(frame.whole && frame.latched, frame.errors.join('; '));
  assert.deepEqual(frame.bytes, [0xa5, 0x5a, 0x0f], 'red-green-blue order');
  for (const [i, b] of frame.bits.entries()) {
    assert.ok(Math.abs(b.highNs - (b.value ? 1250 : 500)) <= BIT_TOLERANCE_NS, `bit ${i}: high ${b.highNs} ns`);
    if (b.lowNs !== null) assert.ok(Math.abs(b.lowNs - (b.value ? 1250 : 2000)) <= BIT_TOLERANCE_NS, `bit ${i}: low ${b.lowNs} ns`);
  }
});

test('pixel driver: no pin, or no buffer, does nothing and claims nothing', () => {
  const { board, read8 } = run();
  assert.equal(read8('g_huge_pixels') | (read8('g_huge_pixels', 1) << 8), 0, 'a failed allocation holds no pixels');
  assert.equal(read8('g_free_sms', 1), 8);
  assert.equal(read8('g_free_sms', 2), 8, 'neither took a state machine');
  assert.ok(!board.trace.driven().includes(6), 'the driver without a buffer left its pin alone');
});

test('pixel driver: with every state machine taken a ninth driver sends nothing; all are given back', () => {
  const { board, symbols, read8 } = run();
  assert.equal(read8('g_free_sms', 3), 0, 'eight drivers hold all eight state machines');
  for (let pin = 7; pin <= 14; pin++) {
    const frames = ws2812Frames(board, pin);
    assert.deepEqual(frames.map((f) => f.bytes), [[0xff, 0x00, 0x00]], `GPIO ${pin}`);
    assert.ok(frames[0].whole && frames[0].latched, `GPIO ${pin}`);
  }
  const ninth = drivenEdges(board, 15);
  assert.equal(ninth[0].level, '0', 'begin still drives the pin low');
  assert.ok(!ninth.some((e) => e.level === '1'), 'no frame without a state machine');
  assert.equal(read8('g_free_sms', 4), 8, 'every claim given back');
  for (let pin = 7; pin <= 15; pin++) assert.equal(board.mcu.gpio[pin].value, GPIOPinState.Input, `GPIO ${pin} let go`);
  assert.equal(heapState(board, symbols).inUseBytes, 0, 'every buffer freed');
});

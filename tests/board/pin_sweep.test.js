// pin_sweep: a red frame on each of GPIO 0..21 in turn, a black one 600 ms later, the pin let go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GPIOPinState } from 'rp2040js';
import { boot, imagePath, MS } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { sampleTurns } from '../../sim/front-ends/sweep.js';
import { ws2812Frames } from '../../sim/parts/ws2812.js';
import { assertBitTimes } from './pixel_checks.js';

const PINS = 22;
const SWEEPS = 3;
const TURNS = PINS * SWEEPS;
const RED = [0x00, 0xff, 0x00];
const BLACK = [0x00, 0x00, 0x00];
const FUNCSEL_SIO = 5;
const FUNCSEL_PIO = [6, 7];

// Three sweeps and the start of a fourth, looked at halfway through every turn.
function runSweeps() {
  const board = boot('pin_sweep');
  const symbols = readSymbols(imagePath('pin_sweep', 'elf'));
  const { turns, looks, endNs } = sampleTurns(board, symbols, { turns: TURNS, pins: PINS, limitNs: 60e3 * MS });
  assert.equal(board.halted, null);
  board.runUntil(endNs + 1 * MS);
  return { board, turns, looks, end: endNs };
}

test('pin_sweep: three sweeps over GPIO 0..21, one red and one whole black frame a turn, same resources every turn', () => {
  const { board, turns, looks, end } = runSweeps();

  // Turns in order 0..21, three times, then 0 again.
  assert.deepEqual(
    turns.slice(0, TURNS + 1).map((t) => t.pin),
    Array.from({ length: TURNS + 1 }, (_, k) => k % PINS),
  );

  for (let pin = 0; pin < PINS; pin++) {
    const frames = ws2812Frames(board, pin).filter((f) => f.startNs < end);
    assert.equal(frames.length, 2 * SWEEPS, `GPIO ${pin}: ${frames.length} frames`);
    frames.forEach((f, i) => {
      assert.ok(f.whole && f.latched, `GPIO ${pin} frame ${i}: ${f.errors.join('; ') || 'not latched'}`);
      assert.deepEqual(f.bytes, i % 2 ? BLACK : RED, `GPIO ${pin} frame ${i}`);
    });
    assertBitTimes(frames);
    for (let s = 0; s < SWEEPS; s++) {
      const [red, black] = [frames[2 * s], frames[2 * s + 1]];
      const turn = turns[s * PINS + pin];
      assert.ok(red.startNs > turn.ns && red.startNs - turn.ns < 0.1 * MS, `GPIO ${pin} sweep ${s}: red comes at once`);
      const ms = (black.startNs - red.startNs) / MS;
      assert.ok(Math.abs(ms - 600) < 0.05, `GPIO ${pin} sweep ${s}: black ${ms} ms after red`);
      // Let go only once the black frame is out, then undriven until the pin's next turn.
      const edges = board.trace.edges[pin];
      const after = edges.filter((e) => e.ns > black.endNs && e.ns < (turns[(s + 1) * PINS + pin]?.ns ?? end));
      assert.deepEqual(after.map((e) => e.level), ['z'], `GPIO ${pin} sweep ${s}: edges after the black frame`);
      assert.ok(after[0].ns - black.endNs < 0.05 * MS, `GPIO ${pin} sweep ${s}: let go ${after[0].ns - black.endNs} ns after the frame`);
    }
  }

  looks.forEach(({ gpio: pins }, k) => {
    const now = k % PINS;
    assert.ok(FUNCSEL_PIO.includes(pins[now].funcsel), `turn ${k}: GPIO ${now} is the PIO's`);
    assert.equal(pins[now].state, GPIOPinState.Low, `turn ${k}: GPIO ${now} rests low between frames`);
    // Every pin whose turn is over is a plain input: no pulls (a pad's reset has a pull-down).
    for (let q = 0; q < (k < PINS ? now : PINS); q++) {
      if (q === now) continue;
      assert.equal(pins[q].state, GPIOPinState.Input, `turn ${k}: GPIO ${q} state ${GPIOPinState[pins[q].state]}`);
      assert.equal(pins[q].funcsel, FUNCSEL_SIO, `turn ${k}: GPIO ${q} handed back to SIO`);
    }
  });

  // The same resources in use in every turn of every sweep: one state machine, one buffer.
  const [first] = looks;
  assert.equal(first.pio.freeSms, 7, 'one state machine claimed during a turn');
  assert.ok(first.heap.inUseBytes > 0 && first.heap.inUseBytes <= 32, `${first.heap.inUseBytes} bytes in use`);
  looks.forEach(({ heap, pio }, k) => {
    assert.deepEqual(pio.raw, first.pio.raw, `turn ${k}: PIO claims differ from the first turn's`);
    assert.deepEqual(heap, first.heap, `turn ${k}: heap differs from the first turn's`);
  });
});

// The board's pin names and time on the virtual board: rgb_led lights the LED's colours where the
// board file says they are, and blink_without_delay keeps its intervals across the wrap of
// micros() (about 71.6 minutes in) and of millis() (about 49.7 days in).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';
import { steadyLevel } from './pwm_checks.js';

test('rgb_led: red (GPIO 17), green (16), blue (25) each lit (low) for 500 ms in turn, the others dark', () => {
  const board = boot('rgb_led');
  board.runUntil(3100 * MS);
  const start = board.trace.drivenEdges(17).find((e) => e.level === '0' && e.ns > 1 * MS).ns;
  const pins = [17, 16, 25];
  for (let turn = 0; turn < 6; turn++) {
    const from = start + turn * 500 * MS + 1 * MS;
    const lit = pins[turn % 3];
    for (const pin of pins) assert.equal(steadyLevel(board, pin, from, from + 498 * MS), pin === lit ? '0' : '1', `turn ${turn}, GPIO ${pin}`);
  }
});

const intervals = (edges) => edges.slice(1).map((e, i) => e.ns - edges[i].ns);

test('blink_without_delay: D0 toggles every 250 ms on micros() and the LED every 500 ms on millis(), while each wraps to 0', () => {
  // One run for both wraps (the sketch never sleeps, so each simulated second costs the emulator
  // every instruction): micros() wraps 1 s in, millis() 0.6 s in.
  const board = boot('blink_without_delay');
  const symbols = readSymbols(imagePath('blink_without_delay', 'elf'));
  // The timer as a board powered up 1 s short of 2^32 us ago leaves it (TIMELW, then TIMEHW).
  const microsWrapNs = 1000 * MS;
  board.mcu.writeUint32(0x40054004, (2 ** 32 - microsWrapNs / 1e3) >>> 0);
  board.mcu.writeUint32(0x40054000, 0);
  board.runUntil(300 * MS);
  // As a debugger would leave it 49.7 days in: the tick count 0.3 s short of 2^32 ms, and the
  // sketch's last change as long before that as it really was.
  const ms = findSymbol(symbols, 'g_ms').value;
  const changed = findSymbol(symbols, 'ledChangedMs').value;
  const now = board.mcu.readUint32(ms) >>> 0;
  const since = now - (board.mcu.readUint32(changed) >>> 0);
  board.mcu.writeUint32(ms, 2 ** 32 - 300);
  board.mcu.writeUint32(changed, 2 ** 32 - 300 - since);
  const millisWrapNs = board.ns + 300 * MS;
  board.runUntil(1800 * MS);
  assert.equal(board.halted, null);

  const d0 = board.trace.drivenEdges(26).slice(1);
  assert.ok(d0.length >= 6, `${d0.length} toggles`);
  for (const gap of intervals(d0)) assert.ok(Math.abs(gap - 250 * MS) < 5e3, `${gap / MS} ms`);
  assert.ok(d0.filter((e) => e.ns < microsWrapNs).length >= 2 && d0.filter((e) => e.ns > microsWrapNs).length >= 3, 'D0: toggles on both sides of the wrap');
  const led = board.trace.drivenEdges(17).slice(1);
  for (const gap of intervals(led)) assert.ok(Math.abs(gap - 500 * MS) < 1.001 * MS, `${gap / MS} ms`);
  assert.ok(led.some((e) => e.ns < millisWrapNs) && led.filter((e) => e.ns > millisWrapNs).length >= 2, 'the LED: toggles on both sides of the wrap');
  assert.ok((board.mcu.readUint32(ms) >>> 0) < 1500, 'millis() wrapped');
});

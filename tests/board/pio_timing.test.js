// The virtual board's PIO timing at the pins, from a test image of small programs: dividers
// (integer and fractional), delays, a countdown loop that the board skips over, a TX FIFO stall
// and its end, autopull between words, and WAIT on a pin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';

const board = boot('pio_probe');
board.runUntil(130 * MS);
const CYCLE = 5; // ns at 200 MHz

// [{ level, ns }] of a pin's driven edges, and the time each level lasted.
const edges = (pin) => drivenEdges(board, pin);
const spans = (list) => list.slice(0, -1).map((e, i) => ({ level: e.level, ns: e.ns, len: list[i + 1].ns - e.ns }));
const near = (a, b) => Math.abs(a - b) < 1e-6;

test('pio_probe ran to its end on a live core', () => {
  assert.equal(board.halted, null);
});

test('integer divider and delays: 3 ticks high, 5 low, one tick a clk_sys cycle', () => {
  // The first low span is the set-up; the last ends when the core stops the machine.
  const pulses = spans(edges(2)).slice(1, -1);
  assert.ok(pulses.length > 100, `${pulses.length} spans`);
  for (const p of pulses) assert.ok(near(p.len, p.level === '1' ? 3 * CYCLE : 5 * CYCLE), `${p.level} for ${p.len} ns`);
});

test('fractional divider 2.5: every 8-tick period exactly 20 cycles, each phase a whole cycle count', () => {
  const rises = edges(3).filter((e) => e.level === '1');
  assert.ok(rises.length > 20);
  for (let i = 1; i < rises.length; i++) assert.ok(near(rises[i].ns - rises[i - 1].ns, 20 * CYCLE), `period ${i}`);
  for (const p of spans(edges(3)).slice(1, -1)) {
    // 3 ticks are 7 or 8 cycles, 5 ticks 12 or 13, depending on the divider's phase.
    const allowed = p.level === '1' ? [7, 8] : [12, 13];
    assert.ok(allowed.some((c) => near(p.len, c * CYCLE)), `${p.level} for ${p.len} ns`);
  }
});

test('a countdown loop with delays is skipped over exactly', () => {
  // Each half: mov (1 tick) + 1000001 passes of jmp x-- [3] (4 ticks).
  const half = 1 + 4 * (1000000 + 1);
  const at1 = spans(edges(6)).slice(1);
  assert.ok(at1.length >= 6);
  for (const s of at1) assert.ok(near(s.len, half * CYCLE), `${s.level} for ${s.len} ns`);
  // At divider 1.5 each half is 1.5 * half cycles: whole periods exact, halves a cycle apart.
  const at15 = spans(edges(8)).slice(1);
  assert.ok(at15.length >= 4);
  for (const s of at15) assert.ok([Math.floor(1.5 * half), Math.ceil(1.5 * half)].some((c) => near(s.len, c * CYCLE)), `${s.len} ns`);
  for (let i = 1; i < at15.length; i++) assert.ok(near(at15[i - 1].len + at15[i].len, 3 * half * CYCLE), `period ${i}`);
});

// WS2812-style bits at 125 ns ticks: a 1 is 875 ns high and 375 low, a 0 250 high and 1000 low;
// every bit 1250 ns. `list` starts at a bit's rising edge and ends with the line low.
function bitsOf(list) {
  const bits = [];
  for (const s of spans(list)) {
    if (s.level === '1') {
      if (near(s.len, 875)) bits.push(1);
      else if (near(s.len, 250)) bits.push(0);
      else assert.fail(`high for ${s.len} ns at ${s.ns}`);
    } else {
      assert.ok(near(s.len, bits.at(-1) ? 375 : 1000), `low for ${s.len} ns after a ${bits.at(-1)} at ${s.ns}`);
    }
  }
  return bits;
}

test('TX FIFO stall: the first bit starts a whole OUT after the word arrives, not at once', () => {
  const writes = board.pio.txLog.filter((w) => w.pio === 1 && w.sm === 1 && w.value !== 0);
  assert.equal(writes.length, 3);
  const list = edges(7);
  const first = list.find((e) => e.level === '1' && e.ns > writes[0].ns);
  // The stalled OUT completes on the first tick after the write (within 125 ns), then its 3
  // low ticks pass before the high phase.
  const delay = first.ns - writes[0].ns;
  assert.ok(delay > 375 && delay <= 500, `first rising edge ${delay} ns after the write`);
  const frame1 = list.filter((e) => e.ns >= first.ns && e.ns < writes[1].ns);
  assert.deepEqual(bitsOf(frame1), [1, 0, 1, 0, 0, 1, 0, 1]);
  // The machine stalls again with the line low, after the last bit; the core sees TXSTALL then.
  const last = frame1.at(-1);
  assert.equal(last.level, '0');
  const seen = drivenEdges(board, 9).find((e) => e.level === '1');
  assert.ok(seen.ns > last.ns && seen.ns - last.ns < 1000, `TXSTALL seen ${seen.ns - last.ns} ns after the frame`);
});

test('autopull between words: two bytes back to back come out with no gap', () => {
  const writes = board.pio.txLog.filter((w) => w.pio === 1 && w.sm === 1 && w.value !== 0);
  const frame = edges(7).filter((e) => e.ns > writes[1].ns);
  assert.equal(frame[0].level, '1');
  // bitsOf checks every bit is 1250 ns, the one across the two words too.
  assert.deepEqual(bitsOf(frame), [0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]);
  assert.equal(frame.at(-1).level, '0');
  const seen = drivenEdges(board, 9).filter((e) => e.level === '0').at(-1);
  assert.ok(seen.ns > frame.at(-1).ns);
});

test('WAIT on a pin: the machine follows two ticks after the core changes it', () => {
  const source = edges(4).slice(1);
  const follower = edges(5).slice(1);
  assert.equal(source.length, 2);
  assert.equal(follower.length, 2);
  for (let i = 0; i < 2; i++) {
    assert.equal(follower[i].level, source[i].level);
    assert.ok(near(follower[i].ns - source[i].ns, 2 * CYCLE), `${follower[i].ns - source[i].ns} ns`);
  }
});

test('CLKDIV_RESTART: two machines restarted and enabled in one write tick in step', () => {
  const log = board.pio.log.filter((e) => e.enabled);
  const joint = log.find((e, i) => i > 0 && e.ns === log[i - 1].ns && e.pio === log[i - 1].pio);
  assert.ok(joint, 'one write enabled two machines');
  // Compared from their first tick (a pin already high shows no edge there) until the first of
  // them is stopped again.
  const end = board.pio.log.find((e) => e.ns > joint.ns && !e.enabled).ns;
  const after = (pin) => edges(pin).filter((e) => e.ns > joint.ns + 4 * CYCLE && e.ns < end);
  const before = (pin) => edges(pin).filter((e) => e.ns < joint.ns && e.level === '1').map((e) => e.ns % 100);
  // Started apart, their rising edges fell at different points of the 100 ns period.
  assert.notDeepEqual(new Set(before(10)), new Set(before(11)));
  const [a, b] = [after(10), after(11)];
  assert.ok(a.length > 20);
  assert.deepEqual(a.map((e) => [e.ns, e.level]), b.map((e) => [e.ns, e.level]));
});

test('FJOIN_TX makes the TX FIFO eight deep; changing it empties the FIFOs', () => {
  const symbols = readSymbols(imagePath('pio_probe', 'elf'));
  const fifo = [0, 1, 2].map((i) => board.mcu.readUint8(findSymbol(symbols, 'g_fifo').value + i));
  assert.deepEqual(fifo, [8, 1, 4]);
});

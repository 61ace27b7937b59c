// The DMA on the virtual board, driven through its registers by a test image: copies, a chain,
// a completion interrupt, bytes paced by a PIO TX FIFO's DREQ onto a pin, an abort of a
// timer-paced channel, and a bus error, each checked in memory or at the pins in simulated time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';

const board = boot('dma_probe');
const symbols = readSymbols(imagePath('dma_probe', 'elf'));
const at = (name) => findSymbol(symbols, name).value;
const done = at('g_done');
board.runUntil(20 * MS, () => board.mcu.readUint32(done) === 1);
const words = (name, n, from = 0) => Array.from({ length: n }, (_, i) => board.mcu.readUint32(at(name) + 4 * (from + i)) >>> 0);
const bytes = (name, n) => Array.from({ length: n }, (_, i) => board.mcu.readUint8(at(name) + i));
const CYCLE = 5; // ns at 200 MHz
const near = (a, b) => Math.abs(a - b) < 1e-6;
const writesOf = (ch) => board.dma.log.filter((e) => e.ch === ch);
const startsOf = (ch) => board.dma.triggers.filter((e) => e.ch === ch);

const READ_ERROR = 1 << 30, AHB_ERROR = 1 << 31, BUSY = 1 << 24;

test('dma_probe ran to its end, the run never stopped', () => {
  assert.equal(board.halted, null);
  assert.equal(words('g_done', 1)[0], 1);
  assert.deepEqual(board.resets.heldAccesses.filter((a) => a.block === 'DMA'), []);
});

test('word copy: every word lands, one a cycle, the first three cycles after the trigger, and the channel runs once', () => {
  assert.deepEqual(words('g_words_dst', 16), words('g_words_src', 16));
  const writes = writesOf(0);
  assert.equal(writes.length, 16, 'CHAIN_TO = the channel itself chains to nothing');
  const [start] = startsOf(0);
  const trigger = Math.ceil(start.ns / CYCLE - 1e-6) * CYCLE;
  writes.forEach((w, i) => assert.ok(near(w.ns, trigger + (3 + i) * CYCLE), `write ${i} at ${w.ns - trigger} ns`));
});

test('byte copies: incrementing, each byte in its own lane of SRAM; with INCR_WRITE clear all go to one byte, the last staying', () => {
  assert.deepEqual(bytes('g_bytes_dst', 12), [0, ...Buffer.from('ABCDEFGH'), 0, 0, 0]);
  assert.deepEqual(bytes('g_bytes_fixed', 4), [0, 'H'.charCodeAt(0), 0, 0]);
  assert.ok(writesOf(2).every((w) => w.write === at('g_bytes_fixed') + 1));
});

test('chain: channel 3 triggers channel 4 as its last write completes; channel 4 was set up through AL1_CTRL without starting', () => {
  assert.deepEqual(words('g_chain_dst', 16), words('g_chain_src', 16));
  const starts = startsOf(4);
  assert.equal(starts.length, 1);
  assert.ok(near(starts[0].ns, writesOf(3).at(-1).ns), `channel 4 started at ${starts[0].ns}, channel 3 ended at ${writesOf(3).at(-1).ns}`);
  assert.ok(near(writesOf(4)[0].ns, starts[0].ns + 3 * CYCLE));
});

test('completion interrupt: DMA_IRQ_0 through INTE0 enters the handler once, after the last write, INTS0 showing the channel', () => {
  assert.equal(words('g_irq_count', 1)[0], 1);
  assert.equal(words('g_irq_ints', 1)[0], 1 << 5);
  assert.deepEqual(words('g_irq_dst', 4), words('g_irq_src', 4));
  const rise = drivenEdges(board, 9).find((e) => e.level === '1');
  const last = writesOf(5).at(-1).ns;
  assert.ok(rise.ns > last && rise.ns - last < 1000, `handler's pin ${rise.ns - last} ns after the last write`);
});

test('PIO0 TX DREQ: 32 bytes shift out on GPIO 2 with no gap, each bit four cycles, the FIFO never written full', () => {
  const pixels = bytes('kPixels', 32);
  const bits = pixels.flatMap((b) => [7, 6, 5, 4, 3, 2, 1, 0].map((i) => (b >> i) & 1));
  const edges = drivenEdges(board, 2);
  const BIT = 4 * CYCLE;
  // The first byte is 0x00, the second 0xff: the first rise is the start of bit 8.
  const t0 = edges.find((e) => e.level === '1').ns - 8 * BIT;
  const levelAt = (t) => Number(edges.filter((e) => e.ns <= t).at(-1).level);
  bits.forEach((bit, i) => assert.equal(levelAt(t0 + (i + 0.5) * BIT), bit, `bit ${i}`));
  for (const e of edges.slice(1)) assert.ok(near((e.ns - t0) / BIT, Math.round((e.ns - t0) / BIT)), `edge at ${e.ns - t0} ns`);
  // After the last bit the machine stalls on the empty FIFO, holding the last level.
  assert.ok(edges.at(-1).ns <= t0 + bits.length * BIT);
  const fdebug = words('g_pio_fdebug', 1)[0];
  assert.equal((fdebug >>> 16) & 0xf, 0, `FDEBUG 0x${fdebug.toString(16)}: TXOVER, a write to a full FIFO`);
  // Each byte written to PIO0's TXFn reaches it in every lane of the word: the OUT shifts the top byte.
  assert.equal(writesOf(6).length, 32);
  assert.ok(writesOf(6).every((w) => ((w.write & ~0xc) >>> 0) === 0x50200010));
});

test('abort: a TIMER0-paced channel moves a word every 1000 cycles, TRANS_COUNT counting down, and CHAN_ABORT ends it without an interrupt', () => {
  const writes = writesOf(7);
  assert.equal(writes.length, 4);
  for (let i = 1; i < writes.length; i++) assert.ok(near(writes[i].ns - writes[i - 1].ns, 1000 * CYCLE), `gap ${i}`);
  assert.deepEqual(words('g_abort_count', 2), [62, 60]);
  assert.equal(words('g_abort_read_addr', 1)[0], at('g_abort_src') + 4 * 4);
  assert.deepEqual(words('g_abort_dst', 8), [...words('g_abort_src', 4), 0, 0, 0, 0]);
  assert.equal(words('g_abort_ctrl', 1)[0] & BUSY, 0);
  assert.equal(words('g_abort_intr', 1)[0] & (1 << 7), 0);
});

test('bus error: a read where nothing answers sets READ_ERROR and AHB_ERROR, ends the sequence, raises the interrupt; the run goes on', () => {
  const ctrl = words('g_error_ctrl', 1)[0];
  assert.equal((ctrl & (READ_ERROR | AHB_ERROR | BUSY)) >>> 0, (READ_ERROR | AHB_ERROR) >>> 0);
  assert.ok(words('g_error_intr', 1)[0] & (1 << 8));
  assert.deepEqual(words('g_error_dst', 2), [0, 0]);
  assert.deepEqual(board.dma.errors.map((e) => [e.ch, e.what, e.address]), [[8, 'read', 0x30000000]]);
});

// The core's resource bookkeeping read from the board's memory through the image's symbols, so
// tests and the bench can tell whether a program gives back what it takes: the heap (the
// allocator's high-water mark and free list) and the PIO claims.
import { findSymbol } from './symbols.js';

function need(symbols, name) {
  const sym = findSymbol(symbols, name);
  if (!sym) throw new Error(`symbol ${name} is not in the image`);
  return sym;
}

const u32 = (board, addr) => board.mcu.readUint32(addr) >>> 0;
const u8 = (board, addr) => (u32(board, addr & ~3) >>> (8 * (addr & 3))) & 0xff;

// { start, brk, free: [{ addr, size }], freeBytes, inUseBytes }: the heap (core/boot/heap_allocator.h)
// takes memory from `start` up to `brk` (its high-water mark); what of that is not on the free
// list is in use.
const HEAP_FIELDS = { free: 0, start: 4, top: 8, end: 12, inUse: 16 }; // HeapAllocator on the chip

export function heapState(board, symbols) {
  const heap = need(symbols, 'g_heap');
  if (heap.size !== 20) throw new Error(`g_heap is ${heap.size} bytes: its layout changed, update sim/firmware-state.js`);
  const field = (name) => u32(board, heap.value + HEAP_FIELDS[name]);
  const ready = field('start') !== 0;
  const start = ready ? field('start') : need(symbols, '__heap_start').value;
  const brk = ready ? field('top') : start;
  const free = [];
  for (let at = field('free'), guard = 0; at && guard < 10000; guard++) {
    free.push({ addr: at, size: u32(board, at) });
    at = u32(board, at + 8); // FreeBlock { Header (8 bytes), next }
  }
  const freeBytes = free.reduce((n, c) => n + c.size, 0);
  return { start, brk, free, freeBytes, inUseBytes: field('inUse') };
}

// The PIO allocator's state (core/pio/pio_allocator.h): per block the used instruction slots
// and, per state machine, whether it is claimed and for which program (its code table's
// address). Also the raw bytes, to compare whole states.
const BLOCKS = 2;
const SMS = 4;
const HOLDER_BYTES = 8; // per state machine: its program's code pointer (0: free), length, offset
const BLOCK_BYTES = SMS * HOLDER_BYTES;

export function pioState(board, symbols) {
  const sym = need(symbols, 'g_pio');
  if (sym.size !== BLOCKS * BLOCK_BYTES) throw new Error(`g_pio is ${sym.size} bytes: its layout changed, update sim/firmware-state.js`);
  const raw = Array.from({ length: sym.size }, (_, i) => u8(board, sym.value + i));
  const blocks = Array.from({ length: BLOCKS }, (_, b) => {
    const holders = Array.from({ length: SMS }, (_, s) => {
      const at = sym.value + b * BLOCK_BYTES + s * HOLDER_BYTES;
      return { code: u32(board, at), length: u8(board, at + 4), offset: u8(board, at + 5) };
    });
    // Holders of one program share its slots.
    const usedSlots = holders.reduce((m, h) => (h.code ? m | ((h.length >= 32 ? 0xffffffff : (1 << h.length) - 1) << h.offset) : m), 0) >>> 0;
    return { usedSlots, claimed: holders.map((h) => h.code !== 0), codes: holders.map((h) => h.code) };
  });
  const freeSms = blocks.reduce((n, b) => n + b.claimed.filter((c) => !c).length, 0);
  const usedSlots = blocks.reduce((n, b) => n + popcount(b.usedSlots), 0);
  return { freeSms, freeSlots: BLOCKS * 32 - usedSlots, blocks, raw };
}

function popcount(v) {
  let n = 0;
  for (; v; v &= v - 1) n++;
  return n;
}

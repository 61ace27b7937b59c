#!/usr/bin/env node
// Figures per image: flash and RAM use, the fraction of simulated time the core was awake, and
// the worst timing error of what the program drives, measured on the virtual board.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VirtualBoard } from '../sim/board.js';
import { BUILD_DIR, PROGRAMS } from '../sim/programs.js';
import { readSections } from '../sim/symbols.js';
import { timingChecks } from './timing.js';
import { sampleTurns } from '../sim/sweep.js';
import { readSymbols } from '../sim/symbols.js';

const KIB = 1024;

function sizes(name) {
  const s = readSections(join(BUILD_DIR, `${name}.elf`));
  const size = (n) => s.get(n)?.size ?? 0;
  const flash = size('.boot2') + size('.text') + size('.data') + size('.boot_text');
  const heapStart = size('.bss') ? s.get('.bss').addr + size('.bss') : s.get('.data').addr + size('.data');
  return {
    flash,
    staticRam: size('.data') + size('.bss'),
    codeInSram: size('.text'),
    stack: size('.stack'),
    heap: 0x20040000 - Math.ceil(heapStart / 8) * 8,
  };
}

function row(cells, widths) {
  return cells.map((c, i) => String(c).padStart(widths[i])).join('  ');
}

const names = PROGRAMS.filter((n) => existsSync(join(BUILD_DIR, `${n}.uf2`)));
const header = ['image', 'flash B', 'static RAM B', 'code in SRAM B', 'stack B', 'heap B', 'awake %', 'worst timing error'];
const widths = [14, 8, 12, 14, 7, 7, 8, 30];
console.log(row(header, widths));
for (const name of names) {
  const sz = sizes(name);
  const check = timingChecks[name];
  const board = VirtualBoard.fromFile(join(BUILD_DIR, `${name}.uf2`));
  check?.setup?.(board);
  board.runUntil((check?.seconds ?? 3) * 1e9);
  const error = check ? check.measure(board) : 'n/a';
  console.log(row([name, sz.flash, sz.staticRam, sz.codeInSram, sz.stack, sz.heap,
    (board.awakeFraction() * 100).toFixed(3), error], widths));
}
// Heap and PIO bookkeeping over 100 sweeps of pin_sweep, at the emulator's fastest pace.
if (names.includes('pin_sweep')) {
  const board = VirtualBoard.fromFile(join(BUILD_DIR, 'pin_sweep.uf2'));
  const symbols = readSymbols(join(BUILD_DIR, 'pin_sweep.elf'));
  const wallStart = Date.now();
  const { looks } = sampleTurns(board, symbols, { turns: 22 * 100 });
  const first = looks[0];
  const last = looks.at(-1);
  console.log(`\npin_sweep, 100 sweeps (${(board.ns / 1e9).toFixed(0)} s simulated in ${((Date.now() - wallStart) / 1000).toFixed(1)} s): ` +
    `heap high-water ${first.heap.brk - first.heap.start} -> ${last.heap.brk - last.heap.start} B, ` +
    `in use ${first.heap.inUseBytes} -> ${last.heap.inUseBytes} B, free state machines ${first.pio.freeSms} -> ${last.pio.freeSms}`);
}

console.log(`\ntargets: lamp_blink < ${4 * KIB} B flash before USB and < ${KIB} B static RAM; ` +
  'images with USB < 8 KiB flash and < 4 KiB static RAM; awake < 0.5% (lamp_blink), < 1% port idle');

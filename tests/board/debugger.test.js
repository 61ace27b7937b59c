// The virtual board under a debugger: breakpoints matched on the PC, steps and continues on the
// board's own clock, BKPT as a debug event.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { bootWithUsb } from './usb_helpers.js';
import { Debugger } from '../../sim/debugger/debugger.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';

const TIMER_IRQ_0 = 0; // the 1 ms tick's alarm
const IRQ_BASE = 16; // exception number of IRQ 0
const LED = 17;

// Runs the board under `debug` until `untilNs`, calling `onHalt(reason)` at each halt; the
// halt's handler resumes it (or steps it) before the run goes on.
function runDebugged(board, debug, untilNs, onHalt) {
  let reason = null;
  debug.on('halt', (r) => (reason = r));
  while (board.ns < untilNs && !board.halted) {
    if (!board.runUntil(untilNs, debug.stop)) continue;
    onHalt(reason);
    assert.ok(!debug.halted, 'the halt handler lets the core go on');
  }
}

test('under a debugger a breakpoint on an interrupt handler holds, and the pins change at the same times as without one', () => {
  const untilNs = 250.5 * MS; // between two ticks, so that none is pending as the runs end
  const symbols = readSymbols(imagePath('busy_loop', 'elf'));
  const tickHandler = findSymbol(symbols, 'isr_timer_0').value & ~1;

  // The same image with no debugger, counting the tick interrupts it takes.
  const free = boot('busy_loop');
  const ticks = [];
  const enter = free.mcu.core.exceptionEntry;
  free.mcu.core.exceptionEntry = (n) => {
    if (n === IRQ_BASE + TIMER_IRQ_0) ticks.push(free.ns);
    enter(n);
  };
  free.runUntil(untilNs);

  // busy_loop never sleeps, so every tick interrupt arrives while an instruction is running.
  const board = boot('busy_loop');
  const debug = new Debugger(board);
  debug.attach();
  debug.breakpoints.add(tickHandler);
  debug.resume();
  const hits = [];
  let steps = 0;
  runDebugged(board, debug, untilNs, (reason) => {
    const core = board.mcu.core;
    if (reason === 'breakpoint') {
      hits.push({ pc: core.PC, ipsr: core.IPSR, ns: board.ns });
      debug.resume({ step: true }); // a few instructions of the handler one at a time
    } else if (reason === 'step' && ++steps % 3) debug.resume({ step: true });
    else debug.resume();
  });

  assert.ok(ticks.length > 200, `${ticks.length} tick interrupts`);
  assert.deepEqual(hits.map((h) => h.ns), ticks, 'a halt at every tick interrupt, when it comes');
  for (const h of hits) assert.deepEqual([h.pc, h.ipsr], [tickHandler, IRQ_BASE + TIMER_IRQ_0], 'halted on the handler\'s first instruction, inside it');
  assert.ok(steps >= 3 * hits.length - 1);
  assert.deepEqual(drivenEdges(board, LED), drivenEdges(free, LED), 'GPIO 17 changes at the same ns with and without the debugger');
  const passes = (b) => b.mcu.readUint32(findSymbol(symbols, 'passes').value);
  assert.equal(passes(board), passes(free), 'as many passes of loop');
});

test('with a debugger attached a BKPT in the firmware halts the core on it, with no HardFault', () => {
  const { board, host } = bootWithUsb('fault_probe');
  host.connect();
  host.openPort();
  const debug = new Debugger(board);
  debug.attach();
  debug.resume();
  const halts = [];
  debug.on('halt', (reason) => halts.push({ reason, pc: board.mcu.core.PC }));
  host.write('b');
  board.runFor(100 * MS, debug.stop);
  assert.deepEqual(halts.map((h) => h.reason), ['bkpt']);
  assert.equal(board.mcu.readUint16(halts[0].pc), 0xbe07, 'the PC is the BKPT itself');
  assert.deepEqual(board.faults, []);
});

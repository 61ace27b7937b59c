// Faults: what the Cortex-M0+ does with an undefined instruction, a breakpoint with no debugger,
// an unaligned or unmapped access and a fetch from nowhere (a HardFault, with the faulting PC
// stacked), and with a fault it cannot take (a lockup). fault_probe faults on a letter sent to
// its serial port.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { imagePath, MS, ROOT } from './helpers.js';
import { bootWithUsb } from './usb_helpers.js';
import { placeFinder } from '../../sim/debugger/source-place.js';
import { readSymbols } from '../../sim/symbols.js';

const SKETCH = 'tests/images/fault_probe/fault_probe.ino';
const HARDFAULT = 3;
const hex = (v) => '0x' + (v >>> 0).toString(16).padStart(8, '0');

// The line of the sketch marked "fault: LETTER".
function markedLine(letter) {
  const lines = readFileSync(join(ROOT, SKETCH), 'utf8').split('\n');
  const i = lines.findIndex((l) => l.includes(`// fault: ${letter}`));
  assert.ok(i >= 0, `no line marked for '${letter}'`);
  return i + 1;
}

// 'FILE:LINE' of the first line of FILE (in the tree) that holds TEXT.
function lineOf(file, text) {
  const i = readFileSync(join(ROOT, file), 'utf8').split('\n').findIndex((l) => l.includes(text));
  assert.ok(i >= 0, `${file} holds no '${text}'`);
  return `${file}:${i + 1}`;
}

// Sends the letter and runs until the board stops; `entered` is the core as the first
// HardFault left it (the exception it is in and where it went), `restartSp` its stack pointer
// when it asked the ROM for the USB boot loader.
function faultOn(letter) {
  const { board, host } = bootWithUsb('fault_probe');
  host.connect();
  host.openPort();
  let entered = null;
  let restartSp = null;
  board.once('fault', () => (entered = { ipsr: board.mcu.core.IPSR, pc: board.mcu.core.PC & ~1 }));
  board.once('usb-boot', () => (restartSp = board.mcu.core.SP));
  host.write(letter);
  board.runFor(100 * MS);
  return { board, entered, restartSp };
}

const HARD_FAULTS = [
  { letter: 'u', cause: 'undefined instruction (udf #1)', opcode: 0xde01 },
  { letter: 'b', cause: 'bkpt #7 with no debugger attached', opcode: 0xbe07 },
  { letter: 'w', cause: 'undefined instruction 0xffff 0xffff', opcode: 0xffff },
  { letter: 'a', cause: 'unaligned word read at 0x20001001' },
  { letter: 'h', cause: 'unaligned halfword write at 0x20001003' },
  { letter: 'm', cause: 'byte read at 0x20042000, where nothing answers' },
  { letter: 'x', cause: 'instruction fetch from 0x30000000, where no memory is', pc: 0x30000000 },
  // The read is in the core's Print, inlined into the sketch's line: both are named.
  { letter: 'p', cause: 'byte read at 0x20042001, where nothing answers', inlined: ['core/arduino/print.h', 'size_t print(unsigned char n'] },
];

for (const { letter, cause, opcode, pc, inlined } of HARD_FAULTS) {
  test(`a HardFault for ${cause}, reported at the stacked PC with its source line`, () => {
    const { board, entered } = faultOn(letter);
    assert.equal(board.faults.length, 1, board.halted);
    const fault = board.faults[0];
    const sketchLine = `${SKETCH}:${markedLine(letter)}`;
    const place = pc !== undefined ? '' : inlined ? ` (${lineOf(...inlined)}, inlined into ${sketchLine})` : ` (${sketchLine})`;
    assert.equal(fault.text, `hard fault at PC ${hex(fault.pc)}${place}: ${cause}`);
    if (pc !== undefined) assert.equal(fault.pc, pc);
    if (opcode !== undefined) assert.equal(board.mcu.readUint16(fault.pc), opcode, 'the stacked PC is the faulting instruction');
    const vector = board.mcu.readUint32(board.mcu.core.VTOR + 4 * HARDFAULT);
    assert.deepEqual(entered, { ipsr: HARDFAULT, pc: vector & ~1 }, 'the core entered its HardFault handler');
    assert.ok(board.failed);
  });
}

test('after a fault or an exception nobody handles, the firmware restarts the chip into its USB boot loader', () => {
  const stackTop = readSymbols(imagePath('fault_probe', 'elf')).get('__stack_top').value;
  const cases = [
    ...HARD_FAULTS.map((f) => [f.letter, f.cause]),
    ['l', 'a fault with room on the stack for the exception frame and no more'],
    ['v', 'an SVC nobody handles'],
    ['i', 'an interrupt nobody handles'],
  ];
  for (const [letter, what] of cases) {
    const { board, restartSp } = faultOn(letter);
    assert.deepEqual(board.romCalls.map((c) => [c.name, c.args]), [['reset_usb_boot', [0, 0]]], what);
    assert.equal(board.halted, 'the firmware restarted the board into the USB boot loader', what);
    // On a stack of its own: a few words below its top, whatever the faulting code left.
    assert.ok(restartSp < stackTop && restartSp >= stackTop - 64, `${what}: SP ${hex(restartSp)}`);
  }
});

test('an instruction the emulator cannot execute stops the run, with its place', () => {
  const { board } = faultOn('e');
  const [, pc, place] = /^the emulator cannot execute the instruction 0xb670 at PC (0x[0-9a-f]{8}) \((.*)\)$/.exec(board.halted) ??
    assert.fail(board.halted ?? 'still running');
  assert.equal(board.mcu.readUint16(Number(pc)), 0xb670);
  assert.equal(place, `${SKETCH}:${markedLine('e')}`);
  assert.ok(board.failed);
  assert.deepEqual(board.faults, []);
});

test('without binutils\' addr2line, a fault is placed by the function it falls in', () => {
  const { board } = faultOn('u');
  const pc = board.faults[0].pc;
  const place = placeFinder(imagePath('fault_probe', 'elf'), { addr2line: 'no-such-addr2line' })(pc);
  const [, name, offset] = /^(\w+)\+0x([0-9a-f]+)$/.exec(place) ?? assert.fail(`place '${place}'`);
  const fn = readSymbols(imagePath('fault_probe', 'elf')).get(name);
  assert.ok(fn.size > Number.parseInt(offset, 16));
  assert.equal((fn.value & ~1) + Number.parseInt(offset, 16), pc);
});

test('a fault the core cannot take as a HardFault locks it up, and the run stops', () => {
  const cases = [
    // The handler's own first instruction made a UDF.
    ['L', /^lockup: undefined instruction \(udf #2\) at PC 0x[0-9a-f]{8} \(core\/boot\/vectors\.cpp:\d+\), inside the HardFault handler$/],
    // The stack pointer at no memory: the HardFault's frame has nowhere to go.
    ['s', new RegExp(`^lockup: undefined instruction \\(udf #3\\) at PC 0x[0-9a-f]{8} \\(${SKETCH}:${markedLine('s')}\\), ` +
      'and stacking for HardFault faulted too \\(word write at 0x2fffffe0, where nothing answers\\)$')],
  ];
  for (const [letter, reason] of cases) {
    const { board } = faultOn(letter);
    assert.match(board.halted ?? 'still running', reason, letter);
    assert.ok(board.failed, letter);
    assert.deepEqual(board.romCalls, [], `${letter}: nothing runs after a lockup`);
  }
});

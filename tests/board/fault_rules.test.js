// The rules the virtual board's faults follow, without firmware: which addresses the RP2040
// answers and may run code from, which Thumb encodings ARMv6-M leaves undefined, and when a
// fault that comes back is a loop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RP2040, ConsoleLogger, LogLevel } from 'rp2040js';
import { FaultModel } from '../../sim/chip/faults.js';
import { answers, executable } from '../../sim/chip/memory-map.js';
import { armv6mEncoding } from '../../sim/chip/thumb-encodings.js';

test('the address map: the edges of each memory and peripheral, execute-never above SRAM', () => {
  const cases = [
    // address, answers, executable
    [0x00000000, true, true], [0x00003ffc, true, true], [0x00004000, false, false], // ROM, 16 KB
    [0x10000000, true, true], [0x13fffffc, true, true], // XIP and its three aliases
    [0x14000000, true, true], [0x14004000, false, false], // XIP_CTRL
    [0x15003ffc, true, true], [0x15004000, false, false], // XIP cache as SRAM
    [0x18000000, true, true], [0x17fffffc, false, false], // XIP_SSI
    [0x20000000, true, true], [0x20041ffc, true, true], [0x20042000, false, false], // SRAM0..5
    [0x21000000, true, true], [0x2103fffc, true, true], [0x21040000, false, false], // SRAM0..3 unstriped
    [0x30000000, false, false],
    [0x40000000, true, false], [0x4000f000, true, false], // SYSINFO; RESETS' clear alias
    [0x40068000, false, false], [0x4006c000, true, false], [0x40070000, false, false], // the gap before TBMAN
    [0x50100ffc, true, false], [0x50110000, true, false], [0x50400000, true, false], [0x50500000, false, false],
    [0x60000000, false, false],
    [0xd0000000, true, false], [0xd0001000, false, false], // SIO
    [0xe000ed08, true, false], [0xe0100000, false, false], // PPB (SCB VTOR)
    [0xfffffffe, false, false],
  ];
  for (const [address, answered, runnable] of cases) {
    const at = '0x' + address.toString(16);
    assert.equal(answers(address), answered, `${at} answers`);
    assert.equal(executable(address), runnable, `${at} executable`);
  }
});

test('Thumb encodings: undefined ones fault, unallocated hints are NOPs, the rest are instructions', () => {
  const cases = [
    [[0xde01], 'undefined'], // UDF
    [[0xf7f0, 0xa000], 'undefined'], // UDF.W
    [[0xffff, 0xffff], 'undefined'], // erased flash
    [[0xe800, 0x0000], 'undefined'], // a 32-bit encoding outside branch and miscellaneous control
    [[0xf000, 0x0000], 'undefined'], // second halfword 0b0...
    [[0xf3bf, 0x8f2f], 'undefined'], // CLREX: ARMv7-M only
    [[0xb100], 'undefined'], // CBZ: ARMv7-M only
    [[0xb900], 'undefined'], // CBNZ
    [[0xb650], 'undefined'], // SETEND: not in ARMv6-M
    [[0xba80], 'undefined'], // the hole between REV16 and REVSH
    [[0xbf50], 'nop'], [[0xbff0], 'nop'], // unallocated hints
    [[0xbf00], 'other'], [[0xbf30], 'other'], [[0xbf40], 'other'], // NOP, WFI, SEV
    [[0xbf08], 'other'], // an IT encoding: not known here
    [[0xf000, 0xf800], 'other'], // BL
    [[0xf380, 0x8808], 'other'], // MSR MSP
    [[0xf3ef, 0x8008], 'other'], // MRS MSP
    [[0xf3bf, 0x8f4f], 'other'], [[0xf3bf, 0x8f5f], 'other'], [[0xf3bf, 0x8f6f], 'other'], // DSB, DMB, ISB
    [[0xb672], 'other'], [[0xb670], 'other'], // CPSID i; CPS with a should-be bit clear (UNPREDICTABLE)
    [[0xb5f0], 'other'], [[0xbdf0], 'other'], [[0xbe00], 'other'], [[0xb2c0], 'other'], [[0xbac0], 'other'],
    [[0x4770], 'other'], [[0x4701], 'other'], [[0x6801], 'other'], [[0xdf00], 'other'], [[0xd0fe], 'other'],
  ];
  for (const [[hw1, hw2], kind] of cases) {
    const text = hw1.toString(16) + (hw2 === undefined ? '' : ' ' + hw2.toString(16));
    assert.equal(armv6mEncoding(hw1, hw2), kind, text);
  }
});

// A hand-made program in SRAM: `main: udf #1; b main`, and a HardFault handler that returns
// to the UDF, or past it.
function faultingLoop(handlerSkipsUdf) {
  const mcu = new RP2040();
  mcu.logger = new ConsoleLogger(LogLevel.Error, true);
  const base = 0x20000000;
  const table = base + 0x100;
  const handler = base + 0x200;
  const main = base + 0x300;
  const code = (at, halfwords) => halfwords.forEach((h, i) => mcu.writeUint16(at + 2 * i, h));
  code(handler, handlerSkipsUdf
    ? [0x9806, 0x3002, 0x9006, 0x4770] // ldr r0, [sp, #24]; adds r0, #2; str r0, [sp, #24]; bx lr
    : [0x4770]); // bx lr
  code(main, [0xde01, 0xe7fd]); // udf #1; b main
  mcu.writeUint32(table + 4 * 3, handler | 1);
  mcu.core.VTOR = table;
  mcu.core.SP = base + 0x1000;
  mcu.core.PC = main;
  const seen = { faults: 0, stop: null };
  const model = new FaultModel(mcu, {
    place: () => null,
    hardFault: () => seen.faults++,
    stop: (reason) => (seen.stop = reason),
  });
  mcu.onBreak = (imm) => model.breakInstruction(imm);
  for (let i = 0; i < 200 && !seen.stop; i++) model.step();
  return seen;
}

test('the same fault again is a fault loop only when nothing of the faulting code ran in between', () => {
  const looping = faultingLoop(false);
  assert.equal(looping.faults, 2);
  assert.equal(looping.stop, 'fault loop: hard fault at PC 0x20000300: undefined instruction (udf #1), a second time in a row');

  const recovering = faultingLoop(true);
  assert.equal(recovering.stop, null, 'a handler that steps past the UDF goes on for ever');
  assert.ok(recovering.faults > 20, `${recovering.faults} faults, each handled`);
});

// Which Thumb encodings ARMv6-M leaves undefined. The Cortex-M0+ takes an undefined instruction
// as a HardFault; the emulator skips whatever it does not decode, so the virtual board asks here
// what the chip would have done.

// 'undefined': no ARMv6-M instruction (UDF included), so a HardFault;
// 'nop': an unallocated hint, which executes as a NOP;
// 'other': an allocated encoding (perhaps UNPREDICTABLE for its should-be bits), or one whose
// effect on the chip is not known here.
export function armv6mEncoding(opcode, opcode2 = 0) {
  if (isWide(opcode)) return wideAllocated(opcode, opcode2) ? 'other' : 'undefined';
  if ((opcode & 0xff00) === 0xde00) return 'undefined'; // UDF
  if ((opcode & 0xf000) === 0xb000) return miscellaneous(opcode);
  return 'other'; // every other 16-bit encoding is some ARMv6-M instruction
}

// A first halfword of 0b11101, 0b11110 or 0b11111 opens a 32-bit instruction.
export const isWide = (opcode) => opcode >>> 11 >= 0b11101;

// ARMv6-M's only 32-bit instructions are in "branch and miscellaneous control" (first halfword
// 0b11110..., second 0b1...): BL, MSR, MRS and the barriers DSB, DMB and ISB.
function wideAllocated(hw1, hw2) {
  if ((hw1 & 0xf800) !== 0xf000 || !(hw2 & 0x8000)) return false;
  const op1 = (hw2 >>> 12) & 0b111;
  const op = (hw1 >>> 4) & 0x7f;
  if ((op1 & 0b101) === 0b101) return true; // BL
  if ((op1 & 0b101) !== 0) return false;
  if (op >>> 1 === 0b011100 || op >>> 1 === 0b011111) return true; // MSR, MRS
  if (op === 0b0111011) return [0b0100, 0b0101, 0b0110].includes((hw2 >>> 4) & 0xf); // DSB, DMB, ISB
  return false;
}

// 0b1011 xxxx: the miscellaneous 16-bit instructions, keyed by bits 11..5.
function miscellaneous(opcode) {
  const op = (opcode >>> 5) & 0x7f;
  if ((opcode & 0xff00) === 0xbf00) {
    // Hints: NOP, YIELD, WFE, WFI, SEV, and unallocated ones that execute as NOPs. With bits 3..0
    // set this is ARMv7-M's IT, left as unknown.
    if (opcode & 0xf) return 'other';
    return ((opcode >>> 4) & 0xf) <= 4 ? 'other' : 'nop';
  }
  const allocated =
    op >>> 3 === 0b0000 || // ADD, SUB SP + immediate
    op >>> 3 === 0b0010 || // SXTH, SXTB, UXTH, UXTB
    op >>> 4 === 0b010 || // PUSH
    op === 0b0110011 || // CPS
    op >>> 1 === 0b101000 || op >>> 1 === 0b101001 || op >>> 1 === 0b101011 || // REV, REV16, REVSH
    op >>> 4 === 0b110 || // POP
    op >>> 3 === 0b1110; // BKPT
  return allocated ? 'other' : 'undefined';
}

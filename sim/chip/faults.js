// Faults as the Cortex-M0+ takes them, which rp2040js leaves out: it reads 0xFFFFFFFF where
// nothing answers, ignores alignment, hands UDF and BKPT to a hook and skips what it cannot
// decode. Here each of those raises HardFault (exception 3) the way ARMv6-M does, through the
// emulator's own exception entry, and a fault at HardFault's priority or above locks the core up.
import { answers, executable, SRAM_BASE, SRAM_SIZE } from './memory-map.js';
import { armv6mEncoding, isWide } from './thumb-encodings.js';

const NMI = 2;
const HARDFAULT = 3;
const STACKED_PC = 0x18; // in the exception frame
const hex = (v) => '0x' + (v >>> 0).toString(16).padStart(8, '0');
const hex16 = (v) => '0x' + v.toString(16).padStart(4, '0');

// Thrown out of the emulated instruction at the access or decode that faults, so that the
// instruction does no more than the chip would have done by then.
class Fault {
  constructor(cause) {
    this.cause = cause;
  }
}
class NotExecuted {}

export class FaultModel {
  // hooks.place(address): where in the source an address is, or null;
  // hooks.hardFault({ pc, cause, text }): a HardFault was taken (pc as stacked);
  // hooks.stop(reason): the core can go no further (a lockup, a fault loop, or an instruction
  // the emulator cannot execute).
  constructor(mcu, hooks) {
    this.mcu = mcu;
    this.core = mcu.core;
    this.hooks = hooks;
    this.fetchPc = null; // the address of the instruction being executed, once fetched
    this.lastFault = null; // { pc, cause, ipsr } of the latest HardFault, until its code goes on
    this.guardAccesses();
    this.catchSkippedInstructions();
  }

  // The core's own accesses (fetches, loads and stores, exception stacking and vector reads) are
  // checked against the chip's address map; peripherals' and DMA's are not the core's faults.
  // Most of them are SRAM, read and written here straight (nothing of the board watches SRAM),
  // which spares the emulator's own address decoding on every instruction.
  guardAccesses() {
    const { core, mcu } = this;
    const sram = mcu.sramView;
    const check = (address, size, what) => {
      if (address & (size - 1)) throw new Fault(`unaligned ${what} at ${hex(address)}`);
      if (!answers(address)) throw new Fault(`${what} at ${hex(address)}, where nothing answers`);
    };
    core.readUint32 = (a) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (offset >>> 0 < SRAM_SIZE && !(a & 3)) return sram.getUint32(offset, true);
      check(a, 4, 'word read');
      return mcu.readUint32(a);
    };
    core.readUint16 = (a) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (this.fetchPc === null) {
        // The first halfword an instruction reads is its own (the PC is always even); most
        // instructions come from SRAM.
        this.fetchPc = a;
        if (offset >>> 0 < SRAM_SIZE) return sram.getUint16(offset, true);
        if (!executable(a)) {
          throw new Fault(`instruction fetch from ${hex(a)}, ${answers(a) ? 'which is execute-never' : 'where no memory is'}`);
        }
        return mcu.readUint16(a);
      }
      if (offset >>> 0 < SRAM_SIZE && !(a & 1)) return sram.getUint16(offset, true);
      check(a, 2, 'halfword read');
      return mcu.readUint16(a);
    };
    core.readUint8 = (a) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (offset >>> 0 < SRAM_SIZE) return sram.getUint8(offset);
      check(a, 1, 'byte read');
      return mcu.readUint8(a);
    };
    core.writeUint32 = (a, v) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (offset >>> 0 < SRAM_SIZE && !(a & 3)) return sram.setUint32(offset, v, true);
      check(a, 4, 'word write');
      mcu.writeUint32(a, v);
    };
    core.writeUint16 = (a, v) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (offset >>> 0 < SRAM_SIZE && !(a & 1)) return sram.setUint16(offset, v, true);
      check(a, 2, 'halfword write');
      mcu.writeUint16(a, v);
    };
    core.writeUint8 = (a, v) => {
      a >>>= 0;
      const offset = a - SRAM_BASE;
      if (offset >>> 0 < SRAM_SIZE) return sram.setUint8(offset, v);
      check(a, 1, 'byte write');
      mcu.writeUint8(a, v);
    };
  }

  // rp2040js logs an instruction it does not decode and goes on to the next one.
  catchSkippedInstructions() {
    const logger = this.mcu.logger;
    const warn = logger.warn.bind(logger);
    logger.warn = (component, message) => {
      if (component === 'CortexM0Core' && /^Warning: Instruction at .* is not implemented/.test(message)) throw new NotExecuted();
      warn(component, message);
    };
  }

  // A BKPT or UDF, as rp2040js hands it over after the virtual ROM has taken its own traps.
  // With a debugger attached (`onDebugBreak` set) a BKPT halts the core on it; with none it
  // escalates to HardFault, as UDF always does.
  breakInstruction(code) {
    const opcode = this.mcu.readUint16(this.fetchPc);
    const bkpt = (opcode & 0xff00) === 0xbe00;
    if (bkpt && this.onDebugBreak) {
      this.core.PC = this.fetchPc;
      this.onDebugBreak(code);
      return;
    }
    throw new Fault(bkpt ? `bkpt #${code} with no debugger attached` : `undefined instruction (udf #${code})`);
  }

  // Executes one instruction (with any exception entry before it); returns its cycles.
  step() {
    const core = this.core;
    this.fetchPc = null;
    const watching = this.lastFault !== null && core.IPSR === this.lastFault.ipsr;
    try {
      let cycles = core.executeInstruction();
      // A trap of the virtual ROM that stood for longer work (bus traffic) adds its cycles.
      if (this.mcu.stallCycles) {
        cycles += this.mcu.stallCycles;
        this.mcu.stallCycles = 0;
      }
      // An instruction of the code that faulted has run: the next fault is no loop.
      if (watching && core.IPSR === this.lastFault.ipsr) this.lastFault = null;
      return cycles;
    } catch (e) {
      // A fault before the fetch came from an interrupt's entry: the interrupted PC is stacked.
      const pc = this.fetchPc ?? core.PC;
      if (e instanceof Fault) return this.hardFault(e.cause, pc);
      if (e instanceof NotExecuted) return this.notExecuted(pc);
      throw e;
    }
  }

  // Takes the exception the next instruction would take before its fetch, if one is pending,
  // so that whoever looks at the core in between sees it at the handler's first instruction.
  // Costs no time: the emulator's exception entry takes no cycles of its own.
  takePendingException() {
    const core = this.core;
    if (!core.interruptsUpdated) return;
    this.fetchPc = null;
    try {
      if (core.checkForInterrupts()) core.waiting = false;
    } catch (e) {
      if (!(e instanceof Fault)) throw e;
      this.hardFault(e.cause, core.PC);
    }
  }

  notExecuted(pc) {
    const opcode = this.mcu.readUint16(pc);
    const opcode2 = isWide(opcode) ? this.mcu.readUint16(pc + 2) : null;
    const text = hex16(opcode) + (opcode2 === null ? '' : ` ${hex16(opcode2)}`);
    const kind = armv6mEncoding(opcode, opcode2 ?? 0);
    if (kind === 'undefined') return this.hardFault(`undefined instruction ${text}`, pc);
    if (kind === 'nop') return 1; // the emulator already stepped over it
    this.hooks.stop(`the emulator cannot execute the instruction ${text} at ${this.at(pc)}`);
    return 1;
  }

  hardFault(cause, pc) {
    const core = this.core;
    if (core.IPSR === HARDFAULT || core.IPSR === NMI) {
      const handler = core.IPSR === HARDFAULT ? 'the HardFault handler' : 'the NMI handler';
      this.hooks.stop(`lockup: ${cause} at ${this.at(pc)}, inside ${handler}`);
      return 1;
    }
    const ipsr = core.IPSR;
    core.PC = pc; // a HardFault returns to the instruction that faulted
    try {
      core.exceptionEntry(HARDFAULT);
    } catch (e) {
      if (!(e instanceof Fault)) throw e;
      this.hooks.stop(`lockup: ${cause} at ${this.at(pc)}, and stacking for HardFault faulted too (${e.cause})`);
      return 1;
    }
    const stacked = this.mcu.readUint32(core.SP + STACKED_PC);
    const text = `hard fault at ${this.at(stacked)}: ${cause}`;
    const again = this.lastFault?.pc === stacked && this.lastFault.cause === cause;
    this.lastFault = { pc: stacked, cause, ipsr };
    this.hooks.hardFault({ pc: stacked, cause, text });
    // Back at the same fault with nothing run in between: the handler returned to it, and would
    // for ever.
    if (again) this.hooks.stop(`fault loop: ${text}, a second time in a row`);
    return 1;
  }

  // 'PC 0x20000124 (file.ino:12)', or without the place when the image's ELF does not tell.
  at(pc) {
    const place = this.hooks.place(pc);
    return `PC ${hex(pc)}${place ? ` (${place})` : ''}`;
  }
}

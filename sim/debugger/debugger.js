// The virtual board under a debugger. The core halts only between instructions: at a breakpoint
// (an address matched against the PC, nothing written into memory: the start-up copies the
// program into SRAM and the ROM's traps are BKPTs), after a step, on a BKPT in the firmware, or
// when asked. While it is halted nobody runs the board, so simulated time stands still; steps
// and continues run it on its own clock, devices and all.
import { EventEmitter } from 'node:events';
import { answers } from '../chip/memory-map.js';

// The registers as gdb numbers them (its ARM M-profile description, then the system registers).
export const REGISTERS = [
  ...Array.from({ length: 13 }, (_, i) => ({
    name: `r${i}`,
    read: (core) => core.registers[i],
    write: (core, v) => (core.registers[i] = v),
  })),
  { name: 'sp', type: 'data_ptr', read: (core) => core.SP, write: (core, v) => (core.SP = v) },
  { name: 'lr', read: (core) => core.LR, write: (core, v) => (core.LR = v) },
  { name: 'pc', type: 'code_ptr', read: (core) => core.PC, write: (core, v) => (core.PC = v & ~1) },
  // The flags are the writable part; the exception number and the Thumb bit follow execution.
  { name: 'xpsr', read: (core) => core.xPSR, write: (core, v) => (core.APSR = v) },
  { name: 'msp', type: 'data_ptr', system: true, read: (core) => core.SPmain, write: (core, v) => (core.SPmain = v) },
  { name: 'psp', type: 'data_ptr', system: true, read: (core) => core.SPprocess, write: (core, v) => (core.SPprocess = v) },
  {
    name: 'primask', system: true, read: (core) => (core.PM ? 1 : 0),
    write: (core, v) => {
      core.PM = !!(v & 1);
      core.interruptsUpdated = true; // unmasking may let a pending interrupt in
    },
  },
];

export class Debugger extends EventEmitter {
  constructor(board) {
    super();
    this.board = board;
    this.core = board.mcu.core;
    this.breakpoints = new Set();
    this.halted = true; // held at reset until told to go
    this.stepping = false;
    this.haltRequested = null; // why the core is to halt at the next boundary
    this.bkptHit = false;
    this.attached = false;
    this.waiters = [];
    // The board's stop callback, called after each instruction and each wake-up.
    this.stop = () => this.check();
  }

  // A debugger took the core: BKPT now halts it instead of faulting.
  attach() {
    this.attached = true;
    this.board.faultModel.onDebugBreak = () => (this.bkptHit = true);
    this.requestHalt('attach');
  }

  // The debugger let go: no breakpoints, and the image runs on.
  detach() {
    this.attached = false;
    this.board.faultModel.onDebugBreak = null;
    this.breakpoints.clear();
    this.haltRequested = null;
    if (this.halted) this.resume();
  }

  check() {
    const core = this.core;
    if (this.haltRequested) return this.halt(this.haltRequested);
    if (this.bkptHit) return this.halt('bkpt');
    if (core.waiting) return false;
    this.board.faultModel.takePendingException();
    if (this.breakpoints.has(core.PC)) return this.halt('breakpoint');
    if (this.stepping) return this.halt('step');
    return false;
  }

  // reason: 'breakpoint', 'step', 'bkpt', 'interrupt' or 'attach' (asked to), 'board' (the
  // board stopped).
  halt(reason) {
    this.halted = true;
    this.stepping = false;
    this.haltRequested = null;
    this.bkptHit = false;
    this.emit('halt', reason);
    return true;
  }

  // Runs on until something halts the core; with `step`, for one instruction (a step that puts
  // the core to sleep ends when it wakes, at the first instruction of what woke it).
  resume({ step = false } = {}) {
    this.halted = false;
    this.stepping = step;
    for (const w of this.waiters.splice(0)) w();
  }

  requestHalt(reason) {
    if (!this.halted) this.haltRequested = reason;
  }

  // Resolves when the core may run again.
  whenRunning() {
    return this.halted ? new Promise((r) => this.waiters.push(r)) : Promise.resolve();
  }

  // Lets every waiter go (the run is ending).
  release() {
    for (const w of this.waiters.splice(0)) w();
  }

  readRegister(n) {
    const r = REGISTERS[n];
    return r ? r.read(this.core) >>> 0 : null;
  }

  writeRegister(n, value) {
    const r = REGISTERS[n];
    if (!r) return false;
    r.write(this.core, value >>> 0);
    return true;
  }

  // Memory as the debug port sees it: the bus, with words and halfwords read whole where they are
  // aligned (a register read has its effects once). Null where nothing answers.
  readMemory(address, length) {
    const mcu = this.board.mcu;
    const out = new Uint8Array(length);
    for (let i = 0; i < length;) {
      const a = (address + i) >>> 0;
      if (!answers(a)) return i ? out.subarray(0, i) : null;
      if (!(a & 3) && length - i >= 4) {
        const v = mcu.readUint32(a);
        for (let k = 0; k < 4; k++) out[i + k] = (v >>> (8 * k)) & 0xff;
        i += 4;
      } else if (!(a & 1) && length - i >= 2) {
        const v = mcu.readUint16(a);
        out[i] = v & 0xff;
        out[i + 1] = v >> 8;
        i += 2;
      } else out[i++] = mcu.readUint8(a);
    }
    return out;
  }

  writeMemory(address, bytes) {
    const mcu = this.board.mcu;
    for (let i = 0; i < bytes.length; i++) if (!answers((address + i) >>> 0)) return false;
    for (let i = 0; i < bytes.length;) {
      const a = (address + i) >>> 0;
      if (!(a & 3) && bytes.length - i >= 4) {
        mcu.writeUint32(a, (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24)) >>> 0);
        i += 4;
      } else if (!(a & 1) && bytes.length - i >= 2) {
        mcu.writeUint16(a, bytes[i] | (bytes[i + 1] << 8));
        i += 2;
      } else mcu.writeUint8(a, bytes[i++]);
    }
    return true;
  }
}

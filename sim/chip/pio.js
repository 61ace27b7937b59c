// The PIO blocks of the virtual board, timed. rp2040js executes PIO instructions but not in
// time (it runs machines on setTimeout and counts dividers and delays instead of waiting them),
// so this module takes over both blocks' registers and steps every state machine at its own
// pace, in step with the core: one instruction per divided clock, delays and stalls waited, edges
// stamped with the state machine's own time. It spends time only where something happens:
// stalled and disabled machines sleep until woken, and a countdown loop that jumps to itself
// (`jmp x--, self`) is jumped over whole.
//
// Model (RP2040 datasheet, PIO chapter, and the register map):
// - Tick k of a machine comes floor(k * div) clk_sys cycles after the divider's phase origin
//   (CLKDIV_RESTART, a new divider or a new clk_sys), div = INT + FRAC/256. Enabling starts at
//   the first tick after the write; the CPU's accesses see every tick up to their own moment.
// - Side-set takes effect when an instruction starts, even if it then stalls; a stalled
//   instruction is retried on the first tick after something that could release it (a FIFO
//   access, an IRQ flag, a pin), then its delay runs and the next instruction follows on the
//   next tick.
// - SM_RESTART clears ISR and both shift counters (OSR empty), the delay, stalls and pending
//   EXEC instructions; PC, OSR, X and Y stay. Changing FJOIN_TX or FJOIN_RX flushes the FIFOs
//   and makes one FIFO eight deep, the other none.
// - Autopull refills an empty OSR as soon as the TX FIFO has data, also between OUTs; an OUT
//   with the OSR still empty stalls and sets FDEBUG TXSTALL, which re-asserts while the stall
//   lasts.
// - The TX FIFO's DREQ counts its free slots, the RX FIFO's its words (dma.js); a DMA transfer
//   landing before a machine's tick is done before it.
// Not modelled: the input synchroniser's two cycles, OUT_STICKY/INLINE_OUT_EN.

const CTRL = 0x000;
const FSTAT = 0x004;
const FDEBUG = 0x008;
const FLEVEL = 0x00c;
const TXF0 = 0x010;
const RXF0 = 0x020;
const IRQ = 0x030;
const IRQ_FORCE = 0x034;
const INPUT_SYNC_BYPASS = 0x038;
const DBG_PADOUT = 0x03c;
const DBG_PADOE = 0x040;
const DBG_CFGINFO = 0x044;
const INSTR_MEM0 = 0x048;
const SM0_CLKDIV = 0x0c8;
const SM_STRIDE = 0x18;
const SM_CLKDIV = 0x00;
const SM_EXECCTRL = 0x04;
const SM_SHIFTCTRL = 0x08;
const SM_ADDR = 0x0c;
const SM_INSTR = 0x10;
const SM_PINCTRL = 0x14;
const INTR = 0x128;
const IRQ0_INTE = 0x12c;
const IRQ0_INTF = 0x130;
const IRQ0_INTS = 0x134;
const IRQ1_INTE = 0x138;
const IRQ1_INTF = 0x13c;
const IRQ1_INTS = 0x140;

const EXECCTRL_EXEC_STALLED = 1 << 31;
const EXECCTRL_SIDE_EN = 1 << 30;
const EXECCTRL_SIDE_PINDIR = 1 << 29;
const SHIFTCTRL_FJOIN_RX = 1 << 31;
const SHIFTCTRL_FJOIN_TX = 1 << 30;
const SHIFTCTRL_OUT_SHIFTDIR = 1 << 19;
const SHIFTCTRL_IN_SHIFTDIR = 1 << 18;
const SHIFTCTRL_AUTOPULL = 1 << 17;
const SHIFTCTRL_AUTOPUSH = 1 << 16;
const FDEBUG_TXSTALL = 24;
const FDEBUG_TXOVER = 16;
const FDEBUG_RXUNDER = 8;
const FDEBUG_RXSTALL = 0;

// rp2040js's GPIO pins call checkWait() on machines that report waiting on a pin of this kind.
const RP2040JS_WAIT_PIN = 1;

const PIO_IRQ0 = [7, 9]; // PIO0_IRQ_0, PIO1_IRQ_0; IRQ_1 is the next number
const FUNCSEL_PIO = [6, 7];

const mask32 = (n) => (n >= 32 ? 0xffffffff : ((1 << n) - 1) >>> 0);

// Stall reasons
const STALL_TX = 'tx'; // PULL, or OUT with autopull, on an empty TX FIFO
const STALL_RX = 'rx'; // PUSH, or IN with autopush, on a full RX FIFO
const STALL_WAIT = 'wait'; // WAIT on a pin or IRQ flag
const STALL_IRQ = 'irq'; // IRQ WAIT until the flag is cleared

class StateMachine {
  constructor(block, index) {
    this.block = block;
    this.index = index;
    this.reset();
  }

  reset() {
    this.clkdivInt = 1;
    this.clkdivFrac = 0;
    this.execctrl = 0x1f << 12;
    this.shiftctrl = 0b11 << 18;
    this.pinctrl = 0x5 << 26;
    this.pc = 0;
    this.x = 0;
    this.y = 0;
    this.isr = 0;
    this.isrCount = 0;
    this.osr = 0;
    this.osrCount = 32;
    this.tx = [];
    this.rx = [];
    this.enabled = false;
    this.c0 = 0; // clk_sys cycle (counted from time 0) of the divider's phase origin
    this.k = 1; // index of the next tick
    this.heldDelay = 0; // ticks of delay still owed when re-enabled
    this.stall = null; // { reason, word, exec } while an instruction waits
    this.pendingExec = null; // instruction that runs instead of the next fetch
    this.execStalled = false; // EXECCTRL EXEC_STALLED
    this.countdown = false; // just jumped to itself with a countdown: the rest can be skipped
    // Read by rp2040js's GPIO pins: they call checkWait() when a waited-on pin's input changes.
    this.waiting = false;
    this.waitType = 0;
    this.waitIndex = -1;
  }

  get pio() {
    return this.block;
  }

  // Divider in 1/256 of a clk_sys cycle; INT 0 means 65536.
  get div256() {
    return (this.clkdivInt || 65536) * 256 + this.clkdivFrac;
  }
  // clk_sys cycles on one grid from time 0. A moment between two cycle starts (the core's time
  // can be, after a wake-up) belongs to the cycle that starts next.
  cycleAtOrAfter(t) {
    return Math.ceil(t / this.pio.cycleNs - 1e-6);
  }
  cycleAtOrBefore(t) {
    return Math.floor(t / this.pio.cycleNs + 1e-6);
  }
  tickNs(k) {
    return (this.c0 + Math.floor((k * this.div256) / 256)) * this.pio.cycleNs;
  }
  // The first tick in a cycle after t's.
  firstTickAfter(t) {
    return Math.max(1, Math.ceil(((this.cycleAtOrAfter(t) + 1 - this.c0) * 256) / this.div256));
  }
  lastTickAtOrBefore(t) {
    return Math.ceil(((this.cycleAtOrBefore(t) - this.c0 + 1) * 256) / this.div256) - 1;
  }

  get sideCount() {
    return (this.pinctrl >>> 29) & 7;
  }
  get setCount() {
    return (this.pinctrl >>> 26) & 7;
  }
  get outCount() {
    return (this.pinctrl >>> 20) & 0x3f;
  }
  get inBase() {
    return (this.pinctrl >>> 15) & 0x1f;
  }
  get sideBase() {
    return (this.pinctrl >>> 10) & 0x1f;
  }
  get setBase() {
    return (this.pinctrl >>> 5) & 0x1f;
  }
  get outBase() {
    return this.pinctrl & 0x1f;
  }
  get wrapTop() {
    return (this.execctrl >>> 12) & 0x1f;
  }
  get wrapBottom() {
    return (this.execctrl >>> 7) & 0x1f;
  }
  get jmpPin() {
    return (this.execctrl >>> 24) & 0x1f;
  }
  get pullThresh() {
    return ((this.shiftctrl >>> 25) & 0x1f) || 32;
  }
  get pushThresh() {
    return ((this.shiftctrl >>> 20) & 0x1f) || 32;
  }
  get autopull() {
    return !!(this.shiftctrl & SHIFTCTRL_AUTOPULL);
  }
  get autopush() {
    return !!(this.shiftctrl & SHIFTCTRL_AUTOPUSH);
  }
  get txDepth() {
    return this.shiftctrl & SHIFTCTRL_FJOIN_TX ? 8 : this.shiftctrl & SHIFTCTRL_FJOIN_RX ? 0 : 4;
  }
  get rxDepth() {
    return this.shiftctrl & SHIFTCTRL_FJOIN_RX ? 8 : this.shiftctrl & SHIFTCTRL_FJOIN_TX ? 0 : 4;
  }
  get txFull() {
    return this.tx.length >= this.txDepth;
  }
  get rxFull() {
    return this.rx.length >= this.rxDepth;
  }

  // The countdown this machine can skip: it jumped to itself on `jmp x--`/`jmp y--` and will
  // keep doing so, changing nothing but the counter, until the counter reaches 0.
  skippable() {
    if (!this.countdown || this.stall || this.pendingExec !== null) return null;
    const word = this.pio.instr[this.pc];
    const cond = (word >>> 5) & 7;
    const reg = cond === 2 ? 'x' : 'y';
    const delay = (word >>> 8) & 0x1f & mask32(5 - this.sideCount);
    return { reg, step: 1 + delay };
  }

  // Simulated time of this machine's next action, Infinity if none is due.
  nextEventNs() {
    if (!this.enabled || this.k === Infinity) return Infinity;
    const skip = this.skippable();
    if (skip && this[skip.reg] > 0) return this.tickNs(this.k + this[skip.reg] * skip.step);
    return this.tickNs(this.k);
  }

  // Runs the next action: one instruction, after skipping the rest of a countdown.
  step() {
    const skip = this.skippable();
    if (skip && this[skip.reg] > 0) {
      this.k += this[skip.reg] * skip.step;
      this[skip.reg] = 0;
    }
    const t = this.tickNs(this.k);
    const word = this.pendingExec ?? this.stall?.word ?? this.pio.instr[this.pc];
    const exec = this.pendingExec !== null || !!this.stall?.exec;
    this.run(word, t, exec);
  }

  // Brings a countdown that is being skipped up to time t, so its state can be seen or changed.
  settle(t) {
    if (!this.enabled || this.k === Infinity) return;
    const skip = this.skippable();
    if (!skip || !(this[skip.reg] > 0) || this.tickNs(this.k) > t) return;
    const passes = Math.min(this[skip.reg], Math.floor((this.lastTickAtOrBefore(t) - this.k) / skip.step) + 1);
    this[skip.reg] -= passes;
    this.k += passes * skip.step;
  }

  // Executes one instruction at time t (a tick, or the moment of an SMx_INSTR write to a stopped
  // machine). `exec`: it did not come from instruction memory, so it leaves PC alone.
  run(word, t, exec, direct = false) {
    const startPc = this.pc;
    this.applySideSet(word, t);
    this.pendingExec = null;
    const op = word >>> 13;
    const arg = word & 0xff;
    const delayBits = 5 - this.sideCount;
    let delay = (word >>> 8) & 0x1f & mask32(delayBits);
    let jumped = false;
    let stall = null;
    const p = this.pio;
    switch (op) {
      case 0: {
        // JMP
        if (this.jmpCondition((arg >>> 5) & 7)) {
          this.pc = arg & 0x1f;
          jumped = true;
        }
        break;
      }
      case 1: {
        // WAIT
        const polarity = (arg >>> 7) & 1;
        const source = (arg >>> 5) & 3;
        const index = arg & 0x1f;
        if (source === 2) {
          const bit = 1 << this.irqIndex(index);
          const flag = p.irq & bit ? 1 : 0;
          if (flag !== polarity) stall = STALL_WAIT;
          else if (polarity) p.setIrqFlags(p.irq & ~bit, t);
        } else if (source !== 3) {
          const pin = source === 0 ? index : (this.inBase + index) % 32;
          if (p.padLevel(pin) !== polarity) {
            stall = STALL_WAIT;
            this.waitType = RP2040JS_WAIT_PIN;
            this.waitIndex = pin;
          }
        }
        break;
      }
      case 2: {
        // IN
        const n = arg & 0x1f || 32;
        if (this.autopush && Math.min(32, this.isrCount + n) >= this.pushThresh && this.rxFull) {
          stall = STALL_RX;
          p.setFdebug(FDEBUG_RXSTALL, this.index);
          break;
        }
        const value = this.source((arg >>> 5) & 7) & mask32(n);
        if (n === 32) this.isr = value >>> 0;
        else if (this.shiftctrl & SHIFTCTRL_IN_SHIFTDIR) this.isr = ((this.isr >>> n) | (value << (32 - n))) >>> 0;
        else this.isr = ((this.isr << n) | value) >>> 0;
        this.isrCount = Math.min(32, this.isrCount + n);
        if (this.autopush && this.isrCount >= this.pushThresh) this.push(t);
        break;
      }
      case 3: {
        // OUT
        if (this.autopull && this.osrCount >= this.pullThresh) {
          if (!this.tx.length) {
            stall = STALL_TX;
            p.setFdebug(FDEBUG_TXSTALL, this.index);
            break;
          }
          this.pull(t);
        }
        const n = arg & 0x1f || 32;
        let value;
        if (this.shiftctrl & SHIFTCTRL_OUT_SHIFTDIR) {
          value = this.osr & mask32(n);
          this.osr = n === 32 ? 0 : this.osr >>> n;
        } else {
          value = n === 32 ? this.osr : this.osr >>> (32 - n);
          this.osr = n === 32 ? 0 : (this.osr << n) >>> 0;
        }
        this.osrCount = Math.min(32, this.osrCount + n);
        switch ((arg >>> 5) & 7) {
          case 0: p.writePins(value, this.outBase, this.outCount, false, t); break;
          case 1: this.x = value >>> 0; break;
          case 2: this.y = value >>> 0; break;
          case 3: break;
          case 4: p.writePins(value, this.outBase, this.outCount, true, t); break;
          case 5: this.pc = value & 0x1f; jumped = true; break;
          case 6: this.isr = value >>> 0; this.isrCount = n; break;
          case 7: this.pendingExec = value & 0xffff; delay = 0; break;
        }
        if (this.autopull && this.osrCount >= this.pullThresh && this.tx.length) this.pull(t);
        break;
      }
      case 4: {
        const block = !!(arg & 0x20);
        const ifFlag = !!(arg & 0x40);
        if (arg & 0x80) {
          // PULL: with IfEmpty, or with autopull on, nothing until the OSR is empty.
          if ((ifFlag || this.autopull) && this.osrCount < this.pullThresh) break;
          if (this.tx.length) this.pull(t);
          else if (block) {
            stall = STALL_TX;
            p.setFdebug(FDEBUG_TXSTALL, this.index);
          } else {
            this.osr = this.x;
            this.osrCount = 0;
          }
        } else {
          // PUSH
          if (ifFlag && this.isrCount < this.pushThresh) break;
          if (!this.rxFull) this.push(t);
          else {
            p.setFdebug(FDEBUG_RXSTALL, this.index);
            if (block) stall = STALL_RX;
            else {
              this.isr = 0;
              this.isrCount = 0;
            }
          }
        }
        break;
      }
      case 5: {
        // MOV
        let value = this.source(arg & 7) >>> 0;
        const mop = (arg >>> 3) & 3;
        if (mop === 1) value = ~value >>> 0;
        else if (mop === 2) value = bitReverse(value);
        switch ((arg >>> 5) & 7) {
          case 0: p.writePins(value, this.outBase, this.outCount, false, t); break;
          case 1: this.x = value; break;
          case 2: this.y = value; break;
          case 4: this.pendingExec = value & 0xffff; delay = 0; break;
          case 5: this.pc = value & 0x1f; jumped = true; break;
          case 6: this.isr = value; this.isrCount = 0; break;
          case 7: this.osr = value; this.osrCount = 0; break;
        }
        break;
      }
      case 6: {
        // IRQ (set, set and wait, clear)
        if (arg & 0x80) break;
        const bit = 1 << this.irqIndex(arg & 0x1f);
        if (this.stall?.reason === STALL_IRQ) {
          if (p.irq & bit) stall = STALL_IRQ;
        } else if (arg & 0x40) {
          p.setIrqFlags(p.irq & ~bit, t);
        } else {
          p.setIrqFlags(p.irq | bit, t);
          if (arg & 0x20) stall = STALL_IRQ;
        }
        break;
      }
      case 7: {
        // SET
        const data = arg & 0x1f;
        switch ((arg >>> 5) & 7) {
          case 0: p.writePins(data, this.setBase, this.setCount, false, t); break;
          case 1: this.x = data; break;
          case 2: this.y = data; break;
          case 4: p.writePins(data, this.setBase, this.setCount, true, t); break;
        }
        break;
      }
    }

    if (stall) {
      this.stall = { reason: stall, word, exec };
      this.waiting = true;
      this.k = Infinity; // asleep until woken
      if (exec && direct) this.execStalled = true;
      this.countdown = false;
      return;
    }
    this.stall = null;
    this.waiting = false;
    this.waitIndex = -1;
    this.execStalled = false;
    if (!jumped && !exec) this.pc = this.pc === this.wrapTop ? this.wrapBottom : (this.pc + 1) & 0x1f;
    const cond = (arg >>> 5) & 7;
    this.countdown = op === 0 && jumped && !exec && this.pc === startPc && (cond === 2 || cond === 4);
    if (!direct) this.k += 1 + delay;
  }

  jmpCondition(cond) {
    switch (cond) {
      case 0: return true;
      case 1: return this.x === 0;
      case 2: { const old = this.x; this.x = (this.x - 1) >>> 0; return old !== 0; }
      case 3: return this.y === 0;
      case 4: { const old = this.y; this.y = (this.y - 1) >>> 0; return old !== 0; }
      case 5: return this.x !== this.y;
      case 6: return this.pio.padLevel(this.jmpPin) === 1;
      case 7: return this.osrCount < this.pullThresh;
    }
    return false;
  }

  source(src) {
    switch (src) {
      case 0: return this.pio.inPins(this.inBase);
      case 1: return this.x;
      case 2: return this.y;
      case 5: {
        // STATUS: all ones while the chosen FIFO holds fewer than STATUS_N entries
        const n = this.execctrl & 0xf;
        const level = this.execctrl & (1 << 4) ? this.rx.length : this.tx.length;
        return level < n ? 0xffffffff : 0;
      }
      case 6: return this.isr;
      case 7: return this.osr;
    }
    return 0; // NULL and reserved
  }

  irqIndex(index) {
    return index & 0x10 ? (index & 4) | (((index & 3) + this.index) & 3) : index & 7;
  }

  pull(t) {
    this.osr = this.tx.shift() >>> 0;
    this.osrCount = 0;
    this.pio.fifoChanged(t);
  }

  push(t) {
    this.rx.push(this.isr >>> 0);
    this.isr = 0;
    this.isrCount = 0;
    this.pio.fifoChanged(t);
  }

  applySideSet(word, t) {
    const count = this.sideCount;
    if (!count) return;
    const field = (word >>> 8) & 0x1f;
    const sideEn = !!(this.execctrl & EXECCTRL_SIDE_EN);
    if (sideEn && !(field & 0x10)) return;
    const bits = sideEn ? count - 1 : count;
    const value = (field >>> (5 - count)) & mask32(bits);
    this.pio.writePins(value, this.sideBase, bits, !!(this.execctrl & EXECCTRL_SIDE_PINDIR), t);
  }

  // Something this machine may be waiting for changed at time t: retry on the next tick.
  wake(t) {
    if (!this.stall || this.k !== Infinity) return;
    this.k = this.firstTickAfter(t);
  }
  // Called by rp2040js's GPIO pins when an input this machine waits on changes.
  checkWait() {
    this.wake(this.pio.timed.board.ns);
    this.pio.timed.board.reschedule();
  }

  // A new divider phase origin at time t (new divider, CLKDIV_RESTART, new clk_sys), keeping
  // the ticks of delay still owed.
  rebase(t, apply = () => {}) {
    const owed = this.owedTicks(t);
    apply();
    this.setOrigin(t, owed);
  }
  owedTicks(t) {
    return this.enabled && this.k !== Infinity ? Math.max(0, this.k - this.firstTickAfter(t)) : null;
  }
  setOrigin(t, owed) {
    this.c0 = this.cycleAtOrAfter(t);
    if (owed !== null) this.k = this.firstTickAfter(t) + owed;
  }

  setEnabled(on, t) {
    if (on === this.enabled) return;
    if (on) {
      this.enabled = true;
      this.k = this.stall ? this.firstTickAfter(t) : this.firstTickAfter(t) + this.heldDelay;
      this.heldDelay = 0;
    } else {
      this.heldDelay = this.stall || this.k === Infinity ? 0 : Math.max(0, this.k - this.firstTickAfter(t));
      this.enabled = false;
    }
  }

  restart(t) {
    this.isr = 0;
    this.isrCount = 0;
    this.osrCount = 32;
    this.heldDelay = 0;
    this.stall = null;
    this.waiting = false;
    this.waitIndex = -1;
    this.pendingExec = null;
    this.execStalled = false;
    this.countdown = false;
    if (this.enabled) this.k = this.firstTickAfter(t);
  }

  // SMx_INSTR: on a running machine the instruction replaces the next fetch; on a stopped one
  // it runs at once (its delay is not waited).
  execInstr(word, t) {
    this.countdown = false;
    if (this.enabled) {
      this.pendingExec = word;
      if (this.stall) {
        this.stall = null;
        this.waiting = false;
        this.k = this.firstTickAfter(t);
      }
      return;
    }
    this.stall = null;
    this.run(word, t, true, true);
  }

  read(reg) {
    switch (reg) {
      case SM_CLKDIV: return ((this.clkdivInt << 16) | (this.clkdivFrac << 8)) >>> 0;
      case SM_EXECCTRL: return (this.execctrl | (this.execStalled ? EXECCTRL_EXEC_STALLED : 0)) >>> 0;
      case SM_SHIFTCTRL: return this.shiftctrl >>> 0;
      case SM_ADDR: return this.pc;
      case SM_INSTR: return this.pio.instr[this.pc];
      case SM_PINCTRL: return this.pinctrl >>> 0;
    }
    return 0;
  }

  write(reg, value, t) {
    switch (reg) {
      case SM_CLKDIV:
        this.rebase(t, () => {
          this.clkdivInt = value >>> 16;
          this.clkdivFrac = (value >>> 8) & 0xff;
        });
        break;
      case SM_EXECCTRL:
        this.execctrl = (value & 0x7fffff9f) >>> 0; // EXEC_STALLED read-only, bits 6:5 reserved
        this.countdown = false;
        break;
      case SM_SHIFTCTRL: {
        const joins = SHIFTCTRL_FJOIN_RX | SHIFTCTRL_FJOIN_TX;
        const changed = (this.shiftctrl ^ value) & joins;
        this.shiftctrl = (value & 0xffff0000) >>> 0; // bits 15:0 reserved
        if (changed) {
          this.tx = [];
          this.rx = [];
          this.pio.fifoChanged(t);
        }
        break;
      }
      case SM_INSTR:
        this.execInstr(value & 0xffff, t);
        break;
      case SM_PINCTRL:
        this.pinctrl = value >>> 0;
        this.countdown = false;
        break;
    }
  }
}

function bitReverse(x) {
  let r = 0;
  for (let i = 0; i < 32; i++) r = (r << 1) | ((x >>> i) & 1);
  return r >>> 0;
}

// One PIO block: its registers, instruction memory, IRQ flags and pin outputs (kept in the
// rp2040js block's pinValues/pinDirections, which the GPIO pins read).
class PioBlock {
  constructor(timed, rp, index) {
    this.timed = timed;
    this.rp = rp;
    this.index = index;
    this.instr = new Uint16Array(32);
    this.sms = [0, 1, 2, 3].map((i) => new StateMachine(this, i));
    this.irq = 0;
    this.fdebug = 0;
    this.inputSyncBypass = 0;
    this.inte = [0, 0];
    this.intf = [0, 0];
    this.held = true; // RESETS.PIOn: held from power-on until the firmware releases it

    // Take over the block's registers and stop rp2040js's own untimed runner. While the block
    // is held in reset an access reads 0 and changes nothing.
    rp.readUint32 = (offset) => (this.held ? this.heldAccess(offset, false) : this.access(() => this.read(offset)));
    rp.writeUint32 = (offset, value) => (this.held ? this.heldAccess(offset, true) : this.access(() => this.write(offset, value >>> 0, rp.rawWriteValue >>> 0)));
    rp.run = () => {};
    rp.step = () => {};
    rp.stop = () => {};
    rp.machines = this.sms;
  }

  get cycleNs() {
    return this.timed.cycleNs;
  }
  heldAccess(offset, write) {
    this.timed.board.resets.heldAccess(`PIO${this.index}`, offset & 0xfff, write);
    return 0;
  }
  get mcu() {
    return this.timed.board.mcu;
  }

  sync() {
    this.timed.sync();
  }

  // Every firmware access first brings the machines up to now.
  access(fn) {
    const t = this.timed.sync();
    const result = fn(t);
    this.timed.board.reschedule();
    return result;
  }

  // The pad's level as the PIO's inputs see it: what the pin drives, else what drives it.
  padLevel(pin) {
    const gpio = this.mcu.gpio[pin];
    if (!gpio) return 0;
    return (gpio.outputEnable ? gpio.outputValue : gpio.inputValue) ? 1 : 0;
  }
  inPins(base) {
    let v = 0;
    for (let i = 0; i < 32; i++) v |= this.padLevel((base + i) % 32) << i;
    return v >>> 0;
  }

  writePins(value, base, count, dirs, t) {
    if (!count) return;
    let m = 0;
    let v = 0;
    for (let i = 0; i < Math.min(count, 32); i++) {
      const pin = (base + i) % 32;
      m |= 1 << pin;
      v |= ((value >>> i) & 1) << pin;
    }
    const key = dirs ? 'pinDirections' : 'pinValues';
    const next = ((this.rp[key] & ~m) | (v & m)) & 0x3fffffff;
    if (next === this.rp[key]) return;
    this.rp[key] = next;
    const board = this.timed.board;
    const prev = board.edgeTimeNs;
    board.edgeTimeNs = t;
    this.rp.checkChangedPins(); // the pads follow; the board's 'pin' event wakes waiting machines
    board.edgeTimeNs = prev;
  }

  setIrqFlags(value, t) {
    if (value === this.irq) return;
    this.irq = value & 0xff;
    for (const sm of this.sms) if (sm.stall?.reason === STALL_WAIT || sm.stall?.reason === STALL_IRQ) sm.wake(t);
    this.checkInterrupts();
  }

  setFdebug(lsb, sm) {
    this.fdebug |= 1 << (lsb + sm);
  }

  fifoChanged(t) {
    this.checkInterrupts(t);
  }

  get intr() {
    let v = (this.irq & 0xf) << 8;
    this.sms.forEach((sm, i) => {
      if (!sm.txFull) v |= 1 << (4 + i);
      if (sm.rx.length) v |= 1 << i;
    });
    return v;
  }
  ints(n) {
    return ((this.intr & this.inte[n]) | this.intf[n]) & 0xfff;
  }
  // The interrupt lines, and the DMA's DREQs (TX FIFO not full, RX FIFO not empty), at time t.
  checkInterrupts(t = this.timed.board.ns) {
    for (const n of [0, 1]) this.mcu.setInterrupt(PIO_IRQ0[this.index] + n, !!this.ints(n));
    this.timed.board.dma?.dreqsChanged(t);
  }

  read(offset) {
    if (offset >= SM0_CLKDIV && offset < SM0_CLKDIV + 4 * SM_STRIDE) {
      const sm = Math.floor((offset - SM0_CLKDIV) / SM_STRIDE);
      return this.sms[sm].read((offset - SM0_CLKDIV) % SM_STRIDE);
    }
    switch (offset) {
      case CTRL:
        return this.sms.reduce((v, sm, i) => v | (sm.enabled ? 1 << i : 0), 0);
      case FSTAT: {
        let v = 0;
        this.sms.forEach((sm, i) => {
          if (!sm.tx.length) v |= 1 << (24 + i);
          if (sm.txFull) v |= 1 << (16 + i);
          if (!sm.rx.length) v |= 1 << (8 + i);
          if (sm.rxFull) v |= 1 << i;
        });
        return v >>> 0;
      }
      case FDEBUG:
        return this.fdebug >>> 0;
      case FLEVEL:
        return this.sms.reduce((v, sm, i) => v | ((sm.tx.length & 0xf) << (8 * i)) | ((sm.rx.length & 0xf) << (8 * i + 4)), 0) >>> 0;
      case IRQ:
        return this.irq;
      case IRQ_FORCE:
        return 0;
      case INPUT_SYNC_BYPASS:
        return this.inputSyncBypass >>> 0;
      case DBG_PADOUT:
        return this.rp.pinValues >>> 0;
      case DBG_PADOE:
        return this.rp.pinDirections >>> 0;
      case DBG_CFGINFO:
        return (32 << 16) | (4 << 8) | 4; // IMEM_SIZE, SM_COUNT, FIFO_DEPTH
      case INTR:
        return this.intr;
      case IRQ0_INTE: return this.inte[0];
      case IRQ0_INTF: return this.intf[0];
      case IRQ0_INTS: return this.ints(0);
      case IRQ1_INTE: return this.inte[1];
      case IRQ1_INTF: return this.intf[1];
      case IRQ1_INTS: return this.ints(1);
    }
    if (offset >= RXF0 && offset < RXF0 + 16) {
      const sm = this.sms[(offset - RXF0) >> 2];
      if (!sm.rx.length) {
        this.setFdebug(FDEBUG_RXUNDER, sm.index);
        return 0;
      }
      const value = sm.rx.shift();
      const t = this.timed.board.ns;
      if (sm.stall?.reason === STALL_RX) sm.wake(t);
      this.checkInterrupts();
      return value;
    }
    return 0; // TXFn and INSTR_MEMn are write-only
  }

  // raw: the bits the CPU wrote, before an atomic alias merged them (for write-1-to-clear).
  write(offset, value, raw) {
    const t = this.timed.board.ns;
    if (offset >= INSTR_MEM0 && offset < INSTR_MEM0 + 128) {
      this.instr[(offset - INSTR_MEM0) >> 2] = value & 0xffff;
      for (const sm of this.sms) sm.countdown = false;
      return;
    }
    if (offset >= SM0_CLKDIV && offset < SM0_CLKDIV + 4 * SM_STRIDE) {
      const sm = Math.floor((offset - SM0_CLKDIV) / SM_STRIDE);
      this.sms[sm].write((offset - SM0_CLKDIV) % SM_STRIDE, value, t);
      return;
    }
    if (offset >= TXF0 && offset < TXF0 + 16) {
      const sm = this.sms[(offset - TXF0) >> 2];
      if (sm.txFull) {
        this.setFdebug(FDEBUG_TXOVER, sm.index);
        return;
      }
      sm.tx.push(value);
      this.timed.txLog.push({ ns: t, pio: this.index, sm: sm.index, value });
      // Autopull refills an emptied OSR in the background, without waiting for the next OUT.
      if (sm.enabled && !sm.stall && sm.autopull && sm.osrCount >= sm.pullThresh) sm.pull(t);
      if (sm.stall?.reason === STALL_TX) sm.wake(t);
      this.checkInterrupts();
      return;
    }
    switch (offset) {
      case CTRL:
        this.sms.forEach((sm, i) => {
          if (value & (1 << (8 + i))) sm.rebase(t);
          if (value & (1 << (4 + i))) sm.restart(t);
        });
        this.sms.forEach((sm, i) => {
          const on = !!(value & (1 << i));
          if (on !== sm.enabled) this.timed.log.push({ ns: t, pio: this.index, sm: i, enabled: on });
          sm.setEnabled(on, t);
        });
        break;
      case FDEBUG:
        this.fdebug &= ~raw;
        // A stalled machine retries on its next tick and sets its flag again if still stalled.
        for (const sm of this.sms) if (sm.stall?.reason === STALL_TX || sm.stall?.reason === STALL_RX) sm.wake(t);
        break;
      case IRQ:
        this.setIrqFlags(this.irq & ~raw, t);
        break;
      case IRQ_FORCE:
        this.setIrqFlags(this.irq | (value & 0xff), t);
        break;
      case INPUT_SYNC_BYPASS:
        this.inputSyncBypass = value;
        break;
      case IRQ0_INTE: this.inte[0] = value & 0xfff; this.checkInterrupts(); break;
      case IRQ0_INTF: this.intf[0] = value & 0xfff; this.checkInterrupts(); break;
      case IRQ1_INTE: this.inte[1] = value & 0xfff; this.checkInterrupts(); break;
      case IRQ1_INTF: this.intf[1] = value & 0xfff; this.checkInterrupts(); break;
    }
  }
}

// Both blocks, as one timed device of the board.
export class TimedPio {
  constructor(board) {
    this.board = board;
    this.log = []; // { ns, pio, sm, enabled }: every SM_ENABLE change the firmware makes
    this.txLog = []; // { ns, pio, sm, value }: every word the firmware puts into a TX FIFO
    this.blocks = board.mcu.pio.map((rp, i) => new PioBlock(this, rp, i));
    this.all = this.blocks.flatMap((b) => b.sms);
    this.unmodelled = []; // { ns, what }
    // RESETS.PIO0 [10], PIO1 [11]. Putting a released block back into reset is not modelled
    // (its state would have to go back to power-on's): it is kept here, and the block runs on.
    this.blocks.forEach((block, i) => board.resets.follow(1 << (10 + i), (held) => {
      if (!held) block.held = false;
      else if (!block.held) this.unmodelled.push({ ns: board.ns, what: `PIO${i} put back into reset` });
    }));
    this.cycleNs = 1e9 / board.mcu.clkSys;
    board.mcu.addClockListener((hz) => {
      const t = this.sync();
      // Each machine's phase origin moves to now, its owed ticks kept.
      const owed = this.all.map((sm) => sm.owedTicks(t));
      this.cycleNs = 1e9 / hz;
      this.all.forEach((sm, i) => sm.setOrigin(t, owed[i]));
      board.reschedule();
    });
    // A pad changed (the core's SIO, a PIO output): machines waiting on a pin look again.
    const padChanged = (pin, level, ns) => {
      if (!this.advancing) this.sync();
      this.pinsChanged(ns);
      board.reschedule();
    };
    board.on('pin', padChanged);
    // A device on the board driving a pad: machines waiting on it look again too.
    board.pads.inputListeners.push(padChanged);
    board.addTimedDevice(this);
  }

  nextEventNs() {
    let next = Infinity;
    for (const sm of this.all) {
      const t = sm.nextEventNs();
      if (t < next) next = t;
    }
    return next;
  }

  // Runs every action due up to `ns`, in time order across all machines (a machine's IRQ or pin
  // may release another's stall).
  advanceTo(ns) {
    if (this.advancing) return;
    this.advancing = true;
    try {
      for (;;) {
        let due = null;
        let dueNs = Infinity;
        for (const sm of this.all) {
          const t = sm.nextEventNs();
          if (t < dueNs) {
            dueNs = t;
            due = sm;
          }
        }
        if (!due || dueNs > ns) break;
        // DMA transfers landing before this tick come first (a FIFO word the machine may take).
        if (this.board.dma?.advanceBefore(dueNs)) continue;
        due.step();
      }
      for (const sm of this.all) sm.settle(ns);
    } finally {
      this.advancing = false;
    }
  }

  // Brings every machine up to the core's present moment; returns it.
  sync() {
    const t = this.board.ns;
    this.advanceTo(t);
    return t;
  }

  pinsChanged(t) {
    for (const sm of this.all) if (sm.stall?.reason === STALL_WAIT) sm.wake(t);
  }

  // The machine driving `pin` (FUNCSEL pio0/pio1 and enabled), or null.
  machineOnPin(pin) {
    const gpio = this.board.mcu.gpio[pin];
    const block = this.blocks[FUNCSEL_PIO.indexOf(gpio.functionSelect)];
    if (!block) return null;
    return block.sms.find((sm) => sm.enabled && (sm.sideBase === pin || sm.setBase === pin || sm.outBase === pin)) ?? null;
  }
}

export function attachTimedPio(board) {
  return new TimedPio(board);
}

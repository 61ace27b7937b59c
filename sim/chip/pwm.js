// The PWM block's eight slices, counted in simulated time (rp2040js times them on the clock it
// had at start-up, 125 MHz, and rounds). Each enabled slice's counter advances once per divided
// clk_sys tick (INT + FRAC/16 cycles on average, the k-th tick at ceil(k x DIV) cycles from
// the moment it was started), counts 0..TOP and wraps; channel A's output is high while the
// counter is below CC.A (B's below CC.B), each inverted by A_INV/B_INV. CC and TOP written
// while the slice runs take effect at its next wrap; while it is stopped, at once. Each wrap
// raises INTR's bit for the slice, and INTS = (INTR & INTE) | INTF drives PWM_IRQ_WRAP. DIV has
// no such copy: written while the slice runs, the next tick is counted at the new divider. The
// block is held in RESETS from power-on (sim/resets.js): held, it reads 0, takes no writes and
// drives every channel low; put back in reset, it returns to its reset state.
import { aliasedValue } from './atomic-alias.js';
import { BANK0_PINS } from './pads.js';

const PWM = 0x40050;
const PWM_IRQ_WRAP = 4;
const RESETS_PWM = 1 << 14;
const SLICES = 8;
const SLICE_BYTES = 0x14;
const CSR = 0x00;
const DIV = 0x04;
const CTR = 0x08;
const CC = 0x0c;
const TOP = 0x10;
const EN = 0xa0;
const INTR = 0xa4;
const INTE = 0xa8;
const INTF = 0xac;
const INTS = 0xb0;
const CSR_EN = 1 << 0;
const CSR_PH_CORRECT = 1 << 1;
const CSR_A_INV = 1 << 2;
const CSR_B_INV = 1 << 3;
const CSR_DIVMODE = 3 << 4;
const CSR_PH_RET = 1 << 6;
const CSR_PH_ADV = 1 << 7;

class Slice {
  constructor(pwm, index) {
    this.pwm = pwm;
    this.index = index;
    // GPIO n is slice (n >> 1) & 7: this slice's A and B pins.
    this.pins = Array.from({ length: BANK0_PINS }, (_, n) => n).filter((n) => ((n >> 1) & 7) === index);
    this.clear();
  }

  // The reset state: stopped, DIV 1, TOP 0xffff, CC 0, the count 0.
  clear() {
    this.csr = 0;
    this.div = 0x10; // INT 1, FRAC 0
    this.top = 0xffff; // as written
    this.cc = 0;
    this.liveTop = 0xffff; // as the counter uses them
    this.liveCc = 0;
    this.count = 0;
    this.originNs = 0; // the counter held `count` after `ticks` ticks from here
    this.ticks = 0;
    this.next = Infinity; // ns of the next wrap or compare match
    this.nextTicks = 0;
  }

  get enabled() {
    return !!(this.csr & CSR_EN);
  }
  // The divider in sixteenths of a cycle; INT 0 is 256.
  get div16() {
    const int = (this.div >> 4) & 0xff;
    return (int || 256) * 16 + (this.div & 0xf);
  }
  tickNs(ticks) {
    return this.originNs + Math.ceil((ticks * this.div16) / 16) * this.pwm.cycleNs;
  }
  ticksBy(ns) {
    const cycles = Math.floor((ns - this.originNs) / this.pwm.cycleNs + 1e-6);
    return Math.floor((cycles * 16) / this.div16);
  }

  outputA() {
    return (this.count < (this.liveCc & 0xffff)) !== !!(this.csr & CSR_A_INV);
  }
  outputB() {
    return (this.count < this.liveCc >>> 16) !== !!(this.csr & CSR_B_INV);
  }

  // The counter as it is at `ns` (no event lies between the last one and `ns`).
  countAt(ns) {
    if (!this.enabled) return this.count;
    return this.count + (this.ticksBy(ns) - this.ticks);
  }

  // From `ns` on the counter continues from where it is, at the divider it has now.
  rebase(ns) {
    this.count = this.countAt(ns);
    this.originNs = ns;
    this.ticks = 0;
    this.schedule();
  }

  schedule() {
    if (!this.enabled) {
      this.next = Infinity;
      return;
    }
    let m = this.liveTop + 1 - this.count; // ticks to the wrap
    for (const level of [this.liveCc & 0xffff, this.liveCc >>> 16]) {
      if (level > this.count && level <= this.liveTop) m = Math.min(m, level - this.count);
    }
    this.nextTicks = this.ticks + m;
    this.next = this.tickNs(this.nextTicks);
  }

  step() {
    const ns = this.next;
    this.count += this.nextTicks - this.ticks;
    this.ticks = this.nextTicks;
    if (this.count > this.liveTop) {
      this.count = 0;
      this.liveTop = this.top;
      this.liveCc = this.cc;
      this.pwm.wrapped(this.index);
    }
    this.pwm.drive(this, ns);
    this.schedule();
  }
}

export class TimedPwm {
  constructor(board) {
    this.board = board;
    this.mcu = board.mcu;
    this.slices = Array.from({ length: SLICES }, (_, i) => new Slice(this, i));
    this.intr = 0;
    this.inte = 0;
    this.intf = 0;
    this.held = true; // in RESETS
    this.unmodelled = []; // settings this model does not reproduce, as written
    this.cycleNs = 1e9 / this.mcu.clkSys;
    // The pins read their output from rp2040js's block: every channel an output.
    const rp = this.mcu.pwm;
    rp.gpioValue = 0;
    rp.gpioDirection = 0x3fffffff;
    // Held in reset, the block reads 0 and takes no writes (sim/resets.js).
    const held = (offset, write) => this.held && (board.resets.heldAccess('PWM', offset & 0xfff, write), true);
    rp.readUint32 = (offset) => this.access(() => (held(offset, false) ? 0 : this.read(offset)));
    rp.writeUint32 = (offset, value) => this.access(() => held(offset, true) || this.write(offset, value >>> 0, value >>> 0));
    // An alias write: INTR's bits are cleared by the 1s written, whatever the alias.
    rp.writeUint32Atomic = (offset, value, type) => this.access(() => {
      if (held(offset, true)) return;
      this.write(offset, aliasedValue(type ? this.read(offset) : 0, value, type), value >>> 0);
    });
    board.resets.follow(RESETS_PWM, (on) => {
      const t = this.sync();
      this.held = on;
      if (on) {
        for (const s of this.slices) {
          s.clear();
          this.drive(s, t);
        }
        this.intr = this.inte = this.intf = 0;
        this.updateLine();
      }
      board.reschedule();
    });
    this.mcu.addClockListener((hz) => {
      const t = this.sync();
      this.cycleNs = 1e9 / hz;
      for (const s of this.slices) if (s.enabled) s.rebase(t);
      board.reschedule();
    });
    board.addTimedDevice(this);
  }

  nextEventNs() {
    let next = Infinity;
    for (const s of this.slices) next = Math.min(next, s.next);
    return next;
  }

  advanceTo(ns) {
    for (;;) {
      let due = null;
      for (const s of this.slices) if (s.next <= ns && (!due || s.next < due.next)) due = s;
      if (!due) return;
      due.step();
    }
  }

  sync() {
    const t = this.board.ns;
    this.advanceTo(t);
    return t;
  }

  access(fn) {
    const t = this.sync();
    const result = fn(t);
    this.board.reschedule();
    return result;
  }

  drive(slice, ns) {
    const rp = this.mcu.pwm;
    let value = rp.gpioValue;
    for (const pin of slice.pins) {
      const high = pin & 1 ? slice.outputB() : slice.outputA();
      value = high ? value | (1 << pin) : value & ~(1 << pin);
    }
    if (value === rp.gpioValue) return;
    const changed = value ^ rp.gpioValue;
    rp.gpioValue = value;
    const prev = this.board.edgeTimeNs;
    this.board.edgeTimeNs = ns;
    for (const pin of slice.pins) if (changed & (1 << pin)) this.mcu.gpio[pin].checkForUpdates();
    this.board.edgeTimeNs = prev;
  }

  wrapped(index) {
    this.intr |= 1 << index;
    this.updateLine();
  }
  updateLine() {
    this.mcu.setInterrupt(PWM_IRQ_WRAP, !!((this.intr & this.inte) | this.intf));
  }

  unsupported(what) {
    this.unmodelled.push({ ns: this.board.ns, what });
    this.board.halt(`PWM: ${what} is not modelled by the virtual board`);
  }

  read(offset) {
    if (offset < SLICES * SLICE_BYTES) {
      const s = this.slices[Math.floor(offset / SLICE_BYTES)];
      switch (offset % SLICE_BYTES) {
        case CSR: return s.csr;
        case DIV: return s.div;
        case CTR: return s.countAt(this.board.ns);
        case CC: return s.cc;
        case TOP: return s.top;
      }
    }
    switch (offset) {
      case EN: return this.slices.reduce((v, s, i) => v | ((s.enabled ? 1 : 0) << i), 0);
      case INTR: return this.intr;
      case INTE: return this.inte;
      case INTF: return this.intf;
      case INTS: return (this.intr & this.inte) | this.intf;
    }
    return 0;
  }

  setEnabled(s, on, t) {
    if (on === s.enabled) return;
    if (!on) s.count = s.countAt(t);
    s.csr = on ? s.csr | CSR_EN : s.csr & ~CSR_EN;
    if (on) {
      s.originNs = t;
      s.ticks = 0;
    }
    s.schedule();
  }

  write(offset, value, raw) {
    const t = this.board.ns;
    if (offset < SLICES * SLICE_BYTES) {
      const s = this.slices[Math.floor(offset / SLICE_BYTES)];
      switch (offset % SLICE_BYTES) {
        case CSR:
          if (value & CSR_PH_CORRECT) this.unsupported('phase-correct mode (CSR.PH_CORRECT)');
          if (value & CSR_DIVMODE) this.unsupported('counting on the B input (CSR.DIVMODE)');
          if (value & (CSR_PH_ADV | CSR_PH_RET)) this.unsupported('phase advance and retard (CSR.PH_ADV, CSR.PH_RET)');
          this.setEnabled(s, !!(value & CSR_EN), t);
          s.csr = value & (CSR_EN | CSR_PH_CORRECT | CSR_A_INV | CSR_B_INV | CSR_DIVMODE);
          break;
        case DIV:
          s.rebase(t);
          s.div = value & 0xfff;
          s.schedule();
          break;
        case CTR:
          s.count = value & 0xffff;
          s.originNs = t;
          s.ticks = 0;
          s.schedule();
          break;
        case CC:
          s.cc = value >>> 0;
          if (!s.enabled) s.liveCc = s.cc;
          break;
        case TOP:
          s.top = value & 0xffff;
          if (!s.enabled) s.liveTop = s.top;
          break;
      }
      if (!s.enabled || offset % SLICE_BYTES !== CC) s.schedule();
      this.drive(s, t);
      return;
    }
    switch (offset) {
      case EN:
        this.slices.forEach((s, i) => {
          this.setEnabled(s, !!(value & (1 << i)), t);
          this.drive(s, t);
        });
        break;
      case INTR: this.intr &= ~(raw & 0xff); break;
      case INTE: this.inte = value & 0xff; break;
      case INTF: this.intf = value & 0xff; break;
    }
    this.updateLine();
  }
}

export function attachTimedPwm(board) {
  return new TimedPwm(board);
}

// The two UARTs (ARM PL011), timed at the pins in simulated time, in place of rp2040js's, which
// passes whole bytes to callbacks with no timing and no transmit FIFO.
//
// Each UART counts baud16 ticks of clk_peri: the k-th tick ceil(k x DIV / 64) cycles from the
// moment the count started, DIV = 64 x IBRD + FBRD, so a bit (16 ticks) is 16 x (IBRD + FBRD/64)
// cycles on average. IBRD, FBRD and LCR_H are one register to the PL011: the divisors and the
// frame a firmware writes take effect only with the LCR_H write that follows them. A frame is
// the start bit (low), WLEN data bits LSB first, the parity bit if PEN, and one stop bit (two
// with STP2), each 16 ticks, from the first tick after a character reaches an idle
// transmitter. The FIFOs are 32 deep (1 with FEN clear), with UARTFR's TXFF, TXFE, RXFF, RXFE
// and BUSY (set from the moment the transmit FIFO holds a character until the last stop bit
// has left). The receiver's RX is the OR of the pads routed to it, 0 with none (sim/
// peripheral-pins.js); it sees a falling edge of RX at the next tick, checks the start
// bit is still low 8 ticks later (mid-bit) and samples every bit 16 ticks after the last; a
// low stop bit is a framing error, a frame all low a break (one 0 character with BE and FE),
// a character with the FIFO full is lost (OE). UARTIFLS's levels: TX is raised when its FIFO
// falls through the level, RX when its FIFO reaches it; RT when the receive FIFO holds
// something and 32 bit times pass with no new character. UARTMIS = UARTRIS & UARTIMSC drives
// UART0_IRQ (20) / UART1_IRQ (21). A UART held in RESETS (its reset value, which the boot ROM
// leaves) or without clk_peri (CLK_PERI_CTRL.ENABLE clear) sends and receives nothing. A
// receiver that starts listening (UARTEN and RXE set, out of reset, a divisor latched) on a low
// RX takes it as a falling edge (`lowLineAtStart` 'start'): its idle state is the line marking.
// The documents describe a start bit only as the line going low from idle, so the other
// reading ('idle': only a fall while listening counts) is a board option.
import { aliasedValue } from './atomic-alias.js';
import { FUNCSEL_UART } from './peripheral-pins.js';
import { BANK0_PINS } from './pads.js';

const BASES = [0x40034, 0x40038];
const IRQS = [20, 21];
const RESET_BITS = [1 << 22, 1 << 23];

const UARTDR = 0x000, UARTRSR = 0x004, UARTFR = 0x018, UARTILPR = 0x020, UARTIBRD = 0x024;
const UARTFBRD = 0x028, UARTLCR_H = 0x02c, UARTCR = 0x030, UARTIFLS = 0x034, UARTIMSC = 0x038;
const UARTRIS = 0x03c, UARTMIS = 0x040, UARTICR = 0x044, UARTDMACR = 0x048;
const ID_REGISTERS = { 0xfe0: 0x11, 0xfe4: 0x10, 0xfe8: 0x34, 0xfec: 0x00, 0xff0: 0x0d, 0xff4: 0xf0, 0xff8: 0x05, 0xffc: 0xb1 };

const DR_OE = 1 << 11, DR_BE = 1 << 10, DR_PE = 1 << 9, DR_FE = 1 << 8;
const FR_TXFE = 1 << 7, FR_RXFF = 1 << 6, FR_TXFF = 1 << 5, FR_RXFE = 1 << 4, FR_BUSY = 1 << 3;
const LCR_SPS = 1 << 7, LCR_FEN = 1 << 4, LCR_STP2 = 1 << 3, LCR_EPS = 1 << 2, LCR_PEN = 1 << 1, LCR_BRK = 1 << 0;
const CR_CTSEN = 1 << 15, CR_RTSEN = 1 << 14, CR_RTS = 1 << 11, CR_RXE = 1 << 9, CR_TXE = 1 << 8;
const CR_LBE = 1 << 7, CR_SIREN = 1 << 1, CR_UARTEN = 1 << 0;
const INT_OE = 1 << 10, INT_BE = 1 << 9, INT_PE = 1 << 8, INT_FE = 1 << 7, INT_RT = 1 << 6;
const INT_TX = 1 << 5, INT_RX = 1 << 4, INT_ALL = 0x7ff;

const FIFO_DEPTH = 32;
const TICKS_PER_BIT = 16;
const TIMEOUT_BITS = 32;
// UARTIFLS: 1/8, 1/4, 1/2, 3/4, 7/8 of the FIFO.
const LEVELS = [4, 8, 16, 24, 28];

// GPIO n's UART function (FUNCSEL 2): UART ((n + 4) >> 3) & 1, as TX, RX, CTS, RTS for n & 3.
export const uartOfPin = (pin) => ((pin + 4) >> 3) & 1;
const ROLE_TX = 0, ROLE_RX = 1, ROLE_RTS = 3;

const parityOf = (v) => {
  let p = 0;
  for (; v; v &= v - 1) p ^= 1;
  return p;
};

class Pl011 {
  constructor(model, index) {
    this.model = model;
    this.board = model.board;
    this.index = index;
    this.irq = IRQS[index];
    this.held = true; // in RESETS
    this.frames = []; // { startNs, endNs, value, bits }: every character sent, for tests and the live view
    this.clear();
  }

  // The reset state: registers, FIFOs and both shift registers.
  clear() {
    this.ibrd = 0;
    this.fbrd = 0;
    this.lcrh = 0;
    this.latched = { ibrd: 0, fbrd: 0, lcrh: 0 }; // as the baud generator and the frame use them
    this.cr = CR_RXE | CR_TXE;
    this.ifls = 0x12;
    this.imsc = 0;
    this.ris = 0;
    this.rsr = 0;
    this.ilpr = 0;
    this.dmacr = 0;
    this.txFifo = [];
    this.rxFifo = []; // { value (DATA | error bits) }
    this.tx = null; // the frame being sent: { levels, startTick, bit, value, startNs }
    this.rx = null; // the frame being received: { startTick, sample, samples }
    this.listening = false; // the receiver looks for start bits
    this.line = 1; // what the transmitter drives: marking when idle
    this.overrun = false; // the next character into the FIFO carries OE
    this.timeoutTick = null; // the tick at which RT is raised, while the receive FIFO holds something
    this.originNs = this.board.ns;
    this.originTick = 0;
    this.nextNs = Infinity;
  }

  get div64() {
    return this.latched.ibrd * 64 + this.latched.fbrd;
  }
  get enabled() {
    return !this.held && !!(this.cr & CR_UARTEN);
  }
  // The baud generator runs: out of reset, clk_peri on, a divisor latched.
  get clocked() {
    return !this.held && this.model.clkPeriHz > 0 && this.latched.ibrd > 0;
  }
  // The bit rate the latched divisor makes, or 0.
  get baud() {
    return this.clocked ? (this.model.clkPeriHz * 4) / this.div64 : 0;
  }
  get depth() {
    return this.lcrh & LCR_FEN ? FIFO_DEPTH : 1;
  }

  tickNs(k) {
    if (!this.clocked) return Infinity;
    return this.originNs + Math.ceil(((k - this.originTick) * this.div64) / 64) * this.model.cycleNs;
  }
  // The first tick at or after `ns`.
  tickAtOrAfter(ns) {
    const cycles = Math.ceil((ns - this.originNs) / this.model.cycleNs - 1e-6);
    if (cycles <= 0) return this.originTick;
    return this.originTick + Math.floor(((cycles - 1) * 64) / this.div64) + 1;
  }
  // The count carries on from `ns` at the divisor and clock there are now.
  rebase(ns) {
    const tick = this.clocked ? this.tickAtOrAfter(ns) : this.originTick;
    this.originTick = tick;
    this.originNs = ns;
  }

  // --- transmitter ---

  frameLevels(value) {
    const l = this.latched.lcrh;
    const wlen = 5 + ((l >> 5) & 3);
    const data = value & ((1 << wlen) - 1);
    const levels = [0];
    for (let i = 0; i < wlen; i++) levels.push((data >> i) & 1);
    if (l & LCR_PEN) levels.push(parityOf(data) ^ (l & LCR_EPS ? 0 : 1));
    levels.push(1);
    if (l & LCR_STP2) levels.push(1);
    return levels;
  }

  // The next character leaves the FIFO for the shift register at `tick` (its start bit).
  startFrame(tick) {
    if (this.tx || !this.txFifo.length || !this.enabled || !(this.cr & CR_TXE) || !this.clocked) return;
    if (this.latched.lcrh & LCR_BRK) return;
    this.tx = { levels: null, startTick: tick, bit: -1, value: null, startNs: this.tickNs(tick) };
  }

  // The TX interrupt: raised as the FIFO falls through the level (PL011: on the transition, not
  // while it stays below); with the FIFO off, while the holding register is empty.
  txLevelFell(before) {
    if (this.lcrh & LCR_FEN) {
      const level = LEVELS[this.ifls & 7];
      if (before > level && this.txFifo.length <= level) this.ris |= INT_TX;
    } else if (!this.txFifo.length) {
      this.ris |= INT_TX;
    }
  }

  setLine(level, ns) {
    if (level === this.line) return;
    this.line = level;
    this.model.drivePins(this.index, ROLE_TX, ns);
  }

  txStep() {
    const t = this.tx;
    t.bit++;
    const tick = t.startTick + t.bit * TICKS_PER_BIT;
    const ns = this.tickNs(tick);
    if (t.bit === 0) {
      const before = this.txFifo.length;
      t.value = this.txFifo.shift();
      t.levels = this.frameLevels(t.value);
      this.txLevelFell(before);
    }
    if (t.bit < t.levels.length) {
      this.setLine(t.levels[t.bit], ns);
      return;
    }
    this.frames.push({ startNs: t.startNs, endNs: ns, value: t.value, bits: t.levels.length });
    this.tx = null;
    if (this.latched.lcrh & LCR_BRK) this.setLine(0, ns);
    this.startFrame(tick);
  }

  txNextNs() {
    return this.tx ? this.tickNs(this.tx.startTick + (this.tx.bit + 1) * TICKS_PER_BIT) : Infinity;
  }

  // --- receiver ---

  get canReceive() {
    return this.enabled && !!(this.cr & CR_RXE) && this.clocked;
  }

  rxFalling(ns) {
    if (this.rx || !this.canReceive) return;
    const startTick = this.tickAtOrAfter(ns);
    this.rx = { startTick, sample: 0, samples: [] };
  }

  // The receiver starts or stops listening at `ns`; starting on a low RX, it sees the line fall.
  checkListening(ns) {
    const now = this.canReceive;
    const started = now && !this.listening;
    this.listening = now;
    if (started && this.model.lowLineAtStart === 'start' && !this.model.rxLevel(this.index)) this.rxFalling(ns);
  }

  // Sample n: 0 the start bit's middle, then one a bit.
  rxSampleTick() {
    return this.rx.startTick + TICKS_PER_BIT / 2 + this.rx.sample * TICKS_PER_BIT;
  }

  rxStep() {
    const r = this.rx;
    const tick = this.rxSampleTick();
    const level = this.model.rxLevel(this.index);
    if (r.sample === 0 && level) {
      this.rx = null; // a glitch, not a start bit
      return;
    }
    r.samples.push(level);
    r.sample++;
    const l = this.latched.lcrh;
    const wlen = 5 + ((l >> 5) & 3);
    const bits = 1 + wlen + (l & LCR_PEN ? 1 : 0) + 1; // the receiver checks one stop bit
    if (r.samples.length < bits) return;
    this.rx = null;
    let data = 0;
    for (let i = 0; i < wlen; i++) data |= r.samples[1 + i] << i;
    let flags = 0;
    const stop = r.samples[bits - 1];
    if (!stop) flags |= DR_FE;
    if (l & LCR_PEN && r.samples[1 + wlen] !== (parityOf(data) ^ (l & LCR_EPS ? 0 : 1))) flags |= DR_PE;
    if (r.samples.every((s) => s === 0)) flags = DR_BE | DR_FE;
    this.receive(data | flags, tick);
  }

  receive(value, tick) {
    if (value & DR_FE) this.ris |= INT_FE;
    if (value & DR_PE) this.ris |= INT_PE;
    if (value & DR_BE) this.ris |= INT_BE;
    if (this.rxFifo.length >= this.depth) {
      this.overrun = true;
      this.rsr |= 1 << 3;
      this.ris |= INT_OE;
      return;
    }
    if (this.overrun) value |= DR_OE;
    this.overrun = false;
    this.rxFifo.push(value);
    const level = this.lcrh & LCR_FEN ? LEVELS[(this.ifls >> 3) & 7] : 1;
    if (this.rxFifo.length === level) this.ris |= INT_RX;
    this.timeoutTick = tick + TIMEOUT_BITS * TICKS_PER_BIT;
  }

  rxNextNs() {
    return this.rx ? this.tickNs(this.rxSampleTick()) : Infinity;
  }

  timeoutNs() {
    return this.timeoutTick !== null && this.rxFifo.length ? this.tickNs(this.timeoutTick) : Infinity;
  }

  // --- events ---

  schedule() {
    this.nextNs = Math.min(this.txNextNs(), this.rxNextNs(), this.timeoutNs());
  }

  advanceTo(ns) {
    for (;;) {
      const tx = this.txNextNs(), rx = this.rxNextNs(), rt = this.timeoutNs();
      const next = Math.min(tx, rx, rt);
      if (next > ns) break;
      // DMA transfers landing before this step come first (a character for the transmit FIFO).
      if (this.board.dma?.advanceBefore(next)) continue;
      if (next === rx) this.rxStep();
      else if (next === tx) this.txStep();
      else {
        this.ris |= INT_RT;
        this.timeoutTick = null;
      }
      this.updateLine(next);
    }
    this.schedule();
  }

  // The interrupt line, and the DMA's DREQs (with UARTDMACR TXDMAE, RXDMAE), at time ns.
  updateLine(ns = this.board.ns) {
    this.board.mcu.setInterrupt(this.irq, !!(this.ris & this.imsc));
    this.board.dma?.dreqsChanged(ns);
  }

  // --- registers ---

  flags() {
    const tx = this.txFifo.length, rx = this.rxFifo.length;
    return (tx === 0 ? FR_TXFE : 0) | (rx >= this.depth ? FR_RXFF : 0) | (tx >= this.depth ? FR_TXFF : 0) |
      (rx === 0 ? FR_RXFE : 0) | (tx || this.tx ? FR_BUSY : 0);
  }

  // A read without effects (for the atomic aliases and the debugger's view).
  peek(offset) {
    if (this.held) return 0;
    switch (offset) {
      case UARTDR: return this.rxFifo.length ? this.rxFifo[0] : 0;
      case UARTRSR: return this.rsr;
      case UARTFR: return this.flags();
      case UARTILPR: return this.ilpr;
      case UARTIBRD: return this.ibrd;
      case UARTFBRD: return this.fbrd;
      case UARTLCR_H: return this.lcrh;
      case UARTCR: return this.cr;
      case UARTIFLS: return this.ifls;
      case UARTIMSC: return this.imsc;
      case UARTRIS: return this.ris;
      case UARTMIS: return this.ris & this.imsc;
      case UARTDMACR: return this.dmacr;
    }
    return ID_REGISTERS[offset] ?? 0;
  }

  read(offset) {
    const value = this.peek(offset);
    if (offset === UARTDR && !this.held && this.rxFifo.length) {
      this.rxFifo.shift();
      this.rsr = (this.rsr & (1 << 3)) | ((value >> 8) & 7);
      const level = this.lcrh & LCR_FEN ? LEVELS[(this.ifls >> 3) & 7] : 1;
      if (this.rxFifo.length < level) this.ris &= ~INT_RX;
      if (!this.rxFifo.length) {
        this.ris &= ~INT_RT;
        this.timeoutTick = null;
      }
      this.updateLine();
    }
    return value;
  }

  write(offset, value) {
    if (this.held) return; // a block in reset takes no writes
    const t = this.board.ns;
    switch (offset) {
      case UARTDR:
        if (this.txFifo.length < this.depth) this.txFifo.push(value & 0xff);
        if (this.lcrh & LCR_FEN ? this.txFifo.length > LEVELS[this.ifls & 7] : true) this.ris &= ~INT_TX;
        if (!this.tx && this.clocked) this.startFrame(this.tickAtOrAfter(t));
        break;
      case UARTRSR: // UARTECR: any write clears the errors
        this.rsr = 0;
        break;
      case UARTILPR: this.ilpr = value & 0xff; break;
      case UARTIBRD: this.ibrd = value & 0xffff; break;
      case UARTFBRD: this.fbrd = value & 0x3f; break;
      case UARTLCR_H:
        if (value & LCR_SPS && value & LCR_PEN) this.model.unsupported(`UART${this.index}: stick parity (UARTLCR_H.SPS)`);
        if (this.latched.ibrd !== this.ibrd || this.latched.fbrd !== this.fbrd) this.rebase(t);
        this.lcrh = value & 0xff;
        this.latched = { ibrd: this.ibrd, fbrd: this.fbrd, lcrh: this.lcrh };
        if (this.ibrd === 0xffff && this.fbrd) this.model.unsupported(`UART${this.index}: UARTIBRD 0xFFFF with a fraction (UARTFBRD)`);
        this.rebase(t);
        if (value & LCR_BRK && !this.tx) this.setLine(0, t);
        if (!(value & LCR_BRK) && !this.tx) this.setLine(1, t);
        this.startFrame(this.tickAtOrAfter(t));
        break;
      case UARTCR:
        if (value & CR_SIREN) this.model.unsupported(`UART${this.index}: IrDA (UARTCR.SIREN)`);
        if (value & CR_LBE) this.model.unsupported(`UART${this.index}: loopback (UARTCR.LBE)`);
        if (value & (CR_CTSEN | CR_RTSEN)) this.model.unsupported(`UART${this.index}: hardware flow control (UARTCR.CTSEN, RTSEN)`);
        this.cr = value & 0xff87;
        this.model.drivePins(this.index, ROLE_RTS, t);
        if (this.clocked) this.startFrame(this.tickAtOrAfter(t));
        break;
      case UARTIFLS:
        if ((value & 7) > 4 || ((value >> 3) & 7) > 4) this.model.unsupported(`UART${this.index}: a reserved UARTIFLS level`);
        this.ifls = value & 0x3f;
        break;
      case UARTIMSC: this.imsc = value & INT_ALL; break;
      case UARTICR: this.ris &= ~(value & INT_ALL); break;
      case UARTDMACR:
        if (value & 4) this.model.unsupported(`UART${this.index}: DMA on error (UARTDMACR.DMAONERR)`);
        this.dmacr = value & 7;
        break;
    }
    this.updateLine();
  }

  setHeld(held, ns) {
    if (held === this.held) return;
    this.held = held;
    if (held) {
      this.clear();
      this.model.drivePins(this.index, ROLE_TX, ns);
      this.model.drivePins(this.index, ROLE_RTS, ns);
      this.updateLine();
    }
    this.rebase(ns);
  }
}

export class TimedUarts {
  constructor(board) {
    this.board = board;
    this.mcu = board.mcu;
    this.unmodelled = [];
    this.clkPeriHz = this.mcu.clocks.periFreq;
    this.cycleNs = this.clkPeriHz ? 1e9 / this.clkPeriHz : Infinity;
    this.uarts = BASES.map((_, i) => new Pl011(this, i));
    BASES.forEach((base, i) => {
      const u = this.uarts[i];
      const held = (offset, write) => u.held && board.resets.heldAccess(`UART${i}`, offset & 0xfff, write);
      this.mcu.peripherals[base] = {
        readUint32: (offset) => this.access(() => (held(offset, false), u.read(offset & 0xfff))),
        writeUint32: (offset, value) => this.access(() => (held(offset, true), u.write(offset & 0xfff, value >>> 0))),
        // The atomic aliases change a register's bits without reading it (no FIFO is popped).
        writeUint32Atomic: (offset, value, type) => this.access(() => {
          held(offset, true);
          const old = u.peek(offset & 0xfff);
          u.write(offset & 0xfff, offset & 0xfff ? aliasedValue(old, value, type) : value);
        }),
      };
    });
    this.watchResets();
    // clk_peri follows clk_sys and CLK_PERI_CTRL (ENABLE, AUXSRC): a change retimes the ticks.
    const update = this.mcu.updateClocks.bind(this.mcu);
    this.mcu.updateClocks = () => {
      const t = this.sync();
      update();
      const hz = this.mcu.clocks.periFreq;
      if (hz === this.clkPeriHz) return;
      for (const u of this.uarts) u.rebase(t); // the count so far at the old rate
      this.clkPeriHz = hz;
      this.cycleNs = hz ? 1e9 / hz : Infinity;
      for (const u of this.uarts) if (u.clocked) u.startFrame(u.tickAtOrAfter(t));
      this.reschedule();
    };
    board.peripheralPins.register(FUNCSEL_UART, {
      outputEnable: (pin) => (pin & 3) === ROLE_TX || (pin & 3) === ROLE_RTS,
      outputValue: (pin) => {
        const u = this.uarts[uartOfPin(pin)];
        return (pin & 3) === ROLE_TX ? u.line : !(u.cr & CR_RTS);
      },
    });
    this.lowLineAtStart = 'start'; // or 'idle' (see above)
    // Each UART's RX: the OR of the pins routed to it (GPIO n & 3 = 1), heard as it changes.
    this.rx = board.peripheralPins.input(FUNCSEL_UART, (pin) => ((pin & 3) === ROLE_RX ? uartOfPin(pin) : null), (index, level, ns) => {
      if (level) return;
      this.sync(ns);
      this.uarts[index].rxFalling(ns);
      this.reschedule();
    });
    board.addTimedDevice(this);
  }

  // RESETS.RESET's UART bits (sim/resets.js): held from power-on until the firmware lets go.
  watchResets() {
    RESET_BITS.forEach((bit, i) => this.board.resets.follow(bit, (held) => {
      this.uarts[i].setHeld(held, this.sync());
      this.reschedule();
    }));
  }

  nextEventNs() {
    return Math.min(this.uarts[0].nextNs, this.uarts[1].nextNs);
  }

  advanceTo(ns) {
    if (this.advancing) return; // a DMA transfer reaching a UART in the middle of its step
    this.advancing = true;
    try {
      for (const u of this.uarts) u.advanceTo(ns);
    } finally {
      this.advancing = false;
    }
  }

  sync(ns = this.board.ns) {
    this.advanceTo(ns);
    return ns;
  }

  // UART `index`'s RX as its receiver sees it.
  rxLevel(index) {
    return this.rx.level(index);
  }

  reschedule() {
    for (const u of this.uarts) {
      u.checkListening(this.board.ns);
      u.schedule();
    }
    this.board.reschedule();
  }

  access(fn) {
    this.sync();
    const result = fn();
    this.reschedule();
    return result;
  }

  // The UART's pins of `role` that are given to it now hear that its output changed at `ns`.
  drivePins(index, role, ns) {
    for (let pin = role; pin < BANK0_PINS; pin += 4) {
      if (uartOfPin(pin) === index && this.mcu.gpio[pin].functionSelect === FUNCSEL_UART) {
        this.board.peripheralPins.changed(pin, ns);
      }
    }
  }

  unsupported(what) {
    this.unmodelled.push({ ns: this.board.ns, what });
    this.board.halt(`${what} is not modelled by the virtual board`);
  }
}

export function attachTimedUarts(board) {
  return new TimedUarts(board);
}

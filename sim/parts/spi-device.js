// An SPI part on the board's pads, as its datasheet has it: selected while its chip select is
// low, it samples MOSI on its mode's sampling edge (the clock's first edge away from CPOL for
// CPHA 0, the edge back for CPHA 1) and changes MISO on the other (and, for CPHA 0, at the
// chip select's falling edge), `outputNs` after the edge, most significant bit first. It holds
// the master to its timing: the clock at its CPOL when selected, each clock phase at least half
// a period of `maxHz`, MOSI set up `setupNs` before and held `holdNs` after each sampling edge,
// whole bytes between selects. Violations are noted in `violations`; the part still does what it
// would: a bit sampled too early is whatever the line had.
//
// `reply(received, selection)` gives the byte to send next: `received` the bytes of this
// selection so far, `selection` its number from 0. With CPHA 0 the part readies its next byte at
// the last edge of a byte, so it may be asked for one the master never clocks in. `transactions`
// holds every selection's bytes.
import { SignalSource } from './signal-source.js';

export class SpiDevice {
  constructor({ sck, mosi, miso = null, cs, mode = 0, maxHz = 10e6, setupNs = 5, holdNs = 5, outputNs = 10, reply = () => 0xff }) {
    Object.assign(this, { sck, mosi, miso, cs, mode, maxHz, setupNs, holdNs, outputNs, reply });
    this.cpol = (mode >> 1) & 1;
    this.cpha = mode & 1;
    this.transactions = []; // { startNs, endNs, bytes }
    this.violations = []; // { ns, what }
    this.current = null;
  }

  attach(board) {
    this.board = board;
    this.out = this.miso === null ? null : board.attach(new SignalSource(this.miso, null));
    this.lastSck = { level: board.pads.levels[this.sck], ns: -Infinity };
    this.lastMosiNs = -Infinity;
    this.lastSampleNs = -Infinity;
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin === this.cs) this.select(level, ns);
      else if (pin === this.sck) this.clock(level, ns);
      else if (pin === this.mosi) this.data(ns);
    });
  }

  note(ns, what) {
    this.violations.push({ ns, what });
  }

  get bytes() {
    return this.transactions.flatMap((t) => t.bytes);
  }

  select(level, ns) {
    if (!level) {
      if (this.board.pads.levels[this.sck] !== this.cpol) this.note(ns, `SCK ${this.board.pads.levels[this.sck]} when selected, not CPOL ${this.cpol}`);
      this.current = { startNs: ns, endNs: null, bytes: [], shift: 0, bits: 0, out: 0, sent: 8 };
      this.transactions.push(this.current);
      if (!this.cpha) this.nextBit(ns);
    } else if (this.current) {
      const t = this.current;
      if (t.bits) this.note(ns, `deselected after ${t.bits} bits of a byte`);
      t.endNs = ns;
      this.current = null;
      this.out?.at(ns + this.outputNs, null);
    }
  }

  // MISO shows the next bit, loading the next byte when the last is out.
  nextBit(ns) {
    const t = this.current;
    if (t.sent === 8) {
      t.out = this.reply(t.bytes, this.transactions.length - 1) & 0xff;
      t.sent = 0;
    }
    this.out?.at(ns + this.outputNs, (t.out >> (7 - t.sent)) & 1);
    t.sent++;
  }

  clock(level, ns) {
    const halfNs = 1e9 / (2 * this.maxHz);
    const t = this.current;
    if (t && this.lastSck.ns >= t.startNs && ns - this.lastSck.ns < halfNs - 1e-6) {
      this.note(ns, `SCK ${this.lastSck.level ? 'high' : 'low'} for ${+(ns - this.lastSck.ns).toFixed(3)} ns, under ${+halfNs.toFixed(3)} ns (${this.maxHz / 1e6} MHz)`);
    }
    this.lastSck = { level, ns };
    if (!t) return;
    const leading = level !== this.cpol;
    if (leading !== !this.cpha) {
      this.nextBit(ns);
      return;
    }
    // The sampling edge.
    if (ns - this.lastMosiNs < this.setupNs) this.note(ns, `MOSI set up ${+(ns - this.lastMosiNs).toFixed(3)} ns before the sampling edge, under ${this.setupNs} ns`);
    this.lastSampleNs = ns;
    t.shift = ((t.shift << 1) | this.board.pads.levels[this.mosi]) & 0xff;
    if (++t.bits === 8) {
      t.bytes.push(t.shift);
      t.bits = 0;
      t.shift = 0;
    }
  }

  data(ns) {
    if (this.current && ns - this.lastSampleNs < this.holdNs) this.note(ns, `MOSI held ${+(ns - this.lastSampleNs).toFixed(3)} ns after the sampling edge, under ${this.holdNs} ns`);
    this.lastMosiNs = ns;
  }
}

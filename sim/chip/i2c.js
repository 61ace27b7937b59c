// The two I2C blocks (DW_apb_i2c) as bus masters, timed in ic_clk (clk_sys) cycles, in place of
// rp2040js's untimed model. The block drives its pins open drain through the F3 function: a
// line is driven low or let go, never driven high, so the bus reads high only through its
// pull-ups. SCL's low lasts LCNT + 1 cycles and its high HCNT + IC_FS_SPKLEN + 7 from the moment
// the line really rises (a device holding SCL low stretches the clock); SDA changes
// IC_SDA_TX_HOLD cycles after SCL falls and is sampled at the end of SCL's high. START holds
// SDA low HCNT cycles before SCL falls; STOP and a repeated START wait HCNT (standard mode: LCNT
// before a repeated START) after SCL rises; after a STOP the bus rests LCNT cycles (datasheet
// 4.3.14 timing table). Commands come from the 16-deep TX FIFO (IC_DATA_CMD: DAT, CMD, STOP,
// RESTART); with the FIFO empty and no STOP on the last command the master holds SCL low and
// waits (a read's acknowledge then as the readStall option says). A NACK (address or data) or a
// lost arbitration raises TX_ABRT with its IC_TX_ABRT_SOURCE bit, flushes both FIFOs, ends with a
// STOP, and ignores new commands until IC_CLR_TX_ABRT is read. IC_ENABLE.ABORT ends the transfer
// after the byte under way with a STOP; disabling ends it there with none, the bus kept.
import { aliasedValue } from './atomic-alias.js';
import { FUNCSEL_I2C } from './peripheral-pins.js';
import { BANK0_PINS } from './pads.js';

const BLOCKS = [0x40044, 0x40048];
const IRQS = [23, 24]; // I2C0_IRQ, I2C1_IRQ
const RESET_BITS = [1 << 3, 1 << 4]; // RESETS.RESET.i2c0, .i2c1
const FIFO_DEPTH = 16;
export const READ_STALLS = ['ack', 'nack'];
// The key of block `index`'s SCL (true) or SDA input among its function's inputs.
const lineKey = (index, scl) => index * 2 + (scl ? 1 : 0);

const IC_CON = 0x00;
const IC_TAR = 0x04;
const IC_SAR = 0x08;
const IC_DATA_CMD = 0x10;
const IC_SS_SCL_HCNT = 0x14;
const IC_SS_SCL_LCNT = 0x18;
const IC_FS_SCL_HCNT = 0x1c;
const IC_FS_SCL_LCNT = 0x20;
const IC_INTR_STAT = 0x2c;
const IC_INTR_MASK = 0x30;
const IC_RAW_INTR_STAT = 0x34;
const IC_RX_TL = 0x38;
const IC_TX_TL = 0x3c;
const IC_CLR_INTR = 0x40;
const IC_ENABLE = 0x6c;
const IC_STATUS = 0x70;
const IC_TXFLR = 0x74;
const IC_RXFLR = 0x78;
const IC_SDA_HOLD = 0x7c;
const IC_TX_ABRT_SOURCE = 0x80;
const IC_SLV_DATA_NACK_ONLY = 0x84;
const IC_DMA_CR = 0x88;
const IC_DMA_TDLR = 0x8c;
const IC_DMA_RDLR = 0x90;
const IC_SDA_SETUP = 0x94;
const IC_ACK_GENERAL_CALL = 0x98;
const IC_ENABLE_STATUS = 0x9c;
const IC_FS_SPKLEN = 0xa0;
const IC_COMP_PARAM_1 = 0xf4;
const IC_COMP_VERSION = 0xf8;
const IC_COMP_TYPE = 0xfc;
// Reading one of these clears its IC_RAW_INTR_STAT bits.
const CLEAR_ON_READ = {
  0x44: 1 << 0, // IC_CLR_RX_UNDER
  0x48: 1 << 1, // IC_CLR_RX_OVER
  0x4c: 1 << 3, // IC_CLR_TX_OVER
  0x50: 1 << 5, // IC_CLR_RD_REQ
  0x54: 1 << 6, // IC_CLR_TX_ABRT
  0x58: 1 << 7, // IC_CLR_RX_DONE
  0x5c: 1 << 8, // IC_CLR_ACTIVITY
  0x60: 1 << 9, // IC_CLR_STOP_DET
  0x64: 1 << 10, // IC_CLR_START_DET
  0x68: 1 << 11, // IC_CLR_GEN_CALL
  0xa8: 1 << 12, // IC_CLR_RESTART_DET
};
const IC_CLR_TX_ABRT = 0x54;

const CON_MASTER_MODE = 1 << 0;
const CON_SPEED_LSB = 1;
const CON_10BITADDR_MASTER = 1 << 4;
const CON_RESTART_EN = 1 << 5;
const CON_SLAVE_DISABLE = 1 << 6;
const CON_TX_EMPTY_CTRL = 1 << 8;
const CON_RX_FIFO_FULL_HLD_CTRL = 1 << 9;
const CON_WRITABLE = 0x7ff & ~(1 << 10);
const TAR_SPECIAL = 1 << 11;
const CMD_READ = 1 << 8;
const CMD_STOP = 1 << 9;
const CMD_RESTART = 1 << 10;
const ENABLE_ENABLE = 1 << 0;
const ENABLE_ABORT = 1 << 1;
const ENABLE_TX_CMD_BLOCK = 1 << 2;

const RAW_RX_UNDER = 1 << 0;
const RAW_RX_OVER = 1 << 1;
const RAW_RX_FULL = 1 << 2;
const RAW_TX_OVER = 1 << 3;
const RAW_TX_EMPTY = 1 << 4;
const RAW_TX_ABRT = 1 << 6;
const RAW_ACTIVITY = 1 << 8;
const RAW_STOP_DET = 1 << 9;
const RAW_START_DET = 1 << 10;

const ABRT_7B_ADDR_NOACK = 1 << 0;
const ABRT_TXDATA_NOACK = 1 << 3;
const ARB_LOST = 1 << 12;
const ABRT_USER_ABRT = 1 << 16;

class I2cBlock {
  constructor(model, index) {
    this.model = model;
    this.board = model.board;
    this.index = index;
    this.name = `I2C${index}`;
    this.inReset = true; // RESETS.RESET resets to 1 for every block
    this.log = []; // { ns, what }: STARTs, bytes with their acknowledge, STOPs, aborts
    this.resetState();
  }

  resetState() {
    this.con = 0x65;
    this.tar = 0x55;
    this.sar = 0x55;
    this.ssHcnt = 0x28;
    this.ssLcnt = 0x2f;
    this.fsHcnt = 0x06;
    this.fsLcnt = 0x0d;
    this.spklen = 0x07;
    this.sdaHold = 0x01;
    this.sdaSetup = 0x64;
    this.ackGeneralCall = 1;
    this.intrMask = 0x8ff;
    this.rxTl = 0;
    this.txTl = 0;
    this.enable = 0;
    this.icEn = false; // IC_ENABLE_STATUS.IC_EN: stays 1 until a transfer under way has ended
    this.raw = 0; // latched IC_RAW_INTR_STAT bits
    this.abrtSource = 0;
    this.flushCount = 0;
    this.flushed = false; // after TX_ABRT, until IC_CLR_TX_ABRT is read
    this.tx = [];
    this.rx = [];
    this.busy = false; // a popped command not yet done on the bus
    this.active = false; // IC_STATUS.MST_ACTIVITY
    this.lowScl = false;
    this.lowSda = false;
    this.busFreeNs = -Infinity;
    this.t = this.board.ns; // the master's own time: the moment its sequence has reached
    this.wakeNs = Infinity;
    this.waitFor = null;
    this.running = false;
    this.sequence = this.master();
    this.resume();
  }

  // --- the pins

  // The pins given to this block's `scl` (true) or SDA line through FUNCSEL 3.
  pins(scl) {
    const pins = [];
    for (let n = 0; n < BANK0_PINS; n++) {
      if (((n >> 1) & 1) === this.index && (n & 1) === (scl ? 1 : 0) && this.board.mcu.gpio[n].functionSelect === FUNCSEL_I2C) pins.push(n);
    }
    return pins;
  }
  // A line as the block's input sees it: the OR of the pins given to it, 0 with none (2.19.2).
  line(scl) {
    return this.model.lines.level(lineKey(this.index, scl));
  }
  scl() {
    return this.line(true);
  }
  sda() {
    return this.line(false);
  }
  pullLow(scl, low) {
    if (scl ? this.lowScl === low : this.lowSda === low) return;
    if (scl) this.lowScl = low;
    else this.lowSda = low;
    for (const pin of this.pins(scl)) this.board.peripheralPins.changed(pin, this.t);
  }

  // --- time

  get highCycles() {
    return this.hcnt + this.spklen + 7;
  }
  get lowCycles() {
    return this.lcnt + 1;
  }
  get standard() {
    return ((this.con >> CON_SPEED_LSB) & 3) === 1;
  }
  get hcnt() {
    return this.standard ? this.ssHcnt : this.fsHcnt;
  }
  get lcnt() {
    return this.standard ? this.ssLcnt : this.fsLcnt;
  }
  get txHold() {
    return Math.max(1, this.sdaHold & 0xffff);
  }

  // The master's sequence yields a number of ic_clk cycles to wait, or a condition to wait for.
  resume() {
    if (this.running) return;
    this.running = true;
    try {
      for (;;) {
        const { value } = this.sequence.next();
        if (typeof value === 'number') {
          this.wakeNs = this.t + value * this.model.cycleNs;
          this.waitFor = null;
          break;
        }
        if (value()) continue;
        this.waitFor = value;
        this.wakeNs = Infinity;
        break;
      }
    } finally {
      this.running = false;
    }
    this.model.updateLine(this);
  }

  // Something the master may wait on changed at `ns`: a line, a register.
  poke(ns) {
    if (this.running || !this.waitFor || !this.waitFor()) return;
    this.t = Math.max(this.t, ns);
    this.waitFor = null;
    this.resume();
  }

  advanceTo(ns) {
    while (this.wakeNs <= ns) {
      this.t = this.wakeNs;
      this.wakeNs = Infinity;
      this.resume();
    }
  }

  // --- the master

  note(what) {
    this.log.push({ ns: this.t, what });
  }

  get aborting() {
    return !!(this.enable & ENABLE_ABORT);
  }
  get stopping() {
    return this.aborting || !(this.enable & ENABLE_ENABLE);
  }

  *master() {
    for (;;) {
      this.active = false;
      if (!(this.enable & ENABLE_ENABLE)) this.icEn = false;
      yield () => this.icEn && (!!(this.enable & ENABLE_ABORT) || (this.tx.length > 0 && !this.flushed));
      if (!this.checkSettings()) yield () => false;
      this.active = true;
      yield* this.busFree();
      if (this.stopping) {
        // Nothing on the bus yet: an ABORT flushes the FIFO at once.
        if (this.enable & ENABLE_ABORT) this.userAbort();
        continue;
      }
      yield* this.transfer();
    }
  }

  // The bus is free once both lines have been high for tBUF (LCNT cycles): after our own STOP,
  // or after a device has let go of a line it held.
  *busFree() {
    while (!this.stopping) {
      if (!(this.scl() && this.sda())) {
        yield () => (this.scl() && this.sda()) || this.stopping;
        this.busFreeNs = Math.max(this.busFreeNs, this.t + this.lcnt * this.model.cycleNs);
      } else if (this.t < this.busFreeNs) {
        yield Math.ceil((this.busFreeNs - this.t) / this.model.cycleNs - 1e-9);
      } else {
        return;
      }
    }
  }

  userAbort() {
    this.abort(ABRT_USER_ABRT);
    this.enable &= ~ENABLE_ABORT;
  }

  checkSettings() {
    const spk = this.spklen;
    if (this.lcnt <= spk + 7) return this.model.unsupported(this, `SCL low count ${this.lcnt} not above IC_FS_SPKLEN + 7 (${spk + 7})`);
    if (this.hcnt <= spk + 5) return this.model.unsupported(this, `SCL high count ${this.hcnt} not above IC_FS_SPKLEN + 5 (${spk + 5})`);
    if (this.txHold > this.lowCycles - 3) return this.model.unsupported(this, `IC_SDA_TX_HOLD ${this.txHold} beyond SCL's low count - 2`);
    return true;
  }

  *transfer() {
    this.raw |= RAW_START_DET | RAW_ACTIVITY;
    this.note('START');
    this.pullLow(false, true);
    yield this.hcnt; // tHD;STA
    this.pullLow(true, true);
    let read = this.tx[0].read;
    for (;;) {
      const address = ((this.tar & 0x7f) << 1) | (read ? 1 : 0);
      const ack = yield* this.byteOut(address);
      this.note(`address 0x${(this.tar & 0x7f).toString(16)} ${read ? 'R' : 'W'} ${ack}`);
      if (ack === 'lost') return this.lost();
      if (ack === 'nack') {
        this.abort(ABRT_7B_ADDR_NOACK);
        return yield* this.stop();
      }
      for (;;) {
        // A disable flushed the FIFO: SCL stays low until a command comes, or an ABORT.
        yield () => this.tx.length > 0 || this.aborting;
        if (this.aborting) return yield* this.endEarly();
        const cmd = this.tx.shift();
        this.busy = true;
        if (cmd.read) {
          const byte = yield* this.byteIn();
          this.busy = false;
          if (this.rx.length < FIFO_DEPTH) this.rx.push(byte);
          else this.raw |= RAW_RX_OVER;
          // The acknowledge: a NACK before a STOP, a RESTART, a write, an ABORT or a disable, an
          // ACK before a further read. With no command queued the documents leave it open: the
          // board's readStall option takes one reading or the other.
          const next = this.tx[0];
          const last = cmd.stop || this.stopping || (next ? next.restart || !next.read : this.model.readStall === 'nack');
          yield* this.bitOut(last ? 1 : 0);
          this.note(`read 0x${byte.toString(16)} ${last ? 'nack' : 'ack'}`);
        } else {
          const ack = yield* this.byteOut(cmd.dat);
          this.note(`write 0x${cmd.dat.toString(16)} ${ack}`);
          if (ack === 'lost') return this.lost();
          this.busy = false;
          if (ack === 'nack') {
            this.abort(ABRT_TXDATA_NOACK);
            return yield* this.stop();
          }
        }
        if (cmd.stop) return yield* this.stop();
        // No STOP and nothing more to send: SCL stays low until a command comes. Disabling sends
        // no STOP: the master keeps the bus (IC_EN stays 1) until an ABORT, once enabled again.
        yield () => this.tx.length > 0 || this.aborting;
        if (this.aborting) return yield* this.endEarly();
        const next = this.tx[0];
        if (next.restart || next.read !== read) {
          read = next.read;
          yield* this.repeatedStart();
          break;
        }
      }
    }
  }

  // One bit, SCL low on entry (it has just fallen) and on return; the level SDA had at the end
  // of SCL's high.
  *bitOut(level) {
    yield this.txHold;
    this.pullLow(false, !level);
    yield this.lowCycles - this.txHold;
    this.pullLow(true, false);
    yield () => this.scl() === 1; // a device may hold SCL low: the high counts from its rise
    yield this.highCycles;
    const seen = this.sda();
    this.pullLow(true, true);
    return seen;
  }

  *byteOut(byte) {
    for (let bit = 7; bit >= 0; bit--) {
      const level = (byte >> bit) & 1;
      const seen = yield* this.bitOut(level);
      if (level && !seen) return 'lost';
    }
    return (yield* this.bitOut(1)) ? 'nack' : 'ack';
  }

  *byteIn() {
    let byte = 0;
    for (let bit = 0; bit < 8; bit++) byte = (byte << 1) | (yield* this.bitOut(1));
    return byte;
  }

  *repeatedStart() {
    yield this.txHold;
    this.pullLow(false, false);
    yield this.lowCycles - this.txHold;
    this.pullLow(true, false);
    yield () => this.scl() === 1;
    yield this.standard ? this.lcnt : this.hcnt; // tSU;STA
    this.raw |= RAW_START_DET;
    this.note('RESTART');
    this.pullLow(false, true);
    yield this.hcnt; // tHD;STA
    this.pullLow(true, true);
  }

  *stop() {
    yield this.txHold;
    this.pullLow(false, true);
    yield this.lowCycles - this.txHold;
    this.pullLow(true, false);
    yield () => this.scl() === 1;
    yield this.hcnt; // tSU;STO
    this.pullLow(false, false);
    this.raw |= RAW_STOP_DET;
    this.note('STOP');
    this.busFreeNs = this.t + this.lcnt * this.model.cycleNs; // tBUF
  }

  // ABORT, at the end of a byte: a STOP, then TX_ABRT.
  *endEarly() {
    yield* this.stop();
    this.userAbort();
  }

  // Arbitration lost: the lines let go at once, no STOP of ours.
  lost() {
    this.pullLow(false, false);
    this.pullLow(true, false);
    this.abort(ARB_LOST);
  }

  abort(source) {
    this.note(`abort 0x${source.toString(16)}`);
    this.raw |= RAW_TX_ABRT;
    this.abrtSource |= source;
    this.flushCount = this.tx.length;
    this.tx = [];
    this.rx = [];
    this.busy = false;
    this.flushed = true;
  }

  // --- registers

  rawStatus() {
    let raw = this.raw;
    if (this.icEn && this.tx.length <= this.txTl && (!(this.con & CON_TX_EMPTY_CTRL) || !this.busy)) raw |= RAW_TX_EMPTY;
    if (this.rx.length > this.rxTl) raw |= RAW_RX_FULL;
    return raw;
  }

  read(offset, peek = false) {
    if (offset in CLEAR_ON_READ) {
      if (!peek) {
        this.raw &= ~CLEAR_ON_READ[offset];
        if (offset === IC_CLR_TX_ABRT) this.clearAbort();
      }
      return 0;
    }
    switch (offset) {
      case IC_CON: return this.con;
      case IC_TAR: return this.tar;
      case IC_SAR: return this.sar;
      case IC_DATA_CMD:
        if (peek) return this.rx[0] ?? 0;
        if (!this.rx.length) {
          this.raw |= RAW_RX_UNDER;
          return 0;
        }
        return this.rx.shift();
      case IC_SS_SCL_HCNT: return this.ssHcnt;
      case IC_SS_SCL_LCNT: return this.ssLcnt;
      case IC_FS_SCL_HCNT: return this.fsHcnt;
      case IC_FS_SCL_LCNT: return this.fsLcnt;
      case IC_INTR_STAT: return this.rawStatus() & this.intrMask;
      case IC_INTR_MASK: return this.intrMask;
      case IC_RAW_INTR_STAT: return this.rawStatus();
      case IC_RX_TL: return this.rxTl;
      case IC_TX_TL: return this.txTl;
      case IC_CLR_INTR:
        if (!peek) {
          this.raw = 0; // every latched bit; TX_EMPTY and RX_FULL follow the FIFOs
          this.clearAbort();
        }
        return 0;
      case IC_ENABLE: return this.enable;
      case IC_STATUS: {
        const rx = this.rx.length;
        const tx = this.tx.length;
        return (this.active ? 1 | (1 << 5) : 0) | (rx === FIFO_DEPTH ? 1 << 4 : 0) | (rx ? 1 << 3 : 0) | (tx === 0 ? 1 << 2 : 0) |
          (tx < FIFO_DEPTH ? 1 << 1 : 0);
      }
      case IC_TXFLR: return this.tx.length;
      case IC_RXFLR: return this.rx.length;
      case IC_SDA_HOLD: return this.sdaHold;
      case IC_TX_ABRT_SOURCE: return (this.abrtSource | (this.flushCount << 23)) >>> 0;
      case IC_ENABLE_STATUS: return this.icEn ? 1 : 0;
      case IC_FS_SPKLEN: return this.spklen;
      case IC_SDA_SETUP: return this.sdaSetup;
      case IC_ACK_GENERAL_CALL: return this.ackGeneralCall;
      case IC_COMP_PARAM_1: return 0;
      case IC_COMP_VERSION: return 0x3230312a;
      case IC_COMP_TYPE: return 0x44570140;
    }
    return 0;
  }

  clearAbort() {
    this.abrtSource = 0;
    this.flushed = false;
  }

  write(offset, value) {
    const enabled = !!(this.enable & ENABLE_ENABLE);
    switch (offset) {
      case IC_CON:
        if (enabled) return; // "can be written only when the DW_apb_i2c is disabled"
        if (!(value & CON_MASTER_MODE) || !(value & CON_SLAVE_DISABLE)) return this.model.unsupported(this, 'slave mode (IC_CON.MASTER_MODE 0 or IC_SLAVE_DISABLE 0)');
        if (value & CON_10BITADDR_MASTER) return this.model.unsupported(this, '10-bit addresses (IC_CON.IC_10BITADDR_MASTER)');
        if (!(value & CON_RESTART_EN)) return this.model.unsupported(this, 'IC_CON.IC_RESTART_EN 0');
        if (value & CON_RX_FIFO_FULL_HLD_CTRL) return this.model.unsupported(this, 'IC_CON.RX_FIFO_FULL_HLD_CTRL');
        // SPEED 0 or 3 becomes IC_MAX_SPEED_MODE, fast.
        if ([0, 3].includes((value >> CON_SPEED_LSB) & 3)) value = (value & ~(3 << CON_SPEED_LSB)) | (2 << CON_SPEED_LSB);
        this.con = value & CON_WRITABLE;
        return;
      case IC_TAR:
        if (enabled) return;
        if (value & TAR_SPECIAL) return this.model.unsupported(this, 'general call and START byte (IC_TAR.SPECIAL)');
        this.tar = value & 0xfff;
        return;
      case IC_SAR:
        if (!enabled) this.sar = value & 0x3ff;
        return;
      case IC_DATA_CMD:
        if (!enabled || this.flushed) return;
        if (this.tx.length === FIFO_DEPTH) {
          this.raw |= RAW_TX_OVER;
          return;
        }
        this.tx.push({ dat: value & 0xff, read: !!(value & CMD_READ), stop: !!(value & CMD_STOP), restart: !!(value & CMD_RESTART) });
        this.poke(this.board.ns);
        return;
      case IC_SS_SCL_HCNT: if (!enabled) this.ssHcnt = Math.max(6, value & 0xffff); return;
      case IC_SS_SCL_LCNT: if (!enabled) this.ssLcnt = Math.max(8, value & 0xffff); return;
      case IC_FS_SCL_HCNT: if (!enabled) this.fsHcnt = Math.max(6, value & 0xffff); return;
      case IC_FS_SCL_LCNT: if (!enabled) this.fsLcnt = Math.max(8, value & 0xffff); return;
      case IC_FS_SPKLEN: if (!enabled) this.spklen = Math.max(1, value & 0xff); return;
      case IC_SDA_HOLD:
        if (enabled) return;
        if (value >>> 16 & 0xff) return this.model.unsupported(this, 'IC_SDA_HOLD.IC_SDA_RX_HOLD');
        this.sdaHold = value & 0xffffff;
        return;
      case IC_INTR_MASK: this.intrMask = value & 0x1fff; return;
      case IC_RX_TL: this.rxTl = Math.min(value & 0xff, FIFO_DEPTH - 1); return;
      case IC_TX_TL: this.txTl = Math.min(value & 0xff, FIFO_DEPTH - 1); return;
      case IC_ENABLE: return this.writeEnable(value);
      case IC_SDA_SETUP: if (!enabled) this.sdaSetup = value & 0xff; return;
      case IC_ACK_GENERAL_CALL: this.ackGeneralCall = value & 1; return;
      case IC_DMA_CR: if (value & 3) this.model.unsupported(this, 'DMA (IC_DMA_CR)'); return;
      case IC_DMA_TDLR: case IC_DMA_RDLR: case IC_SLV_DATA_NACK_ONLY: return;
    }
  }

  writeEnable(value) {
    if (value & ENABLE_TX_CMD_BLOCK) return this.model.unsupported(this, 'IC_ENABLE.TX_CMD_BLOCK');
    const was = !!(this.enable & ENABLE_ENABLE);
    const on = !!(value & ENABLE_ENABLE);
    // ABORT is taken only while the block is enabled, and only software's 1 sets it.
    const abort = was && on && value & ENABLE_ABORT ? ENABLE_ABORT : this.enable & ENABLE_ABORT;
    this.enable = (on ? ENABLE_ENABLE : 0) | (on ? abort : 0);
    if (on) {
      this.icEn = true;
    } else {
      // The FIFOs are flushed and held; IC_EN drops once the transfer under way has ended.
      this.tx = [];
      this.rx = [];
      this.flushCount = 0;
      this.raw &= ~(RAW_RX_UNDER | RAW_RX_OVER | RAW_TX_OVER | RAW_ACTIVITY);
      if (!this.active) this.icEn = false;
    }
    this.poke(this.board.ns);
  }

  hold(inReset) {
    if (inReset === this.inReset) return;
    this.inReset = inReset;
    if (inReset) {
      const had = [this.lowScl, this.lowSda];
      this.resetState();
      this.lowScl = this.lowSda = false;
      this.t = this.board.ns;
      if (had[0]) for (const pin of this.pins(true)) this.board.peripheralPins.changed(pin);
      if (had[1]) for (const pin of this.pins(false)) this.board.peripheralPins.changed(pin);
    } else {
      this.t = this.board.ns;
    }
  }
}

export class TimedI2c {
  // readStall: what a read's acknowledge is when no command is queued after it (the documents
  // leave it open): 'ack' (SCL then held low after the ACK) or 'nack' (the device's read ended).
  constructor(board, { readStall = 'ack' } = {}) {
    if (!READ_STALLS.includes(readStall)) throw new Error(`readStall is 'ack' or 'nack', not '${readStall}'`);
    this.readStall = readStall;
    this.board = board;
    this.mcu = board.mcu;
    this.cycleNs = 1e9 / this.mcu.clkSys;
    this.unmodelled = []; // { ns, what }
    // Each block's SDA and SCL inputs, from the pins routed to them.
    this.lines = board.peripheralPins.input(FUNCSEL_I2C, (pin) => lineKey((pin >> 1) & 1, !!(pin & 1)), (key, level, ns) => {
      this.blocks[key >> 1].poke(ns);
    });
    this.blocks = BLOCKS.map((_, i) => new I2cBlock(this, i));
    BLOCKS.forEach((base, i) => {
      const block = this.blocks[i];
      this.mcu.peripherals[base] = {
        readUint32: (offset) => this.access(block, offset, false, () => block.read(offset & 0xfff)),
        writeUint32: (offset, value) => this.access(block, offset, true, () => block.write(offset & 0xfff, value >>> 0)),
        writeUint32Atomic: (offset, value, type) => this.access(block, offset, true, () => {
          const old = block.read(offset & 0xfff, true);
          block.write(offset & 0xfff, aliasedValue(old, value, type));
        }),
      };
    });
    this.watchResets();
    board.peripheralPins.register(FUNCSEL_I2C, {
      outputEnable: (pin) => {
        const b = this.blocks[(pin >> 1) & 1];
        return pin & 1 ? b.lowScl : b.lowSda;
      },
      outputValue: () => false,
    });
    this.mcu.addClockListener((hz) => {
      this.sync();
      this.cycleNs = 1e9 / hz;
    });
    board.addTimedDevice(this);
  }

  // RESETS.RESET's I2C bits (sim/resets.js): held from power-on until the firmware lets go.
  watchResets() {
    RESET_BITS.forEach((bit, i) => this.board.resets.follow(bit, (held) => {
      this.sync();
      this.blocks[i].hold(held);
      this.board.reschedule();
    }));
  }

  nextEventNs() {
    const [a, b] = this.blocks;
    return a.wakeNs < b.wakeNs ? a.wakeNs : b.wakeNs;
  }

  // The blocks' moments due by `ns`, in time order (I2C0 first at a tie).
  advanceTo(ns) {
    for (;;) {
      let due = null;
      for (const b of this.blocks) if (b.wakeNs <= ns && (!due || b.wakeNs < due.wakeNs)) due = b;
      if (!due) return;
      due.advanceTo(due.wakeNs);
    }
  }

  sync() {
    this.advanceTo(this.board.ns);
  }

  // The firmware polls these registers while a transfer runs: the board's other devices are
  // asked for their next moments again only when an access has moved the blocks' own.
  access(block, offset, write, fn) {
    const before = this.nextEventNs();
    this.sync();
    if (block.inReset) {
      this.board.resets.heldAccess(block.name, offset & 0xfff, write);
      return 0; // reads 0, writes lost
    }
    const result = fn();
    this.updateLine(block);
    if (this.nextEventNs() !== before) this.board.reschedule();
    return result;
  }

  updateLine(block) {
    this.mcu.setInterrupt(IRQS[block.index], !!(block.rawStatus() & block.intrMask));
  }

  unsupported(block, what) {
    this.unmodelled.push({ ns: this.board.ns, what: `${block.name}: ${what}` });
    this.board.halt(`${block.name}: ${what} is not modelled by the virtual board`);
    return false;
  }
}

export function attachTimedI2c(board, options) {
  return new TimedI2c(board, options);
}

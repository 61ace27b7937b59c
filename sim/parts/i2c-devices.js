// Devices on the board's I2C bus (SDA GPIO 6, SCL GPIO 7 by default), at the pads: a target's
// bus logic (START, STOP, address, bytes and acknowledges, seen from the edges), a 24C02
// EEPROM, and a device that refuses bytes. Each drives SDA open drain (low, or let go) and holds
// the master to the I2C-bus timing of the mode it is rated for (UM10204 table 10: tLOW, tHIGH,
// tHD;STA, tSU;STA, tSU;DAT, tSU;STO, tBUF and fSCL), noting each violation in `violations` as
// the shift-register models do. The device board carries the bus's pull-up resistors.

import { pullLow } from './open-drain.js';

export const I2C_TIMING_NS = {
  100000: { tLOW: 4700, tHIGH: 4000, tHD_STA: 4000, tSU_STA: 4700, tSU_DAT: 250, tSU_STO: 4000, tBUF: 4700 },
  400000: { tLOW: 1300, tHIGH: 600, tHD_STA: 600, tSU_STA: 600, tSU_DAT: 100, tSU_STO: 600, tBUF: 1300 },
  1000000: { tLOW: 500, tHIGH: 260, tHD_STA: 260, tSU_STA: 260, tSU_DAT: 50, tSU_STO: 260, tBUF: 500 },
};

// A target at a 7-bit `address`. Subclasses answer: addressed(read, ns) -> acknowledge?,
// received(byte, ns) -> acknowledge?, next(ns) -> the byte to send, started(ns), stopped(ns).
export class I2cTarget {
  constructor({ address, sda = 6, scl = 7, ratedHz = 400000, pullUps = true }) {
    Object.assign(this, { address, sda, scl, ratedHz, pullUps });
    this.timing = I2C_TIMING_NS[ratedHz];
    this.violations = []; // { ns, what }
    this.transactions = []; // { ns, startNs, read, bytes, acked }: every time this device was addressed (ns: its address byte's end)
    this.phase = 'idle';
    this.inTransaction = false;
    this.last = { sclRise: -Infinity, sclFall: -Infinity, sda: -Infinity, start: -Infinity, stop: -Infinity };
    this.afterStart = false;
    this.driving = false;
  }

  attach(board) {
    this.board = board;
    if (this.pullUps) {
      board.pads.pull(this.sda, 1);
      board.pads.pull(this.scl, 1);
    }
    this.levels = { scl: board.pads.levels[this.scl], sda: board.pads.levels[this.sda] };
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin === this.scl && level !== this.levels.scl) {
        this.levels.scl = level;
        if (level) this.sclRose(ns);
        else this.sclFell(ns);
      } else if (pin === this.sda && level !== this.levels.sda) {
        this.levels.sda = level;
        this.sdaChanged(level, ns);
      }
    });
  }

  check(ok, ns, what) {
    if (!ok) this.violations.push({ ns, what });
  }

  drive(low, ns) {
    if (low === this.driving) return;
    this.driving = low;
    pullLow(this.board, this.sda, this, low, ns);
  }

  sclRose(ns) {
    const t = this.timing;
    if (this.inTransaction) {
      this.check(ns - this.last.sclFall >= t.tLOW, ns, 'SCL low shorter than tLOW');
      if (this.last.sda > this.last.sclFall) this.check(ns - this.last.sda >= t.tSU_DAT, ns, 'SDA set up too late before SCL rose (tSU;DAT)');
      if (this.last.sclRise > this.last.start) this.check(ns - this.last.sclRise >= 1e9 / this.ratedHz - 1e-6, ns, 'SCL faster than the part is rated for');
    }
    this.last.sclRise = ns;
    const sda = this.levels.sda;
    if (this.phase === 'address' || this.phase === 'write') {
      this.shift = ((this.shift << 1) | sda) & 0xff;
      this.bits++;
    } else if (this.phase === 'ackOut' || this.phase === 'read') {
      this.bits++;
    } else if (this.phase === 'ackIn') {
      this.masterAck = !sda;
    }
  }

  sclFell(ns) {
    const t = this.timing;
    if (this.inTransaction) {
      this.check(ns - this.last.sclRise >= t.tHIGH, ns, 'SCL high shorter than tHIGH');
      if (this.afterStart) this.check(ns - this.last.start >= t.tHD_STA, ns, 'SCL fell too soon after START (tHD;STA)');
    }
    this.afterStart = false;
    this.last.sclFall = ns;
    switch (this.phase) {
      case 'address':
        if (this.bits < 8) break;
        this.reading = !!(this.shift & 1);
        if (this.shift >> 1 === this.address) {
          const ack = this.addressed(this.reading, ns);
          this.current = { ns, startNs: this.last.start, read: this.reading, bytes: [], acked: ack };
          this.transactions.push(this.current);
          this.ackThen(ack, this.reading ? 'read' : 'write', ns);
        } else {
          this.phase = 'idle';
        }
        break;
      case 'write':
        if (this.bits < 8) break;
        this.current.bytes.push(this.shift);
        this.ackThen(this.received(this.shift, ns), 'write', ns);
        break;
      case 'ackOut':
        if (this.bits < 1) break;
        this.drive(false, ns);
        this.bits = 0;
        this.shift = 0;
        this.phase = this.afterAck;
        if (this.phase === 'read') this.load(ns);
        break;
      case 'read':
        if (this.bits < 8) {
          this.drive(!((this.outByte >> (7 - this.bits)) & 1), ns);
        } else {
          this.drive(false, ns);
          this.phase = 'ackIn';
        }
        break;
      case 'ackIn':
        if (this.masterAck) this.load(ns);
        else this.phase = 'idle';
        break;
    }
  }

  // The acknowledge clock follows: SDA low for an ACK; the state after it.
  ackThen(ack, next, ns) {
    if (!ack) {
      this.drive(false, ns);
      this.phase = 'idle';
      return;
    }
    this.drive(true, ns);
    this.phase = 'ackOut';
    this.afterAck = next;
    this.bits = 0;
  }

  load(ns) {
    this.outByte = this.next(ns) & 0xff;
    this.current.bytes.push(this.outByte);
    this.bits = 0;
    this.phase = 'read';
    this.drive(!(this.outByte & 0x80), ns);
  }

  sdaChanged(level, ns) {
    const t = this.timing;
    // SCL as the pad has it now: another device may change SDA while SCL's edge is still on its
    // way to this one's listener.
    if (!this.board.pads.levels[this.scl]) {
      this.last.sda = ns;
      return;
    }
    if (!level) {
      // START, or a repeated START within a transaction
      if (this.inTransaction) this.check(ns - this.last.sclRise >= t.tSU_STA, ns, 'repeated START set up too late (tSU;STA)');
      else this.check(ns - this.last.stop >= t.tBUF, ns, 'START too soon after STOP (tBUF)');
      this.inTransaction = true;
      this.afterStart = true;
      this.last.start = ns;
      this.phase = 'address';
      this.bits = 0;
      this.shift = 0;
      this.drive(false, ns);
      this.started(ns);
    } else {
      if (this.inTransaction) this.check(ns - this.last.sclRise >= t.tSU_STO, ns, 'STOP set up too late (tSU;STO)');
      this.inTransaction = false;
      this.last.stop = ns;
      this.phase = 'idle';
      this.drive(false, ns);
      this.stopped(ns);
    }
    this.last.sda = ns;
  }

  addressed() {
    return true;
  }
  received() {
    return true;
  }
  next() {
    return 0xff;
  }
  started() {}
  stopped() {}
}

// A serial EEPROM of the 24Cxx family: `size` bytes at 0x50 (A2..A0 low), a word address of
// `addressBytes` bytes (the high one first) after the device address. A write's word address
// sets the pointer, the bytes after it fill the page it points into (wrapping within the page),
// written on the STOP; for the write cycle (tWR) after that the part answers no address. Reads
// go on from the pointer across the whole memory, wrapping at its end.
export class SerialEeprom extends I2cTarget {
  constructor({ id = 'eeprom', address = 0x50, size, page, addressBytes, writeCycleNs, ...options }) {
    super({ address, ...options });
    Object.assign(this, { id, size, page, addressBytes, writeCycleNs });
    this.memory = new Uint8Array(size).fill(0xff);
    this.pointer = 0;
    this.busyUntilNs = -Infinity;
    this.writes = []; // { ns, address, bytes }: each page write, at its STOP
    this.pending = null;
  }

  addressed(read, ns) {
    if (ns < this.busyUntilNs) return false;
    if (!read) this.pending = { word: null, wordBytes: 0, bytes: new Map() };
    return true;
  }

  received(byte) {
    const p = this.pending;
    if (p.wordBytes < this.addressBytes) {
      // Address bits beyond the memory's size are don't-care.
      p.word = (((p.word ?? 0) << 8) | byte) & (this.size - 1);
      if (++p.wordBytes === this.addressBytes) this.pointer = p.word;
    } else {
      p.bytes.set(this.pointer, byte);
      this.pointer = (this.pointer & ~(this.page - 1)) | ((this.pointer + 1) & (this.page - 1));
    }
    return true;
  }

  next() {
    const value = this.memory[this.pointer];
    this.pointer = (this.pointer + 1) & (this.size - 1);
    return value;
  }

  // A START before the STOP abandons the data (a random read's dummy write keeps only the pointer).
  started() {
    this.pending = null;
  }

  stopped(ns) {
    const p = this.pending;
    this.pending = null;
    if (!p || !p.bytes.size) return;
    for (const [address, byte] of p.bytes) this.memory[address] = byte;
    this.writes.push({ ns, address: p.word, bytes: [...p.bytes.values()] });
    this.busyUntilNs = ns + this.writeCycleNs;
  }

  state() {
    const last = this.writes.at(-1);
    return {
      writes: this.writes.length,
      last_write: last ? { address: last.address, bytes: last.bytes } : null,
      busy: this.board.ns < this.busyUntilNs,
      memory: Buffer.from(this.memory).toString('hex'),
    };
  }

  line() {
    const last = this.writes.at(-1);
    const wrote = last ? `, last ${last.bytes.length} bytes at 0x${last.address.toString(16).padStart(3, '0')}` : '';
    return `0x${this.address.toString(16)}: ${this.writes.length} page writes${wrote}${this.board.ns < this.busyUntilNs ? ' (writing)' : ''}`;
  }
}

// A 24C02: 256 bytes, a one-byte word address, 8-byte pages, tWR 5 ms.
export const EEPROM_PAGE = 8;
export const EEPROM_WRITE_CYCLE_NS = 5e6;

export class Eeprom24c02 extends SerialEeprom {
  constructor({ writeCycleNs = EEPROM_WRITE_CYCLE_NS, ...options } = {}) {
    super({ size: 256, page: EEPROM_PAGE, addressBytes: 1, writeCycleNs, ...options });
  }
}

// A 24C32: 4096 bytes, a 12-bit word address sent as two bytes (high first, its top four bits
// don't care), 32-byte pages. tWR is 5 ms on the 24LC32A and the M24C32 (at VCC >= 1.7 V) and
// 10 ms on the AT24C32, so the write cycle is a setting.
export const EEPROM32_PAGE = 32;
export const EEPROM32_WRITE_CYCLE_NS = 5e6;

export class Eeprom24c32 extends SerialEeprom {
  constructor({ writeCycleNs = EEPROM32_WRITE_CYCLE_NS, ...options } = {}) {
    super({ size: 4096, page: EEPROM32_PAGE, addressBytes: 2, writeCycleNs, ...options });
  }
}

// A device that acknowledges its address and the first `accept` bytes written to it, then
// refuses the next.
export class RefusingTarget extends I2cTarget {
  constructor({ accept = 1, ...options }) {
    super(options);
    this.accept = accept;
  }
  addressed() {
    this.count = 0;
    return true;
  }
  received() {
    return this.count++ < this.accept;
  }
}

// The device address 1010 A2 A1 A0: 0x50..0x57.
const eepromSettings = (writeMs) => ({
  address: { default: 0x50, min: 0x50, max: 0x57, integer: true },
  write_cycle_ms: { default: writeMs, min: 1, max: 20 },
  rated_hz: { default: 400000, oneOf: [100000, 400000, 1000000] },
});
const eepromType = (type, Part, summary, writeMs) => ({
  type,
  summary,
  bus: 'i2c',
  pins: [],
  settings: eepromSettings(writeMs),
  shows: 'its page writes; its memory saves as JSON',
  create: ({ id, pins, settings }) => new Part({
    id, sda: pins.sda, scl: pins.scl, address: settings.address, writeCycleNs: settings.write_cycle_ms * 1e6, ratedHz: settings.rated_hz,
  }),
});

export const partTypes = [
  eepromType('24c02', Eeprom24c02, 'I2C EEPROM, 256 bytes, 8-byte pages (with the bus pull-ups)', EEPROM_WRITE_CYCLE_NS / 1e6),
  eepromType('24c32', Eeprom24c32, 'I2C EEPROM, 4 KB, two address bytes, 32-byte pages (with the bus pull-ups)', EEPROM32_WRITE_CYCLE_NS / 1e6),
];

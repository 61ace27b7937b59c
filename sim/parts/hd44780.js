// An HD44780 character LCD controller wired for the 4-bit interface (DB4..DB7; DB0..DB3 not
// connected, read as 1 by the internal pull-ups while the interface is still 8 bits wide), as a
// 16x2 module has it: what it latches on E's falling edge, the instructions and their execution
// times (an instruction sent while busy is lost, and noted), the busy flag and address read with
// RW = 1, the DDRAM with its 16-character window and display shift, the CGRAM, and the timing of
// the bus (HD44780U: bus timing characteristics, write and read operation) noted in `violations`.

// Bus timing (ns), by supply: VCC 4.5..5.5 V, and 2.7..4.5 V.
export const HD44780_TIMING_NS = {
  5: { tcycE: 500, PWEH: 230, tAS: 40, tAH: 10, tDSW: 80, tH: 10, powerOn: 15e6 },
  3.3: { tcycE: 1000, PWEH: 450, tAS: 60, tAH: 20, tDSW: 195, tH: 10, powerOn: 40e6 },
};

// Execution times at fosc = 270 kHz; the first two function sets of the initialisation by
// instruction need the waits of its flow chart (more than 4.1 ms, more than 100 us).
export const EXECUTION_NS = { clear: 1.52e6, home: 1.52e6, other: 37e3, firstFunctionSet: 4.1e6, secondFunctionSet: 100e3 };

const LINE_BASES = [0x00, 0x40];
const LINE_LENGTH = 40; // DDRAM characters a line in the 2-line mode
const COLUMNS = 16;

// Character generator ROM A00 as Unicode: ASCII from 0x20 but 0x5C (yen) and 0x7E, 0x7F
// (arrows); 0xA1..0xDF half-width katakana. Codes 0x00..0x0F are the CGRAM's eight characters
// (twice). Shown as `custom` for a CGRAM character, `?` for the rest of the ROM (0x10..0x1F,
// 0x80..0xA0 and 0xE0..0xFF, its symbols and Greek letters).
export function romA00(code, custom = '\u2592') {
  if (code < 0x10) return custom;
  if (code === 0x5c) return '\u00a5';
  if (code === 0x7e) return '\u2192';
  if (code === 0x7f) return '\u2190';
  if (code >= 0x20 && code < 0x7e) return String.fromCharCode(code);
  if (code === 0xa0) return ' ';
  if (code >= 0xa1 && code <= 0xdf) return String.fromCharCode(0xff61 + code - 0xa1);
  return '?';
}

export class Hd44780 {
  // pins: the lines' levels at power-on.
  constructor({ vcc = 5, startNs = 0, pins = { rs: 0, rw: 0, e: 0, db: 0xf } } = {}) {
    this.timing = HD44780_TIMING_NS[vcc];
    this.violations = []; // { ns, what }
    this.instructions = []; // { ns, rs, byte, lost }: each instruction or data write as latched
    this.ddram = new Uint8Array(128).fill(0x20);
    this.cgram = new Uint8Array(64);
    // The state the internal reset leaves: 8-bit interface, one line, display off, increment.
    Object.assign(this, {
      eightBit: true, twoLines: false, font5x10: false, displayOn: false, cursorOn: false, blinkOn: false,
      increment: true, shiftOnWrite: false, address: 0, toCgram: false, shift: 0,
    });
    this.busyUntilNs = startNs + this.timing.powerOn;
    this.poweredNs = startNs + this.timing.powerOn;
    this.functionSets8 = 0; // 8-bit function sets since power-on, for the initialisation's waits
    this.pins = { ...pins };
    this.last = { eRise: -Infinity, eFall: -Infinity, control: -Infinity, data: -Infinity };
    this.nibble = 0; // which half of a byte the next E pulse carries, in the 4-bit interface
    this.high = null; // a write's first nibble: { ns, value }
    this.readByte = 0; // what a read gives, taken at its first E rise
    this.output = null; // the nibble driven on DB7..DB4 while a read's E is high
  }

  check(ok, ns, what) {
    if (!ok) this.violations.push({ ns, what });
  }

  // The lines as they are from `ns` on: rs, rw, e (0/1), db (DB7..DB4 as a nibble). Lines that
  // change together with E (the expander sets all its pins at once) count as changed at E's edge:
  // with a rise, RS and RW were not set up (tAS); with a fall, the data was not held (tH).
  inputs({ rs, rw, e, db }, ns) {
    const t = this.timing;
    const was = this.pins;
    const controlChanged = rs !== was.rs || rw !== was.rw;
    const dataChanged = db !== was.db;
    const reading = rw || was.rw;
    if (e && !was.e) {
      this.check(ns - (controlChanged ? ns : this.last.control) >= t.tAS, ns, 'E rose too soon after RS or RW was set (tAS)');
      this.check(ns - this.last.eRise >= t.tcycE, ns, 'E cycle shorter than tcycE');
      this.last.eRise = ns;
      if (rw) this.output = this.read(rs, ns);
    } else if (!e && was.e && this.last.eRise === -Infinity) {
      // E high since power-on (the expander's pins come up high) lowered by the first byte: the
      // end of no bus cycle.
      this.output = null;
    } else if (!e && was.e) {
      this.check(ns - this.last.eRise >= t.PWEH, ns, 'E pulse shorter than PWEH');
      if (!was.rw) this.check(ns - this.last.data >= t.tDSW, ns, 'data set up too late before E fell (tDSW)');
      this.last.eFall = ns;
      this.output = null;
      this.fell(was.rs, was.rw, was.db, ns);
    } else if (e && controlChanged) {
      this.check(false, ns, 'RS or RW changed while E was high');
    }
    if (controlChanged) {
      this.check(ns - this.last.eFall >= t.tAH, ns, 'RS or RW changed too soon after E fell (tAH)');
      this.last.control = ns;
    }
    if (dataChanged) {
      if (!reading) this.check(ns - this.last.eFall >= t.tH, ns, 'data changed too soon after E fell (tH)');
      this.last.data = ns;
    }
    this.pins = { rs, rw, e, db };
  }

  // DB7..DB4 as the controller drives them now (a read's E high), or null.
  driven() {
    return this.output;
  }

  busy(ns) {
    return ns < this.busyUntilNs;
  }

  // A read (RW = 1) as E rises: the busy flag and address counter (RS 0) or the RAM at the
  // address (RS 1), taken at a byte's first pulse; the high nibble first in the 4-bit interface.
  read(rs, ns) {
    if (this.eightBit || this.nibble === 0) {
      if (rs) this.readByte = this.toCgram ? this.cgram[this.address & 0x3f] : this.ddram[this.address];
      else this.readByte = (this.busy(ns) ? 0x80 : 0) | (this.address & 0x7f);
    }
    return !this.eightBit && this.nibble === 1 ? this.readByte & 0xf : this.readByte >> 4;
  }

  // E fell: a write latches a nibble (or, in the 8-bit interface, a byte with DB0..DB3 high); a
  // data read's last pulse moves the address on.
  fell(rs, rw, db, ns) {
    const four = !this.eightBit;
    const whole = !four || this.nibble === 1;
    if (rw) {
      if (whole && rs) this.step();
    } else if (!four) {
      this.execute(rs, (db << 4) | 0xf, ns, ns);
    } else if (this.nibble === 0) {
      this.high = { ns, value: db };
    } else {
      this.execute(rs, (this.high.value << 4) | db, this.high.ns, ns);
    }
    if (four) this.nibble ^= 1;
    if (this.eightBit) this.nibble = 0;
  }

  execute(rs, byte, firstNs, ns) {
    if (firstNs < this.poweredNs) {
      this.instructions.push({ ns, rs, byte, lost: true });
      this.check(false, firstNs, `instruction 0x${byte.toString(16)} before the power-on wait (${this.timing.powerOn / 1e6} ms)`);
      return;
    }
    if (this.busy(firstNs)) {
      this.instructions.push({ ns, rs, byte, lost: true });
      this.check(false, firstNs, `${rs ? 'data' : 'instruction'} 0x${byte.toString(16).padStart(2, '0')} sent while busy (${((this.busyUntilNs - firstNs) / 1e3).toFixed(1)} us left)`);
      return;
    }
    this.instructions.push({ ns, rs, byte, lost: false });
    this.busyUntilNs = ns + (rs ? this.writeData(byte) : this.instruction(byte));
  }

  // An instruction; returns its execution time.
  instruction(b) {
    if (b & 0x80) {
      this.address = b & 0x7f;
      this.toCgram = false;
    } else if (b & 0x40) {
      this.address = b & 0x3f;
      this.toCgram = true;
    } else if (b & 0x20) {
      const eightBit = !!(b & 0x10);
      if (this.eightBit && eightBit) {
        this.functionSets8++;
        if (this.functionSets8 === 1) return this.functionSet(b, EXECUTION_NS.firstFunctionSet);
        if (this.functionSets8 === 2) return this.functionSet(b, EXECUTION_NS.secondFunctionSet);
      }
      return this.functionSet(b, EXECUTION_NS.other);
    } else if (b & 0x10) {
      const right = !!(b & 0x04);
      if (b & 0x08) this.shiftDisplay(right);
      else {
        this.toCgram = false;
        this.move(right);
      }
    } else if (b & 0x08) {
      this.displayOn = !!(b & 4);
      this.cursorOn = !!(b & 2);
      this.blinkOn = !!(b & 1);
    } else if (b & 0x04) {
      this.increment = !!(b & 2);
      this.shiftOnWrite = !!(b & 1);
    } else if (b & 0x02) {
      this.address = 0;
      this.toCgram = false;
      this.shift = 0;
      return EXECUTION_NS.home;
    } else if (b & 0x01) {
      this.ddram.fill(0x20);
      this.address = 0;
      this.toCgram = false;
      this.shift = 0;
      this.increment = true;
      return EXECUTION_NS.clear;
    }
    return EXECUTION_NS.other;
  }

  functionSet(b, ns) {
    this.eightBit = !!(b & 0x10);
    this.twoLines = !!(b & 0x08);
    this.font5x10 = !!(b & 0x04);
    return ns;
  }

  writeData(byte) {
    if (this.toCgram) {
      this.cgram[this.address & 0x3f] = byte;
    } else {
      this.ddram[this.address] = byte;
      if (this.shiftOnWrite) this.shiftDisplay(!this.increment);
    }
    this.step();
    return EXECUTION_NS.other;
  }

  step() {
    if (this.toCgram) this.address = (this.address + (this.increment ? 1 : 63)) & 0x3f;
    else this.move(this.increment);
  }

  // The address counter one DDRAM place on (or back), across the lines' ends.
  move(forward) {
    const a = this.address;
    if (this.twoLines) {
      if (forward) this.address = a === 0x27 ? 0x40 : a === 0x67 ? 0x00 : (a + 1) & 0x7f;
      else this.address = a === 0x40 ? 0x27 : a === 0x00 ? 0x67 : (a - 1) & 0x7f;
    } else {
      this.address = forward ? (a >= 0x4f ? 0 : a + 1) : a === 0 ? 0x4f : a - 1;
    }
  }

  // The display shifted left (the characters move left) or right.
  shiftDisplay(right) {
    const length = this.twoLines ? LINE_LENGTH : 2 * LINE_LENGTH;
    this.shift = (this.shift + (right ? length - 1 : 1)) % length;
  }

  // The codes shown on each of the two lines (null for a line not driven).
  visibleCodes() {
    if (!this.displayOn) return [null, null];
    const length = this.twoLines ? LINE_LENGTH : 2 * LINE_LENGTH;
    const line = (base) => Array.from({ length: COLUMNS }, (_, k) => this.ddram[base + ((k + this.shift) % length)]);
    return this.twoLines ? LINE_BASES.map(line) : [line(0), null];
  }

  text(custom) {
    return this.visibleCodes().map((codes) => (codes ? codes.map((c) => romA00(c, custom)).join('') : ' '.repeat(COLUMNS)));
  }

  // Where the cursor is: the address's line, and its column in the window (null when outside it).
  cursor() {
    const line = this.twoLines && this.address >= 0x40 ? 1 : 0;
    const length = this.twoLines ? LINE_LENGTH : 2 * LINE_LENGTH;
    const place = this.address - LINE_BASES[line];
    const column = (place - this.shift + length) % length;
    return { address: this.address, line, column: column < COLUMNS ? column : null };
  }
}

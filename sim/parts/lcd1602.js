// A 16x2 character LCD (HD44780) behind the usual PCF8574 I2C backpack: P0 RS, P1 RW, P2 E,
// P3 the backlight (on while high), P4..P7 D4..D7, so the controller runs its 4-bit interface.
// The expander's pins follow each byte written; a read returns them, D4..D7 pulled down where
// the controller drives a 0 during a read.
import { Pcf8574, PCF8574_ADDRESSES, PCF8574A_ADDRESSES } from './pcf8574.js';
import { Hd44780 } from './hd44780.js';

const RS = 0x01;
const RW = 0x02;
const E = 0x04;
const BACKLIGHT = 0x08;

export class Lcd1602 {
  constructor({ id = 'lcd', address = 0x27, vcc = 3.3, custom = '\u2592', ...options } = {}) {
    Object.assign(this, { id, address, custom });
    // The expander's pins come up high (its power-on latch): E and RW high until the first byte.
    this.controller = new Hd44780({ vcc, pins: { rs: 1, rw: 1, e: 1, db: 0xf } });
    this.expander = new Pcf8574({
      address, ...options,
      onPort: (latch, ns) => this.port(latch, ns),
      pulledLow: () => {
        const d = this.controller.driven();
        return d === null ? 0 : (~d & 0xf) << 4;
      },
    });
    this.latch = this.expander.latch;
  }

  attach(board) {
    this.expander.attach(board);
  }

  // The controller's and the expander's notes together, in time order.
  get violations() {
    return [...this.expander.violations, ...this.controller.violations].sort((a, b) => a.ns - b.ns);
  }

  port(latch, ns) {
    this.latch = latch;
    // A read with D4..D7 latched low: the controller drives against the expander's strong low.
    if (latch & RW && latch & E && (latch & 0xf0) !== 0xf0) {
      this.controller.check(false, ns, 'a read with D4..D7 not latched high (the PCF8574 drives them low against the LCD)');
    }
    this.controller.inputs({ rs: latch & RS ? 1 : 0, rw: latch & RW ? 1 : 0, e: latch & E ? 1 : 0, db: latch >> 4 }, ns);
  }

  text() {
    return this.controller.text(this.custom);
  }

  state() {
    const c = this.controller;
    return {
      backlight: !!(this.latch & BACKLIGHT), displayOn: c.displayOn, cursor: c.cursor(), cursorShown: c.cursorOn, blink: c.blinkOn,
      interfaceBits: c.eightBit ? 8 : 4, lines: c.twoLines ? 2 : 1, shift: c.shift, text: this.text(),
    };
  }

  line() {
    const [a, b] = this.text();
    return `|${a}| |${b}|${this.latch & BACKLIGHT ? '' : ' (backlight off)'}`;
  }
}

const ADDRESSES = [...PCF8574_ADDRESSES, ...PCF8574A_ADDRESSES];

export const partTypes = [{
  type: 'lcd1602',
  summary: '16x2 character LCD (HD44780) on a PCF8574 I2C backpack',
  bus: 'i2c',
  pins: [],
  settings: {
    address: { default: 0x27, check: (v) => (ADDRESSES.includes(v) ? null : 'a PCF8574 answers at 0x20..0x27, a PCF8574A at 0x38..0x3F') },
    vcc: { default: 3.3, oneOf: [3.3, 5] },
  },
  create({ id, pins, settings }) {
    return new Lcd1602({ id, ...pins, ...settings });
  },
}];

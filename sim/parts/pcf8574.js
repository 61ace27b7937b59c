// A PCF8574 (or PCF8574A) I/O expander on the I2C bus: eight quasi-bidirectional pins. Each byte
// written sets the port latch (a 1 is a weak pull-up, a 0 a strong low); a read returns the pins
// as they are, a pin latched 1 low where something outside pulls it down. Rated for 100 kHz
// (standard mode); the bus logic and its timing checks are I2cTarget's.
import { I2cTarget } from './i2c-devices.js';

export const PCF8574_ADDRESSES = [0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27];
export const PCF8574A_ADDRESSES = [0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f];

export class Pcf8574 extends I2cTarget {
  // onPort(latch, ns): each new latch value; pulledLow(ns): the pins something outside holds low
  // (a mask), asked when a read takes the port.
  constructor({ address = 0x27, onPort = () => {}, pulledLow = () => 0, ...options } = {}) {
    super({ address, ratedHz: 100000, ...options });
    this.onPort = onPort;
    this.pulledLow = pulledLow;
    this.latch = 0xff; // power-on: all pins high (weak pull-ups)
  }

  // The outputs change at each byte's acknowledge (the 4 us of tv(Q) are not modelled).
  received(byte, ns) {
    this.latch = byte;
    this.onPort(byte, ns);
    return true;
  }

  pins(ns) {
    return this.latch & ~this.pulledLow(ns) & 0xff;
  }

  next(ns) {
    return this.pins(ns);
  }
}

// IO_BANK0's interrupts, from the pads' input levels (rp2040js latches an edge on every input
// write, change or not, and ignores level events): per pin LEVEL_LOW, LEVEL_HIGH (the level as
// it is), EDGE_LOW, EDGE_HIGH (latched on a change, cleared by writing 1 to INTRn); PROC0_INTSn =
// (INTRn & PROC0_INTEn) | PROC0_INTFn drives IO_IRQ_BANK0, through each pin's IRQOVER.
import { BANK0_PINS } from './pads.js';

const IO_BANK0 = 0x40014;
const IO_IRQ_BANK0 = 13;
const INTR0 = 0xf0;
const INTS_END = 0x190; // past DORMANT_WAKE_INTS3
const GPIO_STATUS_IRQFROMPAD = 1 << 24;
const GPIO_STATUS_IRQTOPROC = 1 << 26;
const LEVEL_LOW = 1;
const LEVEL_HIGH = 2;
const EDGE_LOW = 4;
const EDGE_HIGH = 8;
const PINS_PER_REG = 8;
// INTEn, INTFn and INTSn for proc0, proc1 and dormant wake, 0x30 apart.
const TARGETS = [0x100, 0x130, 0x160];

// IRQOVER [29:28]: normal, invert, low, high.
const override = (value, over) => (over === 0 ? value : over === 1 ? !value : over === 3);

export class IoInterrupts {
  constructor(board, pads) {
    this.board = board;
    this.mcu = board.mcu;
    this.pads = pads;
    this.edges = new Array(BANK0_PINS).fill(0);
    this.enable = TARGETS.map(() => new Array(BANK0_PINS).fill(0));
    this.force = TARGETS.map(() => new Array(BANK0_PINS).fill(0));
    this.refreshCandidates();
    pads.inputListeners.push((pin, level) => {
      this.edges[pin] |= level ? EDGE_HIGH : EDGE_LOW;
      this.updateLine();
    });

    const io = this.mcu.peripherals[IO_BANK0];
    const read = io.readUint32.bind(io);
    const write = io.writeUint32.bind(io);
    io.readUint32 = (offset) => {
      if (offset >= INTR0 && offset < INTS_END) return this.read(offset);
      let value = read(offset);
      if (offset < INTR0 && !(offset & 4)) {
        // GPIOx_STATUS: the interrupt bits from this model, not rp2040js's.
        const pin = offset >> 3;
        value &= ~(GPIO_STATUS_IRQFROMPAD | GPIO_STATUS_IRQTOPROC);
        if (this.pinRaised(pin, 0)) value |= GPIO_STATUS_IRQFROMPAD;
        if (this.pinToProc(pin)) value |= GPIO_STATUS_IRQTOPROC;
      }
      return value >>> 0;
    };
    io.writeUint32 = (offset, value) => {
      if (offset >= INTR0 && offset < INTS_END) this.write(offset, value >>> 0, io.rawWriteValue >>> 0);
      else write(offset, value);
      if (offset < INTR0) {
        // IRQOVER may have changed
        this.refreshCandidates();
        this.updateLine();
      }
    };
    // rp2040js's own reckoning of the interrupt line is replaced by this one.
    this.mcu.updateIOInterrupt = () => this.updateLine();
  }

  events(pin) {
    const level = this.pads.inputOf(pin);
    return this.edges[pin] | (level ? LEVEL_HIGH : LEVEL_LOW);
  }
  status(target, pin) {
    return (this.events(pin) & this.enable[target][pin]) | this.force[target][pin];
  }
  pinRaised(pin, target) {
    return this.status(target, pin) !== 0;
  }
  pinToProc(pin) {
    return override(this.pinRaised(pin, 0), (this.mcu.gpio[pin].ctrl >> 28) & 3);
  }

  // Four bits for each of the register's eight pins, from `bits(pin)`.
  gather(reg, bits) {
    let value = 0;
    for (let i = 0; i < PINS_PER_REG; i++) {
      const pin = reg * PINS_PER_REG + i;
      if (pin < BANK0_PINS) value |= bits(pin) << (4 * i);
    }
    return value >>> 0;
  }
  scatter(reg, value, set) {
    for (let i = 0; i < PINS_PER_REG; i++) {
      const pin = reg * PINS_PER_REG + i;
      if (pin < BANK0_PINS) set(pin, (value >>> (4 * i)) & 0xf);
    }
  }

  read(offset) {
    const reg = (offset & 0xf) >> 2;
    if (offset < TARGETS[0]) return this.gather(reg, (pin) => this.events(pin));
    const target = Math.floor((offset - TARGETS[0]) / 0x30);
    const kind = (offset - TARGETS[target]) >> 4; // 0 INTE, 1 INTF, 2 INTS
    if (kind === 0) return this.gather(reg, (pin) => this.enable[target][pin]);
    if (kind === 1) return this.gather(reg, (pin) => this.force[target][pin]);
    return this.gather(reg, (pin) => this.status(target, pin));
  }

  write(offset, value, raw) {
    const reg = (offset & 0xf) >> 2;
    if (offset < TARGETS[0]) {
      // INTRn: the EDGE bits clear on a 1 (the bits written, whatever the alias); LEVEL bits are read-only.
      this.scatter(reg, raw, (pin, bits) => { this.edges[pin] &= ~(bits & (EDGE_LOW | EDGE_HIGH)); });
    } else {
      const target = Math.floor((offset - TARGETS[0]) / 0x30);
      const kind = (offset - TARGETS[target]) >> 4;
      if (kind === 0) this.scatter(reg, value, (pin, bits) => { this.enable[target][pin] = bits; });
      if (kind === 1) this.scatter(reg, value, (pin, bits) => { this.force[target][pin] = bits; });
      this.refreshCandidates();
    }
    this.updateLine();
  }

  // The pins that can raise proc0's line: enabled or forced, or with IRQOVER inverting or
  // forcing it high. The line is worked out from these alone at each input change (a bus's pins
  // change hundreds of thousands of times a second).
  refreshCandidates() {
    this.candidates = [];
    for (let pin = 0; pin < BANK0_PINS; pin++) {
      const over = (this.mcu.gpio[pin].ctrl >> 28) & 3;
      if (over === 1 || over === 3 || (over === 0 && (this.enable[0][pin] || this.force[0][pin]))) this.candidates.push(pin);
    }
  }

  updateLine() {
    let raised = false;
    for (const pin of this.candidates) {
      if (this.pinToProc(pin)) {
        raised = true;
        break;
      }
    }
    this.mcu.setInterrupt(IO_IRQ_BANK0, raised);
  }
}

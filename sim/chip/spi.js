// The two SPI blocks (ARM PrimeCell PL022, SPI0 and SPI1) as bus masters at the pins, in
// simulated time (rp2040js passes whole frames through callbacks, at once, with nothing on the
// pins). A frame's clock runs at clk_peri / (CPSDVSR x (1 + SCR)), its idle level SPO; with
// SPH 0 the first bit is on TX half a period before the first edge, which samples RX, and TX
// changes on the edges between; with SPH 1 TX changes on the first edge of each bit and RX is
// sampled on the second. Frames of DSS + 1 bits leave the 8-deep transmit FIFO one after the
// other while it holds data, their answers go into the 8-deep receive FIFO (a frame that finds
// it full is lost and raises RORRIS). The pins are driven through the GPIO function 1 (spiN_sclk,
// spiN_tx, spiN_ss_n = SSPFSSOUT; spiN_rx is read from its pad). Settings this model does not
// reproduce stop the run with their name, as `unsupported`.
// Two things the documents leave open are board options, each reading modelled:
//   fssPulse: how long SSPFSSOUT is pulsed high between back-to-back frames with SPH 0, 'half'
//     (half an SSPCLKOUT period, the default) or 'one' (a whole period);
//   sckWhileDisabled: SCK with SSPCR1.SSE clear, 'follows-spo' (it rests at SPO whenever no frame
//     runs, the default) or 'low' (it stays at its reset level, low, until SSE is set).
import { aliasedValue } from './atomic-alias.js';
import { FUNCSEL_SPI } from './peripheral-pins.js';
import { BANK0_PINS } from './pads.js';

const BLOCKS = [
  { base: 0x4003c, irq: 18, name: 'SPI0' },
  { base: 0x40040, irq: 19, name: 'SPI1' },
];
const RESETS_SPI0 = 1 << 16;

const SSPCR0 = 0x000;
const SSPCR1 = 0x004;
const SSPDR = 0x008;
const SSPSR = 0x00c;
const SSPCPSR = 0x010;
const SSPIMSC = 0x014;
const SSPRIS = 0x018;
const SSPMIS = 0x01c;
const SSPICR = 0x020;
const SSPDMACR = 0x024;
// SSPPERIPHID0..3, SSPPCELLID0..3 (read-only, their reset values)
const IDS = { 0xfe0: 0x22, 0xfe4: 0x10, 0xfe8: 0x34, 0xfec: 0x00, 0xff0: 0x0d, 0xff4: 0xf0, 0xff8: 0x05, 0xffc: 0xb1 };

const CR0_SPH = 1 << 7;
const CR0_SPO = 1 << 6;
const CR1_SOD = 1 << 3;
const CR1_MS = 1 << 2;
const CR1_SSE = 1 << 1;
const CR1_LBM = 1 << 0;
const SR_BSY = 1 << 4;
const SR_RFF = 1 << 3;
const SR_RNE = 1 << 2;
const SR_TNF = 1 << 1;
const SR_TFE = 1 << 0;
const TXIM = 1 << 3;
const RXIM = 1 << 2;
const RTIM = 1 << 1;
const RORIM = 1 << 0;
const FIFO_DEPTH = 8;

// GPIO n's role under function 1: spiN_rx, spiN_ss_n, spiN_sclk, spiN_tx by n mod 4; SPI1 on
// GPIO 8..15 and 24..29, SPI0 on the rest (IO_BANK0 GPIOx_CTRL FUNCSEL).
const ROLES = ['rx', 'ss', 'sck', 'tx'];
export const spiPinRole = (pin) => ({ block: (pin >= 8 && pin < 16) || pin >= 24 ? 1 : 0, role: ROLES[pin % 4] });

class SpiBlock {
  constructor(model, index) {
    this.model = model;
    this.gapHalves = model.fssPulse === 'one' ? 2 : 1; // SSPFSSOUT's pulse between SPH 0 frames
    this.index = index;
    this.name = BLOCKS[index].name;
    this.irq = BLOCKS[index].irq;
    this.frames = []; // { startNs, endNs, bits, sent, received, cpol, cpha, halfNs }: every frame, for tests
    this.held = true; // in reset, as the boot ROM leaves it (sim/resets.js)
    this.reset();
  }

  reset() {
    this.cr0 = 0;
    this.cr1 = 0;
    this.cpsr = 0;
    this.imsc = 0;
    this.ror = false;
    this.dmacr = 0;
    this.tx = []; // words waiting in the transmit FIFO
    this.rx = []; // words received
    this.frame = null; // the frame on the pins
    this.freeNs = 0; // no frame starts before the last one has ended
    this.sck = 0;
    this.txd = 0;
    this.fss = 1;
  }

  get enabled() {
    return !!(this.cr1 & CR1_SSE);
  }
  get busy() {
    return !!this.frame || this.tx.length > 0;
  }
  get bits() {
    return (this.cr0 & 0xf) + 1;
  }

  status() {
    return (this.busy ? SR_BSY : 0) | (this.rx.length === FIFO_DEPTH ? SR_RFF : 0) | (this.rx.length ? SR_RNE : 0) |
      (this.tx.length < FIFO_DEPTH ? SR_TNF : 0) | (this.tx.length === 0 ? SR_TFE : 0);
  }
  // TXRIS: the transmit FIFO half empty or less; RXRIS: the receive FIFO half full or more.
  raw() {
    return (this.tx.length <= FIFO_DEPTH / 2 ? TXIM : 0) | (this.rx.length >= FIFO_DEPTH / 2 ? RXIM : 0) | (this.ror ? RORIM : 0);
  }
  // The interrupt line, and the DMA's DREQs (with SSPDMACR TXDMAE, RXDMAE), at time ns.
  updateLine(ns = this.model.board.ns) {
    this.model.mcu.setInterrupt(this.irq, !!(this.raw() & this.imsc));
    this.model.board.dma?.dreqsChanged(ns);
  }

  read(offset) {
    switch (offset) {
      case SSPCR0: return this.cr0;
      case SSPCR1: return this.cr1;
      case SSPDR: {
        const word = this.rx.length ? this.rx.shift() : 0;
        this.updateLine();
        return word;
      }
      case SSPSR: return this.status();
      case SSPCPSR: return this.cpsr;
      case SSPIMSC: return this.imsc;
      case SSPRIS: return this.raw();
      case SSPMIS: return this.raw() & this.imsc;
      case SSPDMACR: return this.dmacr;
    }
    return IDS[offset] ?? 0;
  }

  write(offset, value) {
    const m = this.model;
    switch (offset) {
      case SSPCR0: {
        const frf = (value >> 4) & 3;
        if (frf) m.unsupported(this, frf === 1 ? 'the TI synchronous serial frame format (SSPCR0.FRF 1)' : frf === 2 ? 'the National Microwire frame format (SSPCR0.FRF 2)' : 'SSPCR0.FRF 3 (reserved)');
        if ((value & 0xf) < 3) m.unsupported(this, `SSPCR0.DSS ${value & 0xf} (reserved: frames are 4..16 bits)`);
        if (this.frame && (value & 0xffff) !== this.cr0) m.unsupported(this, 'SSPCR0 changed while a frame is on the pins (SSPSR.BSY)');
        this.cr0 = value & 0xffff;
        this.rest();
        break;
      }
      case SSPCR1:
        if (value & CR1_MS) m.unsupported(this, 'slave mode (SSPCR1.MS)');
        if (value & CR1_SOD) m.unsupported(this, 'slave-mode output disable (SSPCR1.SOD)');
        if (this.enabled && !(value & CR1_SSE) && this.busy) m.unsupported(this, 'SSPCR1.SSE cleared while frames are still to be sent (SSPSR.BSY)');
        this.cr1 = value & 0xf;
        this.rest();
        this.startIfReady(m.board.ns);
        break;
      case SSPDR:
        if (this.tx.length < FIFO_DEPTH) this.tx.push(value & 0xffff);
        this.startIfReady(m.board.ns);
        break;
      case SSPCPSR:
        this.cpsr = value & 0xfe; // the least significant bit reads 0
        break;
      case SSPIMSC:
        if (value & RTIM) m.unsupported(this, 'the receive time-out interrupt (SSPIMSC.RTIM)');
        this.imsc = value & 0xf;
        break;
      case SSPICR:
        if (value & RORIM) this.ror = false;
        break;
      case SSPDMACR:
        this.dmacr = value & 3; // RXDMAE [0], TXDMAE [1]: the DREQs (dma.js)
        break;
    }
    this.updateLine();
  }

  // SCK between frames: at SPO, or with SSE clear low if the board reads the block so.
  rest() {
    if (this.frame) return;
    const m = this.model;
    this.sck = (this.enabled || m.sckWhileDisabled === 'follows-spo') && this.cr0 & CR0_SPO ? 1 : 0;
    m.drivePins(this, m.board.ns);
  }

  startIfReady(ns) {
    if (this.frame || !this.enabled || !this.tx.length) return;
    this.start(Math.max(ns, this.freeNs), 0);
  }

  // A frame of the word at the transmit FIFO's head, from `t0` (SSPFSSOUT falling) on, its first
  // step `k`; the format as it is now.
  start(t0, k) {
    const m = this.model;
    const clk = m.mcu.clocks.periFreq;
    if (!clk) return; // clk_peri stopped: nothing shifts
    if (this.cpsr < 2) {
      m.unsupported(this, `a frame with SSPCPSR.CPSDVSR ${this.cpsr} (it must be an even 2..254)`);
      return;
    }
    const scr = (this.cr0 >> 8) & 0xff;
    const halfNs = ((this.cpsr * (1 + scr)) / 2) * (1e9 / clk);
    this.frame = {
      t0, k, halfNs, bits: this.bits, word: this.tx.shift(), received: 0, sampled: 0,
      cpol: this.cr0 & CR0_SPO ? 1 : 0, cpha: this.cr0 & CR0_SPH ? 1 : 0, loop: !!(this.cr1 & CR1_LBM),
    };
    this.frames.push({ startNs: t0, endNs: null, bits: this.frame.bits, sent: this.frame.word, received: null, cpol: this.frame.cpol, cpha: this.frame.cpha, halfNs });
    this.updateLine(t0);
  }

  nextNs() {
    return this.frame ? this.frame.t0 + this.frame.k * this.frame.halfNs : Infinity;
  }

  // One step of the frame, at its time: every half period one of these, numbered k from the
  // frame's start (SSPFSSOUT low at k 0). With n bits, SPH 0: the first bit on TX at 1, the
  // sampling edges at 2, 4, .. 2n, TX changing on the edges back to SPO between them, SSPFSSOUT
  // high again at 2n + 2 (one period after the last bit was sampled), pulsed high before a next
  // frame for half a period or a whole one (`fssPulse`). SPH 1: TX changing on the edges at 1,
  // 3, .. 2n - 1, sampling on those at 2, .. 2n; a next frame follows at once, its first edge at
  // 2n + 1; after the last, SSPFSSOUT high at 2n + 2.
  step() {
    const f = this.frame;
    const m = this.model;
    const ns = f.t0 + f.k * f.halfNs;
    const n = f.bits;
    const k = f.k;
    const bit = (i) => (f.word >> (n - 1 - i)) & 1; // the i-th bit sent, most significant first
    const sample = () => {
      m.catchUp(ns); // what a part on the board drives into RX up to now
      const level = f.loop ? this.txd : m.rxLevel(this);
      f.received = ((f.received << 1) | level) & 0xffff;
      if (++f.sampled === n) this.receive(f, ns);
    };
    if (k === 0) {
      this.fss = 0;
    } else if (!f.cpha) {
      if (k === 1) this.txd = bit(0);
      else if (k <= 2 * n + 1 && k % 2 === 0) {
        this.sck = 1 - f.cpol;
        m.drivePins(this, ns);
        sample();
      } else if (k <= 2 * n + 1) {
        this.sck = f.cpol;
        m.drivePins(this, ns); // the clock edge first: a part sampling on it sees the old bit
        const i = (k - 1) / 2; // bits sent so far
        if (i < n) this.txd = bit(i);
      }
    } else if (k <= 2 * n) {
      if (k % 2 === 1) {
        this.sck = 1 - f.cpol;
        m.drivePins(this, ns); // as above
        this.txd = bit((k - 1) / 2);
      } else {
        this.sck = f.cpol;
        m.drivePins(this, ns);
        sample();
        if (k === 2 * n && this.tx.length && this.enabled) {
          // Back to back: SSPFSSOUT stays low and the clock runs on.
          this.end(ns);
          this.start(ns, 1);
          return;
        }
      }
    }
    if (k === 2 * n + 2) {
      this.fss = 1;
      this.end(ns);
      if (this.tx.length && this.enabled) this.start(ns + this.gapHalves * f.halfNs, 0);
      else this.txd = 0; // SSPTXD is held low while idle
    } else {
      f.k++;
    }
    m.drivePins(this, ns);
  }

  // The frame's last bit is in: its word goes into the receive FIFO, or is lost if that is full.
  receive(f, ns) {
    this.frames[this.frames.length - 1].received = f.received;
    if (this.rx.length < FIFO_DEPTH) this.rx.push(f.received);
    else this.ror = true;
    this.updateLine(ns);
  }

  end(ns) {
    this.frames[this.frames.length - 1].endNs = ns;
    this.frame = null;
    this.freeNs = ns;
    this.updateLine(ns);
  }
}

const READINGS = { fssPulse: ['half', 'one'], sckWhileDisabled: ['follows-spo', 'low'] };

export class TimedSpi {
  constructor(board, { fssPulse = 'half', sckWhileDisabled = 'follows-spo' } = {}) {
    for (const [name, value] of Object.entries({ fssPulse, sckWhileDisabled })) {
      if (!READINGS[name].includes(value)) throw new Error(`SPI ${name} is ${READINGS[name].map((r) => `'${r}'`).join(' or ')}, not '${value}'`);
    }
    this.fssPulse = fssPulse;
    this.sckWhileDisabled = sckWhileDisabled;
    this.board = board;
    this.mcu = board.mcu;
    this.unmodelled = []; // { ns, block, what }: settings this model does not reproduce, as written
    this.blocks = BLOCKS.map((b, i) => new SpiBlock(this, i));
    // Sampled at the clock edges only: a change between them needs no event.
    this.rx = board.peripheralPins.input(FUNCSEL_SPI, (pin) => (spiPinRole(pin).role === 'rx' ? spiPinRole(pin).block : null), () => {});
    for (const [i, b] of BLOCKS.entries()) this.mcu.peripherals[b.base] = this.peripheral(this.blocks[i]);
    board.peripheralPins.register(FUNCSEL_SPI, {
      outputEnable: (pin) => {
        const { block, role } = spiPinRole(pin);
        return role !== 'rx' && !(this.blocks[block].cr1 & CR1_MS);
      },
      outputValue: (pin) => {
        const { block, role } = spiPinRole(pin);
        const b = this.blocks[block];
        return role === 'sck' ? b.sck : role === 'tx' ? b.txd : role === 'ss' ? b.fss : 0;
      },
    });
    // RESETS.RESET's SPI bits (sim/resets.js): held from power-on until the firmware lets go; a
    // held block is at its reset state.
    this.blocks.forEach((b) => board.resets.follow(RESETS_SPI0 << b.index, (held) => {
      this.sync();
      b.held = held;
      if (held) {
        b.reset();
        b.updateLine();
        this.drivePins(b, board.ns);
      }
      board.reschedule();
    }));
    board.addTimedDevice(this);
  }

  // The register block rp2040js's memory map calls: offsets of the 4 KB page, with the
  // atomic SET/CLR/XOR aliases applied to the register's value.
  peripheral(block) {
    const model = this;
    // Held in reset, a block reads 0 and takes no writes (sim/resets.js).
    const held = (offset, write) => block.held && (model.board.resets.heldAccess(block.name, offset & 0xfff, write), true);
    return {
      readUint32: (offset) => model.access(() => (held(offset, false) ? 0 : block.read(offset & 0xfff))),
      writeUint32: (offset, value) => model.access(() => held(offset, true) || block.write(offset & 0xfff, value >>> 0)),
      writeUint32Atomic(offset, value, atomicType) {
        model.access(() => {
          if (held(offset, true)) return;
          const cur = atomicType && offset !== SSPDR ? block.read(offset) : 0;
          block.write(offset, aliasedValue(cur, value, atomicType));
        });
      },
    };
  }

  nextEventNs() {
    let next = Infinity;
    for (const b of this.blocks) next = Math.min(next, b.nextNs());
    return next;
  }

  advanceTo(ns) {
    if (this.advancing) return; // a DMA transfer reaching a block in the middle of its step
    this.advancing = true;
    try {
      for (;;) {
        let due = null;
        for (const b of this.blocks) if (b.nextNs() <= ns && (!due || b.nextNs() < due.nextNs())) due = b;
        if (!due) return;
        // DMA transfers landing before this step come first (a word for the transmit FIFO).
        if (this.board.dma?.advanceBefore(due.nextNs())) continue;
        due.step();
      }
    } finally {
      this.advancing = false;
    }
  }

  sync() {
    this.advanceTo(this.board.ns);
  }

  access(fn) {
    this.sync();
    const result = fn();
    this.board.reschedule();
    return result;
  }

  // Lets every other timed device on the board act up to `ns` (a part's output changing a few
  // nanoseconds after a clock edge), so that a sample at `ns` sees the pads as they are then.
  catchUp(ns) {
    for (const d of this.board.timedDevices) if (d !== this && d.nextEventNs() <= ns) d.advanceTo(ns);
  }

  // The block's RX input: the OR of the pins given to its spiN_rx, 0 with none (2.19.2).
  rxLevel(block) {
    return this.rx.level(block.index);
  }

  drivePins(block, ns) {
    for (let pin = 0; pin < BANK0_PINS; pin++) {
      const r = spiPinRole(pin);
      if (r.block === block.index && r.role !== 'rx' && this.mcu.gpio[pin].functionSelect === FUNCSEL_SPI) this.board.peripheralPins.changed(pin, ns);
    }
  }

  unsupported(block, what) {
    this.unmodelled.push({ ns: this.board.ns, block: block.name, what });
    this.board.halt(`${block.name}: ${what} is not modelled by the virtual board`);
  }
}

export function attachTimedSpi(board, readings) {
  return new TimedSpi(board, readings);
}

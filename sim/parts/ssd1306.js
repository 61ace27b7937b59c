// An SSD1306 OLED controller on the I2C bus, as on the common 128x64 and 128x32 modules (internal
// VCC from the charge pump): the control byte (Co, D/C#), the command set a driver sends, the
// GDDRAM (pages x 128 columns, a byte a column of eight rows, bit 0 on top) written in page,
// horizontal or vertical addressing, and what the panel shows from it. The bus logic and its
// timing checks are I2cTarget's, rated for 400 kHz (the SSD1306's tcycle is 2.5 us).
import { I2cTarget } from './i2c-devices.js';

const COLUMNS = 128;
const RAM_PAGES = 8;
const RAM_ROWS = 64;

const PAGE_MODE = 2;
const HORIZONTAL = 0;
const VERTICAL = 1;

// Argument bytes after each multi-byte command (the rest take none).
const ARGUMENTS = {
  0x20: 1, 0x21: 2, 0x22: 2, 0x81: 1, 0x8d: 1, 0xa8: 1, 0xd3: 1, 0xd5: 1, 0xd9: 1, 0xda: 1, 0xdb: 1,
  0x26: 6, 0x27: 6, 0x29: 5, 0x2a: 5, 0xa3: 2,
};

// A small deterministic generator for the GDDRAM's power-on contents (the datasheet gives none).
function noise(bytes) {
  let x = 0x2545f491;
  for (let i = 0; i < bytes.length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

// The controller's I2C interface: I2cTarget's bus logic, handing each byte to the controller.
class Ssd1306Interface extends I2cTarget {
  constructor(controller, options) {
    super({ ratedHz: 400000, ...options });
    this.controller = controller;
  }
  addressed(read, ns) {
    return this.controller.addressed(read, ns);
  }
  received(byte, ns) {
    return this.controller.received(byte, ns);
  }
}

export class Ssd1306 {
  // height 64 or 32: the panel's rows (the module). powerOnRam: 'noise' (the datasheet leaves the
  // GDDRAM undefined at power-on: a firmware must clear it) or 'clear'. pageCommandsOutsidePageMode:
  // 'apply' or 'ignore' (0xB0..0xB7 and 0x00..0x1F are documented for page addressing only; what
  // they do in the other modes the datasheet leaves open).
  constructor({ id = 'oled', address = 0x3c, height = 64, powerOnRam = 'noise', pageCommandsOutsidePageMode = 'apply', ...options } = {}) {
    Object.assign(this, { id, address, height, pageCommandsOutsidePageMode });
    this.interface = new Ssd1306Interface(this, { address, ...options });
    this.width = COLUMNS;
    this.ram = new Uint8Array(COLUMNS * RAM_PAGES);
    if (powerOnRam === 'noise') noise(this.ram);
    this.notes = []; // what a firmware used that is not modelled, each named once
    this.commands = []; // { ns, bytes }: every command with its arguments
    this.reset();
  }

  attach(board) {
    this.interface.attach(board);
  }

  // Uses of the bus outside the part's ratings (I2cTarget's timing checks).
  get violations() {
    return this.interface.violations;
  }

  // The reset state (datasheet 8.9 and the command table's reset values).
  reset() {
    this.settings = {
      on: false, contrast: 0x7f, entireOn: false, inverted: false, chargePump: false,
      addressing: PAGE_MODE, columnStart: 0, columnEnd: 127, pageStart: 0, pageEnd: 7,
      startLine: 0, segmentRemap: false, comScanReversed: false, multiplex: 64, offset: 0,
      comPins: 0x12, clock: 0x80, preCharge: 0x22, vcomh: 0x20, scrolling: false,
    };
    this.column = 0;
    this.page = 0;
    this.pageModeColumn = 0; // where page mode's column pointer returns after column 127
    this.pending = null; // { code, args, need }: a command still taking argument bytes
  }

  note(what, ns) {
    if (this.notes.some((n) => n.what === what)) return;
    this.notes.push({ ns, what });
  }

  addressed(read, ns) {
    this.control = null; // the first byte is a control byte
    if (read) this.note('a read (the I2C interface of the SSD1306 sends no data)', ns);
    return true;
  }

  // Control byte: Co (bit 7) 0 = the rest are all data or all commands; 1 = one byte, then another
  // control byte. D/C# (bit 6): data or command.
  received(byte, ns) {
    if (this.control === null || this.control.single) {
      if (this.control?.single && !this.control.used) {
        this.take(this.control.data, byte, ns);
        this.control.used = true;
        return true;
      }
      this.control = { single: !!(byte & 0x80), data: !!(byte & 0x40), used: false };
      if (byte & 0x3f) this.note(`a control byte with its low six bits set (0x${byte.toString(16)})`, ns);
      return true;
    }
    this.take(this.control.data, byte, ns);
    return true;
  }

  take(data, byte, ns) {
    if (data) this.write(byte);
    else this.command(byte, ns);
  }

  command(byte, ns) {
    const p = this.pending;
    if (p) {
      p.args.push(byte);
      if (p.args.length === p.need) {
        this.pending = null;
        this.run(p.code, p.args, ns);
      }
      return;
    }
    const need = ARGUMENTS[byte] ?? 0;
    if (need) this.pending = { code: byte, args: [], need };
    else this.run(byte, [], ns);
  }

  run(code, args, ns) {
    this.commands.push({ ns, bytes: [code, ...args] });
    const s = this.settings;
    const [a, b] = args;
    const pageCommand = () => s.addressing === PAGE_MODE || this.pageCommandsOutsidePageMode === 'apply';
    if (code <= 0x0f) {
      if (pageCommand()) this.column = this.pageModeColumn = (this.column & 0xf0) | code;
    } else if (code <= 0x1f) {
      if (pageCommand()) this.column = this.pageModeColumn = ((code & 0x07) << 4) | (this.column & 0x0f);
    } else if (code === 0x20) {
      if ((a & 3) === 3) this.note('memory addressing mode 3 (invalid)', ns);
      else s.addressing = a & 3;
    } else if (code === 0x21) {
      s.columnStart = a & 0x7f;
      s.columnEnd = b & 0x7f;
      this.column = s.columnStart;
    } else if (code === 0x22) {
      s.pageStart = a & 7;
      s.pageEnd = b & 7;
      this.page = s.pageStart;
    } else if (code >= 0x26 && code <= 0x2a && code !== 0x28) {
      // The scroll set-ups are taken with their arguments; the scroll itself is not shown.
    } else if (code === 0x2e) {
      s.scrolling = false;
    } else if (code === 0x2f) {
      s.scrolling = true;
      this.note('scrolling (0x2F): the picture is shown unscrolled', ns);
    } else if (code >= 0x40 && code <= 0x7f) {
      s.startLine = code & 0x3f;
    } else if (code === 0x81) {
      s.contrast = a;
    } else if (code === 0x8d) {
      // Bit 2 enables the pump (0x14 on, 0x10 off).
      s.chargePump = !!(a & 0x04);
    } else if (code === 0xa0 || code === 0xa1) {
      s.segmentRemap = code === 0xa1;
    } else if (code === 0xa3) {
      // Vertical scroll area: taken, not shown.
    } else if (code === 0xa4 || code === 0xa5) {
      s.entireOn = code === 0xa5;
    } else if (code === 0xa6 || code === 0xa7) {
      s.inverted = code === 0xa7;
    } else if (code === 0xa8) {
      const ratio = (a & 0x3f) + 1;
      if (ratio < 16) this.note(`multiplex ratio ${ratio} (below 16, invalid)`, ns);
      else s.multiplex = ratio;
    } else if (code === 0xae || code === 0xaf) {
      s.on = code === 0xaf;
    } else if (code >= 0xb0 && code <= 0xb7) {
      if (pageCommand()) this.page = code & 7;
    } else if (code === 0xc0 || code === 0xc8) {
      s.comScanReversed = code === 0xc8;
    } else if (code === 0xd3) {
      s.offset = a & 0x3f;
    } else if (code === 0xd5) {
      s.clock = a;
    } else if (code === 0xd9) {
      s.preCharge = a;
    } else if (code === 0xda) {
      s.comPins = a & 0x32;
    } else if (code === 0xdb) {
      s.vcomh = a;
    } else if (code === 0xe3) {
      // NOP
    } else {
      this.note(`command 0x${code.toString(16).padStart(2, '0')} (not modelled)`, ns);
    }
  }

  // A data byte into the GDDRAM at the pointers, which then move as the addressing mode says.
  write(byte) {
    const s = this.settings;
    this.ram[this.page * COLUMNS + this.column] = byte;
    if (s.addressing === PAGE_MODE) {
      this.column = this.column >= 127 ? this.pageModeColumn : this.column + 1;
    } else if (s.addressing === HORIZONTAL) {
      if (this.column >= s.columnEnd) {
        this.column = s.columnStart;
        this.page = this.page >= s.pageEnd ? s.pageStart : this.page + 1;
      } else {
        this.column++;
      }
    } else if (this.page >= s.pageEnd) {
      this.page = s.pageStart;
      this.column = this.column >= s.columnEnd ? s.columnStart : this.column + 1;
    } else {
      this.page++;
    }
  }

  // The COM pin the panel's row y is wired to: the 128x64 module is wired for the alternative COM
  // configuration (0xDA 0x12) scanned from COM63 (0xC8); the 128x32 one for the sequential
  // configuration (0xDA 0x02) scanned from COM31. Its columns are wired for column 127 on SEG0 (0xA1).
  comPinOf(y) {
    if (this.height === 32) return 31 - y;
    const row = 63 - y;
    return row % 2 ? 32 + (row >> 1) : row >> 1;
  }

  // The RAM row COM pin c shows, or null for a row outside the multiplex ratio.
  ramRowOn(c) {
    const s = this.settings;
    // COM pins hardware configuration (0xDA, table 10-3): bit 5 swaps the two halves, bit 4 picks
    // the alternative configuration (ROW0 on COM0, ROW1 on COM32, ...).
    if (s.comPins & 0x20) c ^= 32;
    const row = s.comPins & 0x10 ? (c < 32 ? 2 * c : 2 * (c - 32) + 1) : c;
    // The scan runs over the first `multiplex` rows, from the top or (0xC8) from the last; the
    // offset (0xD3) moves the picture up by that many rows, the start line (0x40) picks the RAM
    // row shown first.
    const n = s.multiplex;
    const step = s.comScanReversed ? n - 1 - row : row;
    if (step < 0 || step >= n) return null;
    return (step + s.offset + s.startLine) % RAM_ROWS;
  }

  lit() {
    const s = this.settings;
    return s.on && s.chargePump;
  }

  frame() {
    const { width, height } = this;
    const pixels = new Uint8Array(width * height);
    if (!this.lit()) return { width, height, pixels };
    const s = this.settings;
    for (let y = 0; y < height; y++) {
      const row = this.ramRowOn(this.comPinOf(y));
      if (row === null) continue;
      for (let x = 0; x < width; x++) {
        const seg = 127 - x;
        const column = s.segmentRemap ? 127 - seg : seg;
        const bit = (this.ram[(row >> 3) * COLUMNS + column] >> (row & 7)) & 1;
        pixels[y * width + x] = s.entireOn ? 1 : bit ^ (s.inverted ? 1 : 0);
      }
    }
    return { width, height, pixels };
  }

  state() {
    const s = this.settings;
    return {
      on: s.on, lit: this.lit(), chargePump: s.chargePump, contrast: s.contrast, inverted: s.inverted,
      entireOn: s.entireOn, addressing: ['horizontal', 'vertical', 'page'][s.addressing],
      column: this.column, page: this.page, columns: [s.columnStart, s.columnEnd], pages: [s.pageStart, s.pageEnd],
      startLine: s.startLine, segmentRemap: s.segmentRemap, comScanReversed: s.comScanReversed,
      multiplex: s.multiplex, offset: s.offset, comPins: s.comPins, scrolling: s.scrolling,
    };
  }

  line() {
    const s = this.settings;
    let lit = 0;
    for (const p of this.frame().pixels) lit += p;
    const why = !s.on ? 'off' : !s.chargePump ? 'dark (charge pump off)' : `${lit} pixels lit`;
    return `SSD1306 ${this.width}x${this.height} at 0x${this.address.toString(16)}, ${why}, contrast ${s.contrast}${s.inverted ? ', inverted' : ''}`;
  }
}

export const partTypes = [{
  type: 'ssd1306',
  summary: 'SSD1306 OLED display, 128x64 or 128x32, on I2C',
  bus: 'i2c',
  pins: [],
  settings: {
    address: { default: 0x3c, oneOf: [0x3c, 0x3d] },
    height: { default: 64, oneOf: [64, 32] },
    powerOnRam: { default: 'noise', oneOf: ['noise', 'clear'] },
    pageCommandsOutsidePageMode: { default: 'apply', oneOf: ['apply', 'ignore'] },
  },
  create({ id, pins, settings }) {
    return new Ssd1306({ id, ...pins, ...settings });
  },
}];

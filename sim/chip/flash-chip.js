// The board's serial NOR flash (a W25Q16JV) as the flash interface (XIP_SSI) sees it when the
// firmware, or the boot ROM's flash functions, send it commands. rp2040js's SSI is a stub that
// answers nothing; this one shifts bytes to a flash chip that knows 4Bh (read the 64-bit unique
// ID), 05h (read status register 1), 06h/04h (write enable/disable), 20h (sector erase) and 02h
// (page program), erasing and programming the board's flash memory (what execute-in-place reads)
// in simulated time.
//
// It also watches the serial clock (SCK = clk_sys / BAUDR.SCKDV) against what the W25Q16JV is
// rated for: its plain read (03h) up to 50 MHz, every other command up to 133 MHz. While the SSI
// is enabled for execute-in-place 03h reads, any moment above 50 MHz is a fault, also one made by
// a clk_sys change under an SSI already set up. And execute-in-place works only while the SSI is
// set up for it and the flash is free: any read of the flash's addresses while the SSI is in
// serial mode, the chip select is forced, or the flash is busy erasing or programming stops the
// run with its reason.
import { BasePeripheral } from 'rp2040js';
import { XipCache } from './xip-cache.js';

const CTRLR0 = 0x00, CTRLR1 = 0x04, SSIENR = 0x08, SER = 0x10, BAUDR = 0x14, TXFLR = 0x20, RXFLR = 0x24;
const SR = 0x28, IDR = 0x58, VERSION_ID = 0x5c, DR0 = 0x60, SPI_CTRLR0 = 0xf4;
const SR_TFNF = 1 << 1, SR_TFE = 1 << 2, SR_RFNE = 1 << 3;
const TMOD_TX_AND_RX = 0;
const TMOD_EEPROM_READ = 3;
const FIFO_DEPTH = 16;
const CONFIGURATION = new Set([CTRLR0, CTRLR1, BAUDR, SPI_CTRLR0]);

const XIP_START = 0x10000000, XIP_END = 0x14000000; // the four windows onto the flash
const IO_QSPI = 0x40018;
const GPIO_QSPI_SS_CTRL = 0x0c;
const OUTOVER_NORMAL = 0;
const OUTOVER_LOW = 2;

export const CMD_READ_DATA = 0x03;
export const CMD_READ_UNIQUE_ID = 0x4b;
export const CMD_READ_STATUS = 0x05;
export const CMD_WRITE_ENABLE = 0x06;
export const CMD_WRITE_DISABLE = 0x04;
export const CMD_SECTOR_ERASE = 0x20;
export const CMD_PAGE_PROGRAM = 0x02;
const UNIQUE_ID_DUMMY_BYTES = 4;
const STATUS_BUSY = 1 << 0, STATUS_WEL = 1 << 1; // status register 1: BUSY (S0), WEL (S1)

// W25Q16JV data sheet, AC electrical characteristics: fR (Read Data, 03h) and FR (all other
// instructions).
export const READ_DATA_MAX_SCK_HZ = 50e6;
export const COMMAND_MAX_SCK_HZ = 133e6;
// W25Q16JV AC electrical characteristics: tSE sector erase (4 KB) typ 45 ms, max 400 ms; tPP page
// program typ 0.4 ms, max 3 ms. A board takes the typical times unless asked for the maximum ones,
// which a worn or hot part may need and the firmware must wait out as well.
export const FLASH_TIMES = {
  typical: { sectorEraseNs: 45e6, pageProgramNs: 0.4e6 },
  maximum: { sectorEraseNs: 400e6, pageProgramNs: 3e6 },
};
export const SECTOR_ERASE_NS = FLASH_TIMES.typical.sectorEraseNs;
export const PAGE_PROGRAM_NS = FLASH_TIMES.typical.pageProgramNs;

// The times by name ('typical' or 'maximum').
export function flashTimes(name = 'typical') {
  if (!Object.hasOwn(FLASH_TIMES, name)) throw new Error(`flash times are 'typical' or 'maximum', not '${name}'`);
  return FLASH_TIMES[name];
}

export const FLASH_BYTES = 2 * 1024 * 1024; // 16 Mbit; the 24-bit address wraps at the part's size
export const SECTOR_BYTES = 4096;
export const PAGE_BYTES = 256;

export const DEFAULT_UNIQUE_ID = [0xe6, 0x60, 0x58, 0x38, 0x83, 0x2b, 0x1c, 0x2f];

// `fraction` (0..1) of an erase or program applied to `mem`: an erase sets that share of its
// sector to FFh from its start, a program programs that share of its bytes in the order they
// came (bits only go from 1 to 0).
function applyShare(mem, op, fraction) {
  if (op.kind === 'erase') {
    mem.fill(0xff, op.address, op.address + Math.floor(fraction * SECTOR_BYTES));
  } else {
    const n = Math.floor(fraction * op.bytes.length);
    for (let i = 0; i < n; i++) mem[op.bytes[i].address] &= op.bytes[i].value;
  }
}

// The flash chip on the other end of the SSI: one command per chip-select low period. `memory`
// is the board's flash (what execute-in-place reads); `now()` the simulated time in ns; `times`
// how long an erase and a page program keep it busy (FLASH_TIMES).
export class FlashChip {
  constructor(uniqueId = DEFAULT_UNIQUE_ID, { memory = new Uint8Array(FLASH_BYTES).fill(0xff), now = () => 0, times = FLASH_TIMES.typical } = {}) {
    this.uniqueId = [...uniqueId];
    this.times = times;
    this.memory = memory;
    this.now = now;
    this.selected = false;
    this.index = 0;
    this.command = null;
    this.commands = []; // { ns, command, bytes, masked, sckHz, address?, busyNs?, ignored?, polls? } per chip-select period
    this.writeEnabled = false; // WEL
    this.operation = null; // { kind: 'erase' | 'program', address, bytes?, startNs, endNs } while BUSY
    this.powered = true;
  }

  // True while an erase or program runs; finishes one whose time is up.
  busy(ns = this.now()) {
    if (this.operation && ns >= this.operation.endNs) this.finish(this.operation, 1);
    return this.operation !== null;
  }

  // Ends an operation with `fraction` (0..1) of it done (applyShare). A whole one also clears WEL,
  // as the part does at the end of the cycle.
  finish(op, fraction) {
    applyShare(this.memory, op, fraction);
    this.operation = null;
    this.writeEnabled = false;
  }

  // The power goes: an erase or program under way stops where its elapsed time has got it.
  // Returns the whole flash as it is left.
  cutPower(ns = this.now()) {
    if (this.busy(ns)) {
      const op = this.operation;
      this.finish(op, (ns - op.startNs) / (op.endNs - op.startNs));
    }
    this.powered = false;
    return this.memory.slice(0, FLASH_BYTES);
  }

  // The whole flash as a power cut at `ns` would leave it, while this chip goes on undisturbed:
  // many cuts along one run.
  leftByCutAt(ns = this.now()) {
    const left = this.memory.slice(0, FLASH_BYTES);
    const op = this.operation;
    if (op) applyShare(left, op, Math.min(1, (ns - op.startNs) / (op.endNs - op.startNs)));
    return left;
  }

  // masked: PRIMASK at the time (the firmware keeps interrupts off while XIP is off).
  select(ns, masked = false) {
    this.selected = true;
    this.index = 0;
    this.command = { ns, command: null, bytes: 0, masked, sckHz: 0 };
  }

  deselect() {
    if (!this.selected) return;
    this.selected = false;
    const c = this.command;
    if (c.command === null) return;
    this.execute(c);
    const last = this.commands.at(-1);
    // Status polls in a row are logged once, with their count.
    if (c.command === CMD_READ_STATUS && last?.command === CMD_READ_STATUS && !c.ignored) {
      last.polls = (last.polls ?? 1) + 1;
      last.sckHz = Math.max(last.sckHz, c.sckHz);
      return;
    }
    this.commands.push(c);
  }

  // The command's effect as chip select rises: a write enable, or an erase or program started.
  // While busy every command but 05h is ignored; without WEL an erase or program is ignored.
  execute(c) {
    const ns = this.now();
    if (c.command !== CMD_READ_STATUS && this.busy(ns)) {
      c.ignored = 'busy';
      return;
    }
    switch (c.command) {
      case CMD_WRITE_ENABLE:
        this.writeEnabled = true;
        break;
      case CMD_WRITE_DISABLE:
        this.writeEnabled = false;
        break;
      case CMD_SECTOR_ERASE:
      case CMD_PAGE_PROGRAM: {
        if (!this.writeEnabled) {
          c.ignored = 'no write enable';
          return;
        }
        const erase = c.command === CMD_SECTOR_ERASE;
        if (c.bytes < 4 || (!erase && !c.data.size)) {
          c.ignored = 'incomplete';
          return;
        }
        const address = c.address % FLASH_BYTES;
        if (erase) {
          this.operation = { kind: 'erase', address: address - (address % SECTOR_BYTES), startNs: ns, endNs: ns + this.times.sectorEraseNs };
        } else {
          const bytes = [...c.data].map(([address, value]) => ({ address, value }));
          this.operation = { kind: 'program', address, bytes, startNs: ns, endNs: ns + this.times.pageProgramNs };
        }
        c.address = address;
        c.busyNs = [this.operation.startNs, this.operation.endNs];
        break;
      }
    }
  }

  // One byte clocked in, one byte clocked out, at sckHz.
  transfer(byte, sckHz) {
    if (!this.selected || !this.powered) return 0xff;
    const at = this.index++;
    const c = this.command;
    c.bytes++;
    c.sckHz = Math.max(c.sckHz, sckHz);
    if (at === 0) {
      c.command = byte;
      if (byte === CMD_SECTOR_ERASE || byte === CMD_PAGE_PROGRAM) {
        c.address = 0;
        c.data = new Map(); // page program: address -> byte, the last one sent for each
      }
      return 0xff;
    }
    switch (c.command) {
      case CMD_READ_UNIQUE_ID: {
        const i = at - 1 - UNIQUE_ID_DUMMY_BYTES;
        return i >= 0 && i < this.uniqueId.length ? this.uniqueId[i] : 0xff;
      }
      case CMD_READ_STATUS:
        return (this.busy() ? STATUS_BUSY : 0) | (this.writeEnabled ? STATUS_WEL : 0);
      case CMD_SECTOR_ERASE:
      case CMD_PAGE_PROGRAM:
        if (at <= 3) {
          c.address = (c.address << 8) | byte;
        } else if (c.command === CMD_PAGE_PROGRAM) {
          // Past the page's end the address wraps to the page's start.
          const page = (c.address % FLASH_BYTES) - ((c.address % FLASH_BYTES) % PAGE_BYTES);
          const address = page + (((c.address % PAGE_BYTES) + at - 4) % PAGE_BYTES);
          c.data.delete(address);
          c.data.set(address, byte);
        }
        return 0xff;
      default:
        return 0xff;
    }
  }
}

// A flash command or read clocked faster than the flash is rated for, or a read of the flash
// while execute-in-place cannot serve it.
export class FlashClockError extends Error {}

const mhz = (hz) => `${+(hz / 1e6).toFixed(3)} MHz`;
const hex24 = (a) => '0x' + a.toString(16).padStart(6, '0');
const hex32 = (a) => '0x' + (a >>> 0).toString(16).padStart(8, '0');

// XIP_SSI as a shift register to the flash chip, with the chip select the SSI or the QSPI
// pad override gives it. Registers keep what is written to them, except that configuration
// is taken only while the SSI is disabled (SSIENR.SSI_EN = 0), as on the chip.
class FlashInterface extends BasePeripheral {
  constructor(rp2040, chip) {
    super(rp2040, 'XIP_SSI');
    this.chip = chip;
    this.regs = new Map([[SPI_CTRLR0, 0x03000000]]);
    this.rx = [];
    this.readLog = []; // { ns, sckHz }: the SCK of execute-in-place 03h reads, as it changes
    this.fault = null; // the first clocking or execute-in-place fault, once there is one
    // Called with the fault's reason; by default it stops the run.
    this.onFault = (reason) => {
      throw new FlashClockError(reason);
    };
  }

  get enabled() {
    return (this.regs.get(SSIENR) ?? 0) & 1;
  }

  // SCK as the SSI clocks it now: clk_sys / BAUDR.SCKDV (0 gives no clock).
  sckHz() {
    const sckdv = (this.regs.get(BAUDR) ?? 0) & 0xffff;
    return sckdv ? this.rp2040.clkSys / sckdv : 0;
  }

  // Execute-in-place reads go out as 03h commands: the SSI enabled in EEPROM-read mode with
  // SPI_CTRLR0.XIP_CMD = 03h.
  get readsData() {
    const tmod = ((this.regs.get(CTRLR0) ?? 0) >> 8) & 3;
    return this.enabled && tmod === TMOD_EEPROM_READ && this.regs.get(SPI_CTRLR0) >>> 24 === CMD_READ_DATA;
  }

  // Checked when the SSI is enabled and whenever clk_sys changes.
  checkReadClock() {
    if (!this.readsData) return;
    const sckHz = this.sckHz();
    if (this.readLog.at(-1)?.sckHz !== sckHz) this.readLog.push({ ns: this.rp2040.clock.nanos, sckHz });
    if (sckHz > READ_DATA_MAX_SCK_HZ) this.fail(CMD_READ_DATA, sckHz);
  }

  fail(command, sckHz) {
    const reason = command === CMD_READ_DATA
      ? `flash read (03h) clocked at ${mhz(sckHz)}: the W25Q16JV reads 03h at up to ${mhz(READ_DATA_MAX_SCK_HZ)}`
      : `flash command ${command.toString(16).padStart(2, '0').toUpperCase()}h clocked at ${mhz(sckHz)}: ` +
        `the W25Q16JV takes commands at up to ${mhz(COMMAND_MAX_SCK_HZ)}`;
    this.stop(reason);
  }

  stop(reason) {
    this.fault ??= reason;
    this.onFault(reason);
  }

  // Why an execute-in-place read could not be served now, or null if it can: the SSI must be in
  // its 03h read set-up with the chip select its own, and the flash free.
  xipRefusal() {
    if (this.chip.busy()) {
      const op = this.chip.operation;
      return `the flash is busy (${op.kind === 'erase' ? '20h sector erase' : '02h page program'} at ${hex24(op.address)})`;
    }
    if (!this.readsData) return 'execute-in-place is off (the SSI is not set up for 03h reads)';
    if (this.csOverride() !== OUTOVER_NORMAL) return 'the flash chip select is forced through IO_QSPI GPIO_QSPI_SS_CTRL.OUTOVER';
    return null;
  }

  csOverride() {
    const ss = this.rp2040.peripherals[IO_QSPI]?.readUint32(GPIO_QSPI_SS_CTRL) ?? 0;
    return (ss >> 8) & 3;
  }

  csForcedLow() {
    return this.csOverride() === OUTOVER_LOW;
  }

  readUint32(offset) {
    switch (offset) {
      case SR:
        return SR_TFNF | SR_TFE | (this.rx.length ? SR_RFNE : 0);
      case RXFLR:
        return this.rx.length;
      case TXFLR:
        return 0;
      case DR0:
        return this.rx.length ? this.rx.shift() : 0;
      case IDR:
        return 0x51535049;
      case VERSION_ID:
        return 0x3430312a;
      default:
        return this.regs.get(offset) ?? 0;
    }
  }

  writeUint32(offset, value) {
    if (offset !== DR0) {
      if (CONFIGURATION.has(offset) && this.enabled) return;
      if (offset === SSIENR && !(value & 1)) this.rx = [];
      this.regs.set(offset, value >>> 0);
      if (offset === SSIENR) this.checkReadClock();
      return;
    }
    const ctrlr0 = this.regs.get(CTRLR0) ?? 0;
    if (!this.enabled || ((ctrlr0 >> 8) & 3) !== TMOD_TX_AND_RX) return;
    const frameBits = ((ctrlr0 >> 16) & 0x1f) + 1;
    // Without the pad override, the SSI's own chip select rises as soon as its FIFO runs dry:
    // every byte is a command of its own.
    const forced = this.csForcedLow();
    if (!forced && this.regs.get(SER) & 1) this.chip.select(this.rp2040.clock.nanos, this.rp2040.core.PM);
    const sckHz = this.sckHz();
    const out = this.chip.transfer(value & 0xff, sckHz);
    const command = this.chip.selected ? this.chip.command.command : null;
    if (!forced) this.chip.deselect();
    if (this.rx.length < FIFO_DEPTH) this.rx.push(frameBits === 8 ? out : out & ((1 << frameBits) - 1));
    if (command === null) return;
    if (sckHz > (command === CMD_READ_DATA ? READ_DATA_MAX_SCK_HZ : COMMAND_MAX_SCK_HZ)) this.fail(command, sckHz);
  }

  get xipConfig() {
    return { ctrlr0: this.regs.get(CTRLR0) ?? 0, ctrlr1: this.regs.get(CTRLR1) ?? 0,
      spiCtrlr0: this.regs.get(SPI_CTRLR0), ssienr: this.regs.get(SSIENR) ?? 0, baudr: this.regs.get(BAUDR) ?? 0 };
  }
}

// Replaces rp2040js's SSI stub and follows the QSPI chip-select override; puts the XIP cache in
// front of the flash memory and refuses execute-in-place reads the SSI could not serve; returns
// the chip. `times`: FLASH_TIMES.typical or .maximum.
export function installFlashChip(rp2040, uniqueId = DEFAULT_UNIQUE_ID, times = FLASH_TIMES.typical) {
  // The chip's time runs ahead of the core's by the cycles a ROM trap is still to take clocking
  // its bytes (`stallCycles`), so an erase or program starts when its last byte is in.
  rp2040.stallCycles = 0;
  const now = () => rp2040.clock.nanos + (rp2040.stallCycles * 1e9) / rp2040.clkSys;
  const chip = new FlashChip(uniqueId, { memory: rp2040.flash, now, times });
  const ssi = new FlashInterface(rp2040, chip);
  rp2040.peripherals[0x18000] = ssi;
  rp2040.addClockListener(() => ssi.checkReadClock());
  const qspi = rp2040.peripherals[IO_QSPI];
  const write = qspi.writeUint32.bind(qspi);
  qspi.writeUint32 = (offset, value) => {
    write(offset, value);
    if (offset !== GPIO_QSPI_SS_CTRL) return;
    if (((value >> 8) & 3) === OUTOVER_LOW) {
      if (!chip.selected) chip.select(rp2040.clock.nanos, rp2040.core.PM);
    } else {
      chip.deselect();
    }
  };
  const cache = new XipCache(rp2040.flash, rp2040.peripherals[0x14000]);
  const xip = (address, size) => {
    const refusal = ssi.xipRefusal();
    if (refusal) ssi.stop(`${size}-byte read of the flash at ${hex32(address)} while ${refusal}`);
  };
  for (const [name, size] of [['readUint32', 4], ['readUint16', 2], ['readUint8', 1]]) {
    const read = rp2040[name].bind(rp2040);
    rp2040[name] = (address) => {
      address >>>= 0;
      if (address < XIP_START || address >= XIP_END) return read(address);
      xip(address, size);
      return cache.read(address, size);
    };
  }
  rp2040.flashChip = chip;
  rp2040.flashInterface = ssi;
  rp2040.xipCache = cache;
  return chip;
}

// The flash chip of a board, to set its unique ID before the firmware reads it.
export function flashChipOf(board) {
  return board.mcu.flashChip;
}

// The SSI set-up stage 2 leaves for execute-in-place: 03h reads, 32-bit frames.
export const XIP_CTRLR0 = (31 << 16) | (3 << 8);
export const XIP_SPI_CTRLR0 = (0x03 << 24) | (2 << 8) | (6 << 2);

export function hexId(bytes) {
  return bytes.map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join('');
}

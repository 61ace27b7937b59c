// The boot ROM's flash functions (2.8 Bootrom, flash access functions), done as the ROM does
// them: through the SSI's registers and the QSPI chip-select override to the flash chip, so the
// chip model sees each command and the SSI's state is what the ROM leaves. The erase and program
// wait for the flash's BUSY through the ROM stub's polling loop (rom.js), in simulated time.
import { CMD_WRITE_ENABLE, CMD_SECTOR_ERASE, CMD_PAGE_PROGRAM, CMD_READ_STATUS, SECTOR_BYTES, PAGE_BYTES, XIP_CTRLR0, XIP_SPI_CTRLR0 } from './flash-chip.js';

const SSI_CTRLR0 = 0x00, SSI_CTRLR1 = 0x04, SSI_SSIENR = 0x08, SSI_SER = 0x10, SSI_BAUDR = 0x14, SSI_DR0 = 0x60, SSI_SPI_CTRLR0 = 0xf4;
const SERIAL_8_BIT = (7 << 16) | (0 << 8); // CTRLR0: DFS_32 = 7 (8-bit frames), TMOD TX and RX
const EXIT_XIP_SCKDV = 6; // flash_exit_xip: "a fixed SCK clock divisor of /6"
const IO_QSPI_CTRL = [0x04, 0x0c, 0x14, 0x1c, 0x24, 0x2c]; // GPIO_QSPI_SCLK, SS, SD0..SD3 _CTRL
const GPIO_QSPI_SS_CTRL = 0x0c;
const OUTOVER_LSB = 8, OUTOVER_NORMAL = 0, OUTOVER_LOW = 2, OUTOVER_HIGH = 3;
const XIP_CTRL_CTRL = 0x00, XIP_CTRL_FLUSH = 0x04, CTRL_EN = 1;
const STATUS_BUSY = 1;

// The ROM functions by their table codes; `board` gives the chip and its log of ROM calls.
export function romFlashFunctions(board) {
  const mcu = board.mcu;
  const ssi = () => mcu.flashInterface;
  const qspi = () => mcu.peripherals[0x40018];
  const xipCtrl = () => mcu.peripherals[0x14000];
  const log = (name, args) => board.romCalls.push({ ns: board.ns, name, args });
  // The ROM takes such a range on trust (its result is not defined): the run stops instead.
  const misuse = (what) => board.halt(`${what}, which the ROM does not take`, { failed: true });

  const setCs = (outover) => {
    const ctrl = qspi().readUint32(GPIO_QSPI_SS_CTRL) & ~(3 << OUTOVER_LSB);
    qspi().writeUint32(GPIO_QSPI_SS_CTRL, ctrl | (outover << OUTOVER_LSB));
  };
  // One command with the chip select forced low around it, as the ROM drives it; the bytes the
  // flash sent back. With the SSI not in serial mode, nothing reaches the flash. The core is
  // busy feeding the SSI meanwhile: eight SCK periods (BAUDR.SCKDV clk_sys cycles) a byte.
  const command = (bytes) => {
    mcu.stallCycles += bytes.length * 8 * (ssi().readUint32(SSI_BAUDR) & 0xffff);
    setCs(OUTOVER_LOW);
    const answer = bytes.map((b) => {
      ssi().writeUint32(SSI_DR0, b);
      return ssi().readUint32(SSI_DR0);
    });
    setCs(OUTOVER_HIGH);
    return answer;
  };
  const busy = () => (command([CMD_READ_STATUS, 0])[1] & STATUS_BUSY) !== 0;
  const address = (a) => [(a >>> 16) & 0xff, (a >>> 8) & 0xff, a & 0xff];

  // A polled function: `steps` gives the commands one at a time, each waited out before the next.
  const polled = (name, begin) => {
    let steps = null;
    const next = () => {
      const step = steps.next();
      if (step.done) return false;
      command([CMD_WRITE_ENABLE]);
      command(step.value);
      return true;
    };
    return {
      start(core) {
        const args = [0, 1, 2, 3].map((r) => core.registers[r] >>> 0);
        log(name, args);
        steps = begin(core, args);
        return next();
      },
      poll() {
        return busy() || next();
      },
    };
  };

  return {
    // connect_internal_flash: the QSPI pads back to the SSI (FUNCSEL 0, no overrides).
    IF: () => {
      log('connect_internal_flash', []);
      for (const offset of IO_QSPI_CTRL) qspi().writeUint32(offset, 0);
    },
    // flash_exit_xip: the SSI in serial mode at clk_sys / 6; the chip select left forced high.
    // (The exit sequence for a continuous-read mode is not sent: our stage 2 never enters one.)
    EX: () => {
      log('flash_exit_xip', []);
      const s = ssi();
      s.writeUint32(SSI_SSIENR, 0);
      s.writeUint32(SSI_BAUDR, EXIT_XIP_SCKDV);
      s.writeUint32(SSI_CTRLR0, SERIAL_8_BIT);
      s.writeUint32(SSI_SER, 1);
      s.writeUint32(SSI_SSIENR, 1);
      setCs(OUTOVER_HIGH);
    },
    // flash_range_erase(addr, count, block_size, block_cmd): the block command where a whole
    // aligned block fits, 20h sector erases elsewhere.
    RE: polled('flash_range_erase', function* (core, [addr, count, blockSize, blockCmd]) {
      if (addr % SECTOR_BYTES || count % SECTOR_BYTES) return misuse(`flash_range_erase(0x${addr.toString(16)}, ${count}): not whole 4 KB sectors`);
      for (let a = addr, end = addr + count; a < end;) {
        const block = blockSize > SECTOR_BYTES && !(a % blockSize) && end - a >= blockSize;
        yield [block ? blockCmd & 0xff : CMD_SECTOR_ERASE, ...address(a)];
        a += block ? blockSize : SECTOR_BYTES;
      }
    }),
    // flash_range_program(addr, data, count): page by page, the data read as the core reads it.
    RP: polled('flash_range_program', function* (core, [addr, data, count]) {
      if (addr % PAGE_BYTES || count % PAGE_BYTES) return misuse(`flash_range_program(0x${addr.toString(16)}, ${count}): not whole 256-byte pages`);
      for (let done = 0; done < count; done += PAGE_BYTES) {
        const bytes = [];
        for (let i = 0; i < PAGE_BYTES; i++) bytes.push(core.readUint8(data + done + i));
        yield [CMD_PAGE_PROGRAM, ...address(addr + done), ...bytes];
      }
    }),
    // flash_flush_cache: flush and enable the XIP cache; the chip select back to the SSI.
    FC: () => {
      log('flash_flush_cache', []);
      xipCtrl().writeUint32(XIP_CTRL_FLUSH, 1);
      xipCtrl().writeUint32(XIP_CTRL_CTRL, xipCtrl().readUint32(XIP_CTRL_CTRL) | CTRL_EN);
      setCs(OUTOVER_NORMAL);
    },
    // flash_enter_cmd_xip: execute-in-place with plain 03h reads, at the divider left as it was.
    CX: () => {
      log('flash_enter_cmd_xip', []);
      const s = ssi();
      s.writeUint32(SSI_SSIENR, 0);
      s.writeUint32(SSI_CTRLR0, XIP_CTRLR0);
      s.writeUint32(SSI_CTRLR1, 0);
      s.writeUint32(SSI_SPI_CTRLR0, XIP_SPI_CTRLR0);
      s.writeUint32(SSI_SSIENR, 1);
    },
  };
}

// The flash's serial clock: what the virtual board's flash interface lets through (03h reads up
// to 50 MHz, other commands up to 133 MHz, checked also when clk_sys changes under an enabled
// SSI), and the clocks every image gives it from boot through start-up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RP2040 } from 'rp2040js';
import { USB_IMAGES } from './images.js';
import { bootWithUsb } from './usb_helpers.js';
import { applyChipFixes } from '../../sim/chip/chip-fixes.js';
import { FlashClockError, READ_DATA_MAX_SCK_HZ, XIP_CTRLR0, XIP_SPI_CTRLR0 } from '../../sim/chip/flash-chip.js';

const SSI = 0x18000000;
const [CTRLR0, SSIENR, SER, BAUDR, DR0, SPI_CTRLR0] = [0x00, 0x08, 0x10, 0x14, 0x60, 0xf4].map((o) => SSI + o);
const PLL_SYS = 0x40028000;
const [CLK_REF_CTRL, CLK_SYS_CTRL] = [0x40008030, 0x4000803c];
const CTRLR0_8BIT_TX_AND_RX = 7 << 16;

// A bare chip with the virtual board's models, clk_sys on the ring oscillator as after boot.
function chip() {
  const mcu = new RP2040();
  applyChipFixes(mcu, { vregLog: [] });
  mcu.clkSys = mcu.clocks.sysFreq;
  return mcu;
}

// clk_sys from the crystal (12 MHz) or from PLL_SYS at 12 MHz * fbdiv / (postdiv1 * postdiv2).
function clkSys(mcu, mhz) {
  const pll = { 125: [125, 6, 2], 200: [100, 6, 1], 300: [125, 5, 1] }[mhz];
  mcu.writeUint32(CLK_REF_CTRL, 2);
  if (!pll) return mcu.writeUint32(CLK_SYS_CTRL, 0);
  mcu.writeUint32(PLL_SYS + 0x8, pll[0]);
  mcu.writeUint32(PLL_SYS + 0xc, (pll[1] << 16) | (pll[2] << 12));
  mcu.writeUint32(CLK_SYS_CTRL, 1);
}

function setUp(mcu, sckdv, ctrlr0) {
  mcu.writeUint32(SSIENR, 0);
  mcu.writeUint32(BAUDR, sckdv);
  mcu.writeUint32(CTRLR0, ctrlr0);
  mcu.writeUint32(SPI_CTRLR0, XIP_SPI_CTRLR0);
  mcu.writeUint32(SER, 1);
  mcu.writeUint32(SSIENR, 1);
}
const xip = (mcu, sckdv) => setUp(mcu, sckdv, XIP_CTRLR0);
const command = (mcu, sckdv, byte) => {
  setUp(mcu, sckdv, CTRLR0_8BIT_TX_AND_RX);
  mcu.writeUint32(DR0, byte);
};

test('flash interface: 03h reads above 50 MHz and commands above 133 MHz stop the run, even for a moment', () => {
  const cases = [
    ['03h reads enabled at 125 MHz / 2', (m) => { clkSys(m, 125); xip(m, 2); },
      'flash read (03h) clocked at 62.5 MHz: the W25Q16JV reads 03h at up to 50 MHz'],
    ['clk_sys from 12 to 125 MHz under 03h reads at SCKDV 2', (m) => { clkSys(m, 12); xip(m, 2); clkSys(m, 125); },
      'flash read (03h) clocked at 62.5 MHz: the W25Q16JV reads 03h at up to 50 MHz'],
    ['PLL_SYS retuned from 125 to 300 MHz under 03h reads at SCKDV 4', (m) => { clkSys(m, 12); xip(m, 4); clkSys(m, 125); clkSys(m, 300); },
      'flash read (03h) clocked at 75 MHz: the W25Q16JV reads 03h at up to 50 MHz'],
    ['BAUDR written while enabled is not taken', (m) => { clkSys(m, 12); xip(m, 2); m.writeUint32(BAUDR, 8); clkSys(m, 125); },
      'flash read (03h) clocked at 62.5 MHz: the W25Q16JV reads 03h at up to 50 MHz'],
    ['03h reads at 200 MHz / 4', (m) => { clkSys(m, 200); xip(m, 4); }, null],
    ['clk_sys raised while the SSI is disabled', (m) => { clkSys(m, 12); xip(m, 2); m.writeUint32(SSIENR, 0); clkSys(m, 200); }, null],
    ['4Bh at 200 MHz / 2', (m) => { clkSys(m, 200); command(m, 2, 0x4b); }, null],
    ['4Bh at 300 MHz / 2', (m) => { clkSys(m, 300); command(m, 2, 0x4b); },
      'flash command 4Bh clocked at 150 MHz: the W25Q16JV takes commands at up to 133 MHz'],
    ['03h sent as a command at 200 MHz / 2', (m) => { clkSys(m, 200); command(m, 2, 0x03); },
      'flash read (03h) clocked at 100 MHz: the W25Q16JV reads 03h at up to 50 MHz'],
  ];
  for (const [what, steps, reason] of cases) {
    const mcu = chip();
    if (reason) assert.throws(() => steps(mcu), (e) => e instanceof FlashClockError && e.message === reason, what);
    else assert.doesNotThrow(() => steps(mcu), what);
    assert.equal(mcu.flashInterface.fault, reason, what);
  }
});

test('flash interface: each command records the SCK it was clocked at', () => {
  const mcu = chip();
  clkSys(mcu, 200);
  command(mcu, 6, 0x4b);
  command(mcu, 2, 0x05);
  assert.deepEqual(mcu.flashChip.commands.map((c) => [c.command, c.sckHz]), [[0x4b, 200e6 / 6], [0x05, 100e6]]);
});

for (const image of USB_IMAGES) {
  test(`${image}: 03h reads within 50 MHz from boot on, the unique ID (4Bh) at 25 MHz or less`, () => {
    const { board, host } = bootWithUsb(image);
    host.connect();
    const ssi = board.mcu.flashInterface;
    assert.equal(ssi.fault, null);
    assert.equal(board.halted, null);
    const [id, ...others] = board.mcu.flashChip.commands;
    assert.deepEqual(others, []);
    assert.equal(id.command, 0x4b);
    assert.ok(id.sckHz > 0 && id.sckHz <= 25e6, `4Bh clocked at ${id.sckHz / 1e6} MHz`);
    const sckdv = board.clkSysHz / id.sckHz;
    assert.ok(Number.isInteger(sckdv) && sckdv % 2 === 0, `BAUDR.SCKDV ${sckdv} is even`);
    assert.ok(ssi.readLog.length > 0 && ssi.readLog.every((r) => r.sckHz <= READ_DATA_MAX_SCK_HZ),
      `03h read clocks: ${ssi.readLog.map((r) => r.sckHz / 1e6).join(', ')} MHz`);
    // At 200 MHz / 4, and back there after the unique ID's slower command.
    assert.equal(ssi.readLog.at(-1).sckHz, 50e6);
  });
}

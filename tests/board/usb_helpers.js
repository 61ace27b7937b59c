// Shared by the USB board tests: a board with a host on its USB port, a flash chip with a
// known unique ID, and the knob.
import { boot, MS } from './helpers.js';
import { UsbHost } from '../../sim/hosts/usb-host.js';
import { Knob } from '../../sim/parts/knob.js';
import { flashChipOf } from '../../sim/chip/flash-chip.js';

export const TEST_ID = [0x3c, 0x9a, 0x0f, 0xe1, 0x42, 0x7b, 0xd5, 0x08];
export const TEST_SERIAL = '3C9A0FE1427BD508';

// The silicon the USB tests run on: B1 stands for B0 and B1 (the same CHIP_ID, both with the
// erratum RP2040-E5), B2 for the fixed chip.
export const CHIPS = ['B1', 'B2'];

// options: uniqueId, chip ('B0', 'B1' or 'B2', the virtual board's default), registerTrace (an
// array for every register access), host: UsbHost options or false for none, knob: its 12-bit
// reading, i2cReadStall: the I2C model's option of that name.
export function bootWithUsb(name, { uniqueId = TEST_ID, chip = undefined, registerTrace = null, host = {}, knob = 2048, i2cReadStall = undefined } = {}) {
  const board = boot(name, { chipRevision: chip, registerTrace, i2cReadStall });
  flashChipOf(board).uniqueId = [...uniqueId];
  const k = board.attach(new Knob(knob));
  const h = host === false ? null : board.attach(new UsbHost(host));
  return { board, host: h, knob: k };
}

// Lines of text as they ended (CR LF), with the simulated time their last byte arrived.
export function linesWithTimes(host) {
  const lines = [];
  let current = '';
  for (const { ns, bytes } of host.chunks) {
    for (const b of bytes) {
      current += String.fromCharCode(b);
      if (current.endsWith('\r\n')) {
        lines.push({ ns, text: current });
        current = '';
      }
    }
  }
  return lines;
}

export function gapsMs(times) {
  const gaps = [];
  for (let i = 1; i < times.length; i++) gaps.push((times[i] - times[i - 1]) / MS);
  return gaps;
}

// Nothing the chip or the host would call a protocol error.
export function assertCleanBus(assert, board, host) {
  assert.deepEqual(board.mcu.usbCtrl.faults, [], 'the controller saw no misuse');
  if (host) assert.deepEqual(host.faults, [], 'the host saw no protocol error');
}

const MUX_TO_PHY = 1, MUX_TO_DIGITAL_PAD = 4, MUX_SOFTCON = 8;
const FUNCSEL_USB_DIGITAL_DP = 8, INOVER_HIGH = 3;

// RP2040-E5 on B0/B1: after every bus reset the host made, the workaround forced J through the
// digital pad path (GPIO 15 feeding D+ with its input forced high) for at least 800 us, only
// after the host had ended the reset, then handed the bus back to the PHY; the PHY's pull-up was
// held through the whole window (on before the mux left, off after it was back).
export function assertE5WorkaroundAfterEachReset(assert, usb) {
  for (const r of usb.resetLog) {
    const forced = usb.muxLog.filter((m) => m.ns >= r.startNs && m.ns < r.endNs + 5 * MS);
    assert.equal(forced.length, 2);
    const [on, off] = forced;
    assert.equal(on.value, MUX_TO_DIGITAL_PAD | MUX_SOFTCON);
    assert.equal(on.dpFuncsel, FUNCSEL_USB_DIGITAL_DP);
    assert.equal(on.dpInover, INOVER_HIGH);
    assert.equal(on.pullupHeld, true, 'pull-up held before the mux leaves the PHY');
    assert.equal(off.value, MUX_TO_PHY | MUX_SOFTCON);
    assert.equal(off.pullupHeld, true, 'override still on until the mux is back');
    assert.ok(on.ns >= r.endNs && on.ns - r.endNs < 50e3, `forced ${(on.ns - r.endNs) / 1e3} us after the reset ended`);
    assert.ok(off.ns - on.ns >= 800e3 && off.ns - on.ns < 950e3, `held ${(off.ns - on.ns) / 1e3} us`);
    assert.ok(r.readyNs - r.endNs < 1 * MS, `ready for an address ${(r.readyNs - r.endNs) / 1e3} us after the reset`);
  }
}

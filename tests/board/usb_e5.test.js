// Chip erratum RP2040-E5: on revisions B0 and B1 the controller stays in bus reset until it has
// seen 800 us of idle bus, which a busy hub never gives it. The workaround forces J through
// GPIO 15's input path once the reset has ended; B2 does not need it and must not get it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';

const MUX_TO_PHY = 1, MUX_TO_DIGITAL_PAD = 4, MUX_SOFTCON = 8;
const FUNCSEL_USB_DIGITAL_DP = 8, INOVER_HIGH = 3;

for (const revision of [1, 2]) {
  test(`RP2040-E5 (revision ${revision === 1 ? 'B0' : 'B1'}): enumerates on a busy bus, every time`, () => {
    const { board, host } = bootWithUsb('lamp_blink', { revision, host: { busyBus: true, attachDebounceNs: 5e6 } });
    const gpio15Before = board.mcu.gpio[15].ctrl;
    host.connect();
    host.openPort();
    for (let i = 0; i < 5; i++) host.enumerateAgain();
    const usb = board.mcu.usbCtrl;
    assert.equal(usb.resetLog.length, 6);
    for (const r of usb.resetLog) {
      // Forced J: the digital pad path, GPIO 15 feeding D+ with its input forced high, for at
      // least 800 us, only after the host has ended the reset, then back to the PHY.
      const forced = usb.muxLog.filter((m) => m.ns >= r.startNs && m.ns < r.endNs + 5 * MS);
      assert.equal(forced.length, 2);
      const [on, off] = forced;
      assert.equal(on.value, MUX_TO_DIGITAL_PAD | MUX_SOFTCON);
      assert.equal(on.dpFuncsel, FUNCSEL_USB_DIGITAL_DP);
      assert.equal(on.dpInover, INOVER_HIGH);
      assert.equal(off.value, MUX_TO_PHY | MUX_SOFTCON);
      assert.ok(on.ns >= r.endNs && on.ns - r.endNs < 50e3, `forced ${(on.ns - r.endNs) / 1e3} us after the reset ended`);
      assert.ok(off.ns - on.ns >= 800e3 && off.ns - on.ns < 950e3, `held ${(off.ns - on.ns) / 1e3} us`);
      assert.ok(r.readyNs - r.endNs < 1 * MS, `ready for an address ${(r.readyNs - r.endNs) / 1e3} us after the reset`);
    }
    assert.equal(board.mcu.gpio[15].ctrl, gpio15Before, 'GPIO 15 as it was');
    assert.deepEqual(board.trace.edges[15].filter((e) => e.level !== 'z'), [], 'GPIO 15 never driven');
    assertCleanBus(assert, board, host);
  });
}

test('RP2040-E5: revision B2 has no erratum, and no workaround', () => {
  const { board, host } = bootWithUsb('lamp_blink', { revision: 3, host: { busyBus: true, attachDebounceNs: 5e6 } });
  host.connect();
  host.enumerateAgain();
  const usb = board.mcu.usbCtrl;
  assert.deepEqual(usb.muxLog.map((m) => m.value), [MUX_TO_PHY | MUX_SOFTCON], 'USB_MUXING set once, at start');
  for (const r of usb.resetLog) assert.ok(r.readyNs - r.endNs < 0.1 * MS);
  assertCleanBus(assert, board, host);
});

test('RP2040-E5: the workaround does not disturb the program: lamp_blink keeps its 500 ms within 0.05 ms', () => {
  const { board, host } = bootWithUsb('lamp_blink', { revision: 1, host: { busyBus: true, attachDebounceNs: 5e6 } });
  host.connect();
  for (let i = 0; i < 40; i++) host.enumerateAgain(); // a reset about every 25 ms
  board.runUntil(3000 * MS);
  const edges = board.trace.edges[17].filter((e) => e.level !== 'z').slice(1);
  assert.ok(edges.length >= 5);
  for (let i = 1; i < edges.length; i++) {
    const ms = (edges[i].ns - edges[i - 1].ns) / MS;
    assert.ok(Math.abs(ms - 500) <= 0.05, `phase ${i}: ${ms} ms`);
  }
});

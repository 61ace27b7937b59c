// Every image is the board's USB serial port: enumeration as hosts do it, the identity and the
// serial number as a host reads them, STALLs on the wire, and the 1200-baud touch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { USB_IMAGES } from './images.js';
import { CHIPS, TEST_ID, TEST_SERIAL, assertCleanBus, bootWithUsb } from './usb_helpers.js';
import { setupPacket } from '../../sim/hosts/usb-host.js';
import { XIP_CTRLR0, XIP_SPI_CTRLR0 } from '../../sim/chip/flash-chip.js';

const utf16 = (text) => [2 + 2 * text.length, 3, ...[...text].flatMap((c) => [c.charCodeAt(0), 0])];

// How hosts differ: Linux-like, Windows-like (reads 64 bytes of the device descriptor and resets
// again), a PC's firmware (SeaBIOS reads only the descriptor's first 8 bytes), and one that asks
// at once after SET_ADDRESS's status stage.
const HOSTS = [
  { name: 'Linux-like host', options: {} },
  { name: 'Windows-like host', options: { resetAfterFirstDescriptor: true } },
  { name: 'host reading 8 bytes first', options: { firstDescriptorLength: 8 } },
  { name: 'host with no pause after SET_ADDRESS', options: { setAddressDelayNs: 0, attachDebounceNs: 1e6 } },
];

for (const image of USB_IMAGES) {
  test(`${image}: enumerates with the board's identity and the flash's unique ID as serial number, on B1 and B2`, () => {
    for (const { name: hostName, options } of HOSTS) for (const chip of CHIPS) {
      const name = `${hostName}, ${chip}`;
      const { board, host } = bootWithUsb(image, { chip, host: options });
      const info = host.connect();
      assert.equal(info.vendorId, 0x2e8a, name);
      assert.equal(info.productId, 0x000a, name);
      assert.equal(info.manufacturer, 'Seeed', name);
      assert.equal(info.product, 'XIAO RP2040', name);
      assert.equal(info.serialNumber, TEST_SERIAL, name);
      assert.deepEqual([...info.stringDescriptors[info.device[16]]], utf16(TEST_SERIAL), name);
      assert.deepEqual([...info.languages], [4, 3, 0x09, 0x04]);
      // Both interfaces of the serial port are named "Pico Serial".
      const cdc = info.parsed.interfaces.filter((i) => i.class === 0x02 || i.class === 0x0a);
      assert.equal(cdc.length, 2);
      for (const i of cdc) assert.equal(info.strings[i.iInterface], 'Pico Serial', name);
      assert.deepEqual(info.cdc, { comm: 0, inEp: 2, outEp: 2 });
      assert.ok(host.controlLog.every((r) => r.result === 'ok'), name);
      assertCleanBus(assert, board, host);
    }
  });

  test(`${image}: another board's flash gives another serial number`, () => {
    const { host } = bootWithUsb(image, { uniqueId: [0, 1, 2, 3, 0xa4, 0xb5, 0xc6, 0xd7] });
    assert.equal(host.connect().serialNumber, '00010203A4B5C6D7');
  });

  test(`${image}: the unique ID is read once, with interrupts off, and execute-in-place is restored`, () => {
    const { board, host } = bootWithUsb(image);
    host.connect();
    const chip = board.mcu.flashChip;
    assert.equal(chip.commands.length, 1);
    assert.equal(chip.commands[0].command, 0x4b);
    assert.equal(chip.commands[0].bytes, 1 + 4 + TEST_ID.length);
    assert.equal(chip.commands[0].masked, true);
    const ssi = board.mcu.flashInterface.xipConfig;
    assert.equal(ssi.ctrlr0, XIP_CTRLR0);
    assert.equal(ssi.spiCtrlr0, XIP_SPI_CTRLR0);
    assert.equal(ssi.ctrlr1, 0);
    assert.equal(ssi.ssienr, 1);
  });

  test(`${image}: unsupported and malformed requests get a STALL on the bus, and the next one an answer`, () => {
    const { board, host } = bootWithUsb(image);
    host.connect();
    const cases = [
      ['device qualifier', setupPacket(0x80, 6, 0x0600, 0, 10), 'stall'],
      ['vendor request', setupPacket(0xc0, 0x55, 0, 0, 64), 'stall'],
      ['SET_LINE_CODING of 6 bytes', setupPacket(0x21, 0x20, 0, 0, 6), 'stall'],
      ['string 9', setupPacket(0x80, 6, 0x0309, 0x0409, 255), 'stall'],
      ['GET_STATUS of endpoint 0x85', setupPacket(0x82, 0, 0, 0x85, 2), 'stall'],
      ['configuration, 2 of 75 bytes', setupPacket(0x80, 6, 0x0200, 0, 2), 'ok'],
      ['GET_LINE_CODING', setupPacket(0xa1, 0x21, 0, 0, 7), 'ok'],
      ['SET_FEATURE halt, bulk IN', setupPacket(0x02, 3, 0, 0x82, 0), 'ok'],
      ['GET_STATUS, bulk IN', setupPacket(0x82, 0, 0, 0x82, 2), 'ok'],
      ['CLEAR_FEATURE halt, bulk IN', setupPacket(0x02, 1, 0, 0x82, 0), 'ok'],
    ];
    for (const [what, setup, result] of cases) {
      const rec = host.transfer(setup, Uint8Array.of(0, 0, 0, 0, 0, 0));
      assert.equal(rec.result, result, what);
      const next = host.transfer(setupPacket(0x80, 8, 0, 0, 1));
      assert.deepEqual([...next.data], [1], `configured, and answering, after: ${what}`);
    }
    const status = host.controlLog.filter((r) => r.request === '82 00 00 00 82 00 02 00');
    assert.deepEqual([...status[0].data], [1, 0], 'the halt shows in GET_STATUS');
    assert.deepEqual([...host.controlLog.find((r) => r.request.startsWith('a1 21')).data], [0x00, 0xc2, 0x01, 0x00, 0, 0, 8]);
    assertCleanBus(assert, board, host);
  });

  test(`${image}: the 1200-baud touch restarts the board into the ROM's USB boot loader`, () => {
    const { board, host } = bootWithUsb(image);
    host.connect();
    host.openPort({ baud: 9600 });
    board.runFor(20 * MS);
    assert.equal(board.romCalls.length, 0, 'an ordinary open and a pause do nothing');
    host.touch1200();
    assert.equal(board.romCalls.length, 1);
    assert.equal(board.romCalls[0].name, 'reset_usb_boot');
    assert.deepEqual(board.romCalls[0].args, [0, 0]);
    assert.ok(board.halted);
    // The host had its answer to the request that dropped DTR before the board went.
    assert.equal(host.controlLog.at(-1).result, 'ok');
    assert.ok(board.romCalls[0].ns >= host.controlLog.at(-1).endNs);
  });
}

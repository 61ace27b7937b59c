// A sketch that uses Keyboard and Mouse makes the board a composite device: the serial port as
// ever and an HID interface beside it. The host enumerates both, reads the report descriptor,
// polls the interrupt endpoint and decodes the reports; hid_probe types, moves and clicks on
// command (a byte on the serial port) and prints what it measured.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { CHIPS, assertCleanBus, bootWithUsb } from './usb_helpers.js';
import { setupPacket } from '../../sim/hosts/usb-host.js';

const IMAGE = 'hid_probe';

// Boots hid_probe, enumerates it, opens its serial port.
function hidBoard(options) {
  const { board, host } = bootWithUsb(IMAGE, options);
  const info = host.connect();
  host.openPort();
  return { board, host, info };
}

// Sends a command byte and runs until the sketch's answer line has come.
function command(board, host, c, answer, limitMs = 3000) {
  const before = host.text.length;
  host.write(c);
  for (let t = 0; t < limitMs && !host.text.slice(before).includes(answer); t += 5) board.runFor(5 * MS);
  board.runFor(5 * MS); // the last reports' polls
  const text = host.text.slice(before);
  assert.ok(text.includes(answer), `'${c}' answered ${JSON.stringify(text)}`);
  return text;
}

test('hid_probe: enumerates as the serial port plus an HID interface, on B1 and B2', () => {
  for (const chip of CHIPS) {
    const { board, host, info } = hidBoard({ chip });
    assert.equal(info.vendorId, 0x2e8a);
    assert.equal(info.productId, 0x000a);
    assert.equal(info.device[12] | (info.device[13] << 8), 0x0101, 'device release 1.01, not the serial-only 1.00');
    const p = info.parsed;
    assert.equal(info.configuration[4], 3, 'three interfaces');
    assert.deepEqual(p.associations.map((a) => [a.first, a.count, a.class]), [[0, 2, 0x02]], 'the serial port keeps its IAD');
    const hid = p.interfaces.find((i) => i.class === 0x03);
    assert.deepEqual([hid.number, hid.subclass, hid.protocol], [2, 0, 0]);
    const eps = p.endpoints.filter((e) => e.interface === 2).map((e) => [e.address, e.type, e.maxPacket, e.interval]);
    assert.deepEqual(eps, [[0x83, 3, 64, 1], [0x03, 3, 64, 1]], 'interrupt IN and OUT, every 1 ms');
    // The HID descriptor: in the configuration set, and on its own through GET_DESCRIPTOR.
    assert.equal(hid.hidReportLength, host.hid.reportDescriptor.length);
    const at = info.configuration.findIndex((b, i) => b === 9 && info.configuration[i + 1] === 0x21);
    const own = host.transfer(setupPacket(0x81, 6, 0x2100, 2, 9));
    assert.equal(own.result, 'ok');
    assert.deepEqual([...own.data], [...info.configuration.subarray(at, at + 9)]);
    assert.deepEqual([...own.data.subarray(0, 7)], [9, 0x21, 0x11, 0x01, 0, 1, 0x22]);
    // Keyboard (ID 2) with its LED output report, and mouse (ID 1).
    const reports = host.hid.reports;
    assert.equal(reports.usesIds, true);
    assert.deepEqual([...reports.fields.input.keys()].sort(), [1, 2]);
    assert.equal(host.hid.ledReportId, 2);
    assert.equal(host.hid.idleResult, 'ok', 'SET_IDLE 0 taken');
    // Requests the class does not have: STALL. GET_PROTOCOL (not a boot device), a repeating
    // idle rate, a report descriptor of another interface.
    for (const setup of [setupPacket(0xa1, 0x03, 0, 2, 1), setupPacket(0x21, 0x0a, 0x7d00, 2, 0),
      setupPacket(0x81, 6, 0x2200, 0, 64)]) {
      assert.equal(host.transfer(setup).result, 'stall');
    }
    assert.equal(command(board, host, 'l', 'leds '), 'leds 0\r\n', 'the serial port works beside it');
    assertCleanBus(assert, board, host);
  }
});

test('hid_probe: Keyboard.print("Hi!\\n") arrives as H and ! with Shift, i, Enter, one report a poll', () => {
  const { board, host } = hidBoard();
  command(board, host, 'k', 'typed');
  assert.equal(host.typed, 'Hi!⏎');
  const presses = host.hidEvents.filter((e) => e.type === 'press').map((e) => [e.name, e.modifierNames.join('+')]);
  assert.deepEqual(presses, [['h', 'LeftShift'], ['i', ''], ['1', 'LeftShift'], ['Enter', '']]);
  const releases = host.hidEvents.filter((e) => e.type === 'release').map((e) => e.name);
  assert.deepEqual(releases, ['h', 'i', '1', 'Enter']);
  // Eight reports (a press and a release a character), each at its own poll of the 1 ms
  // interval: the sketch waits for the host to take one before the next.
  const times = host.hidReports.map((r) => r.ns);
  assert.equal(times.length, 8);
  for (let i = 1; i < times.length; i++) assert.equal(Math.round((times[i] - times[i - 1]) / MS), 1);
  assertCleanBus(assert, board, host);
});

test('hid_probe: Mouse.move(10, -5), a right click, and releaseAll', () => {
  const { board, host } = hidBoard();
  command(board, host, 'm', 'moved');
  assert.deepEqual(host.hidEvents.map(({ x, y, wheel, buttons }) => [x, y, wheel, buttons]), [[10, -5, 0, 0]]);
  command(board, host, 'c', 'clicked');
  assert.deepEqual(host.hidEvents.slice(1).map((e) => e.buttons), [2, 0], 'right pressed, then released');
  assert.deepEqual(host.mouse, { x: 10, y: -5, wheel: 0, buttons: 0 });
  // a, then Shift, then b held together; releaseAll lets go of all of them in one report.
  command(board, host, 'p', 'released');
  const last = host.hidReports.slice(-2).map((r) => [...r.bytes]);
  assert.deepEqual(last, [[2, 0x02, 0, 0x04, 0x05, 0, 0, 0, 0], [2, 0, 0, 0, 0, 0, 0, 0, 0]]);
  assert.equal(host.keysHeld.size, 0);
  assert.equal(host.modifiersHeld, 0);
  assertCleanBus(assert, board, host);
});

test('hid_probe: the lock LEDs the host sets are kept, by SET_REPORT and on the interrupt OUT endpoint', () => {
  const { board, host } = hidBoard();
  for (const [bits, via] of [[0x02, 'control'], [0x05, 'interrupt'], [0x00, 'control'], [0x07, 'interrupt']]) {
    assert.equal(host.setLeds(bits, via), 'ok');
    assert.equal(command(board, host, 'l', 'leds '), `leds ${bits}\r\n`, `${bits} by ${via}`);
  }
  // GET_REPORT gives the output report back, with its ID.
  const got = host.transfer(setupPacket(0xa1, 0x01, 0x0202, 2, 2));
  assert.deepEqual([got.result, ...got.data], ['ok', 2, 0x07]);
  assertCleanBus(assert, board, host);
});

test('hid_probe: with the host not polling, a report waits one second, then later ones give up at once', () => {
  const { board, host } = hidBoard();
  host.stopPolling();
  command(board, host, 't', 'press 1 took', 5000);
  board.runFor(20 * MS);
  const took = [...host.text.matchAll(/press 1 took (\d+)/g)].map((m) => Number(m[1]));
  assert.equal(took.length, 3);
  // The press goes into the free endpoint; its release finds it full and waits 1 s from then.
  assert.ok(took[0] >= 1000000 && took[0] < 1000600, `first press and release: ${took[0]} us`);
  for (const t of took.slice(1)) assert.ok(t < 100, `then at once: ${t} us`);
  // Polling again: the report that waited goes, and typing works again.
  host.resumePolling();
  board.runFor(5 * MS);
  assert.deepEqual(host.hidEvents.map((e) => [e.type, e.name]), [['press', 'x']]);
  command(board, host, 'k', 'typed');
  assert.equal(host.typed, 'xHi!⏎');
  assertCleanBus(assert, board, host);
});

test('hid_probe: types again after a suspend and resume; the 1200-baud touch still restarts into the boot loader', () => {
  const { board, host } = hidBoard();
  host.suspend();
  host.resume();
  command(board, host, 'k', 'typed');
  assert.equal(host.typed, 'Hi!⏎', 'after resume, as before');
  assert.equal(host.touch1200(), true);
});

// The usbredir bridge with a scripted guest in place of QEMU, for what a real guest does only by
// chance: a transfer in flight when the board leaves the bus. And the command line's --usbredir.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { ROOT } from './helpers.js';
import { bootWithUsb } from './usb_helpers.js';
import { UsbRedirBridge } from '../../sim/hosts/usbredir.js';
import { UsbRedirWire, MSG, CAP, STATUS } from '../../sim/hosts/usbredir-wire.js';
import { runInWallTime } from '../../sim/wall-clock.js';

const GUEST_CAPS = [CAP.connectDeviceVersion, CAP.deviceDisconnectAck, CAP.epInfoMaxPacketSize, CAP.ids64, CAP.bulkLength32];

// A usb-guest on a socket: sends messages, and collects what comes back in order.
async function guestOn(port) {
  const socket = net.connect(port, '127.0.0.1');
  await new Promise((resolve) => socket.once('connect', resolve));
  const wire = new UsbRedirWire(GUEST_CAPS);
  const received = [];
  const waiting = [];
  socket.on('data', (chunk) => {
    received.push(...wire.feed(chunk));
    for (const w of [...waiting]) {
      if (!received.some(w.match)) continue;
      waiting.splice(waiting.indexOf(w), 1);
      w.resolve();
    }
  });
  socket.write(wire.hello('scripted guest'));
  return {
    received,
    send: (type, id, values, data) => socket.write(wire.encode(type, id, values, data)),
    until(match) {
      if (received.some(match)) return Promise.resolve();
      return new Promise((resolve) => waiting.push({ match, resolve }));
    },
    close: () => socket.destroy(),
  };
}

test('usbredir: a board that leaves the bus fails the transfers pending on it and those sent just after, before the guest hears of the unplug', async () => {
  const { board } = bootWithUsb('lamp_blink', { host: false });
  const bridge = new UsbRedirBridge();
  const port = await bridge.listen();
  bridge.plug(board);
  const runner = runInWallTime(board);
  const guest = await guestOn(port);
  await guest.until((m) => m.type === MSG.deviceConnect);

  guest.send(MSG.setConfiguration, 2, { configuration: 1 });
  await guest.until((m) => m.type === MSG.configurationStatus);
  // The port is not open, so the board NAKs: this read waits.
  guest.send(MSG.bulkPacket, 3, { endpoint: 0x82, length: 64 });
  await new Promise((r) => setTimeout(r, 50));
  board.halt('the board restarted');
  guest.send(MSG.controlPacket, 4, { endpoint: 0, request: 0x22, requestType: 0x21, value: 0, index: 0, length: 0 });
  await guest.until((m) => m.type === MSG.deviceDisconnect);

  const status = guest.received.find((m) => m.type === MSG.configurationStatus);
  const after = guest.received.slice(guest.received.indexOf(status) + 1);
  assert.deepEqual(after.map((m) => [m.name, Number(m.id), m.status]), [
    ['bulkPacket', 3, STATUS.ioerror],
    ['controlPacket', 4, STATUS.ioerror],
    ['deviceDisconnect', 0, undefined],
  ]);
  assert.deepEqual([status.status, status.configuration], [STATUS.success, 1]);
  const beforeStatus = guest.received.slice(0, guest.received.indexOf(status)).map((m) => m.name);
  assert.deepEqual(beforeStatus.slice(-2), ['epInfo', 'interfaceInfo'], 'the new endpoints are known before the status');
  runner.stop();
  guest.close();
  bridge.close();
});

function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  return new Promise((resolve) => server.once('listening', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  }));
}

test('--usbredir: the command line listens on 127.0.0.1 only, and a guest that connects gets the hello first', async () => {
  const port = await freePort();
  const cli = spawn('node', [join(ROOT, 'sim', 'cli.js'), 'lamp_blink', '--usbredir', String(port), '--plain', '--seconds', '3']);
  let out = '';
  cli.stdout.on('data', (d) => (out += d));
  while (!out.includes('waiting for a virtual machine')) await new Promise((r) => setTimeout(r, 20));
  assert.match(out, new RegExp(`waiting for a virtual machine on 127\\.0\\.0\\.1:${port}`));
  // Bound to 127.0.0.1 alone: another loopback address finds nobody there.
  const elsewhere = net.connect(port, '127.0.0.2');
  const refused = await new Promise((resolve) => {
    elsewhere.once('error', (e) => resolve(e.code));
    elsewhere.once('connect', () => resolve('connected'));
  });
  elsewhere.destroy();
  assert.equal(refused, 'ECONNREFUSED');
  const guest = await guestOn(port);
  await guest.until((m) => m.type === MSG.hello);
  assert.equal(guest.received[0].name, 'hello');
  assert.ok(guest.received[0].caps.includes(CAP.ids64) && guest.received[0].caps.includes(CAP.bulkLength32),
    "QEMU's xHCI takes a usb-host only with 64-bit ids and 32-bit bulk lengths");
  await guest.until((m) => m.type === MSG.deviceConnect);
  const connect = guest.received.find((m) => m.type === MSG.deviceConnect);
  assert.deepEqual([connect.vendorId, connect.productId, connect.deviceVersionBcd], [0x2e8a, 0x000a, 0x0100]);
  guest.close();
  const code = await new Promise((resolve) => cli.on('exit', resolve));
  assert.equal(code, 0);
  assert.match(out, /usbredir: guest connected/);
});

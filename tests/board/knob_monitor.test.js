// knob_monitor: the knob's reading on the USB serial port every 150 ms after a start-up line,
// and a pace that no host (absent, closed, or not reading) can disturb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { assertCleanBus, bootWithUsb, gapsMs, linesWithTimes } from './usb_helpers.js';
import { setupPacket } from '../../sim/hosts/usb-host.js';

const PERIOD_MS = 150;
const LINE = /^Pot value: (0|[1-9]\d{0,3})\r\n$/;

function assertPace(gaps, what) {
  for (const [i, g] of gaps.entries()) assert.ok(Math.abs(g - PERIOD_MS) <= 1, `${what}: pass ${i} took ${g} ms`);
}

test('knob_monitor: with the port open from the start, the start line, then the reading every 150 ms', () => {
  const { board, host, knob } = bootWithUsb('knob_monitor', { knob: 0 });
  host.connect();
  host.openPort();
  const phases = [
    { raw: 0, value: 0 },
    { raw: 2048, value: 512 },
    { raw: 4095, value: 1023 },
    { raw: 1, value: 0 },
    { raw: 3071, value: 767 },
  ];
  const turns = [];
  for (const [i, p] of phases.entries()) {
    knob.set(p.raw);
    turns.push(board.ns);
    board.runUntil((2 + i) * 1000 * MS);
  }
  assert.equal(board.halted, null);

  const lines = linesWithTimes(host);
  assert.equal(host.text, lines.map((l) => l.text).join(''), 'nothing but whole lines');
  assert.equal(lines[0].text, 'Pot test started\r\n');
  // setup() starts at about 2 ms (after the boot copy and the clocks); its delay is 1000 ms.
  assert.ok(Math.abs(lines[0].ns / MS - 1002) < 2, `start line at ${lines[0].ns / MS} ms`);
  const readings = lines.slice(1);
  assert.ok(readings.length >= 32, `${readings.length} readings`);
  for (const l of readings) assert.match(l.text, LINE);
  assertPace(gapsMs(readings.map((l) => l.ns)), 'line to line');
  assert.ok(Math.abs((readings[0].ns - lines[0].ns) / MS) < 1, 'the first reading follows the start line');

  // Each reading shows the knob as it was when that pass converted it.
  for (const [i, p] of phases.entries()) {
    const from = turns[i] + 1 * MS;
    const to = turns[i + 1] ?? Infinity;
    const inPhase = readings.filter((l) => l.ns > from && l.ns < to);
    assert.ok(inPhase.length >= 5, `phase ${i}`);
    for (const l of inPhase) assert.equal(l.text, `Pot value: ${p.value}\r\n`, `knob at ${p.raw}`);
  }
  assertCleanBus(assert, board, host);
});

test('knob_monitor: GPIO 29 becomes an analog input: no digital function, no pulls, input buffer off', () => {
  const { board } = bootWithUsb('knob_monitor', { host: false });
  board.runUntil(1200 * MS);
  const pin = board.mcu.gpio[29];
  assert.equal(pin.functionSelect, 31);
  assert.equal(pin.inputEnable, false);
  assert.equal(pin.pullupEnabled, false);
  assert.equal(pin.pulldownEnabled, false);
  assert.deepEqual(board.trace.driven(), [], 'it drives no pin');
});

test('knob_monitor: a port opened after 2 s never shows the start line', () => {
  const { board, host } = bootWithUsb('knob_monitor');
  host.connect();
  board.runUntil(2000 * MS);
  host.openPort();
  board.runUntil(3500 * MS);
  assert.ok(!host.text.includes('Pot test started'));
  const lines = linesWithTimes(host);
  assert.ok(lines.length >= 9);
  for (const l of lines) assert.match(l.text, LINE);
  assert.equal(host.text, lines.map((l) => l.text).join(''), 'it begins with a whole line');
});

// The pace, seen from the converter: one conversion per pass.
test('knob_monitor: keeps its 150 ms pace with no host, and with the port closed (DTR low)', () => {
  const cases = [
    ['no host on the cable', { host: false }, () => {}],
    ['enumerated, port never opened', {}, (host) => host.connect()],
    ['port opened, then closed', {}, (host) => {
      host.connect();
      host.openPort();
      host.closePort();
    }],
  ];
  for (const [what, options, prepare] of cases) {
    const { board, host, knob } = bootWithUsb('knob_monitor', options);
    if (host) prepare(host);
    board.runUntil(5000 * MS);
    assert.ok(knob.conversions.length >= 25, what);
    assertPace(gapsMs(knob.conversions), what);
    // Nothing was kept for later: a terminal that opens now sees only new, whole lines.
    if (host) {
      const before = host.received.length;
      host.openPort();
      board.runFor(400 * MS);
      const text = Buffer.from(host.received.slice(before)).toString('latin1');
      assert.match(text, /^(Pot value: \d+\r\n){2,3}$/, what);
    }
  }
});

test('knob_monitor: a host that stops reading costs about one second once, then the pace holds', () => {
  const { board, host, knob } = bootWithUsb('knob_monitor');
  host.connect();
  host.openPort();
  board.runUntil(2000 * MS);
  host.stopReading();
  const stoppedAt = board.ns;
  board.runUntil(8000 * MS);
  const gaps = gapsMs(knob.conversions.filter((ns) => ns > 1100 * MS));
  const long = gaps.filter((g) => Math.abs(g - PERIOD_MS) > 1);
  assert.equal(long.length, 1, `one slow pass (gaps: ${long})`);
  assert.ok(long[0] > PERIOD_MS + 800 && long[0] <= PERIOD_MS + 1001, `it waited ${long[0] - PERIOD_MS} ms`);
  const slow = knob.conversions.findIndex((ns, i) => i && (ns - knob.conversions[i - 1]) / MS > PERIOD_MS + 1);
  const slowAt = knob.conversions[slow];
  // Until then the queue (256 bytes, and a packet on the endpoint) took some 16 lines.
  const sinceStop = (knob.conversions[slow - 1] - stoppedAt) / MS;
  assert.ok(sinceStop > 2000 && sinceStop < 3000, `the slow pass began ${sinceStop} ms after the stop`);

  // Reading again, the host gets what was queued, then whole lines again at the program's pace.
  const before = host.received.length;
  host.resumeReading();
  board.runUntil(9500 * MS);
  const text = Buffer.from(host.received.slice(before)).toString('latin1');
  const tail = text.slice(text.lastIndexOf('\r\n', text.length - 3) + 2);
  assert.match(tail, LINE);
  assert.ok((text.match(/Pot value: 512\r\n/g) ?? []).length >= 9);
  assertPace(gapsMs(knob.conversions.filter((ns) => ns > slowAt)), 'after the slow pass');
  assertCleanBus(assert, board, host);
});

test('knob_monitor: bytes the host sends are taken without disturbing the program', () => {
  const { board, host, knob } = bootWithUsb('knob_monitor');
  host.connect();
  host.openPort();
  host.write('x'.repeat(1000));
  board.runUntil(2500 * MS);
  // The sketch never reads: the port takes what fits and holds the rest off with NAKs.
  assert.ok(host.outQueue.length > 0 && host.outQueue.length < 1000);
  assertPace(gapsMs(knob.conversions), 'while the host writes');
  assertCleanBus(assert, board, host);
});

// Hosts clear a halt (or re-select the data interface) to resynchronise a pipe: both ends then
// start at DATA0, even with a packet already waiting on the endpoint.
test('knob_monitor: CLEAR_FEATURE(ENDPOINT_HALT) and SET_INTERFACE mid-stream keep the data toggles in step', () => {
  const { board, host } = bootWithUsb('knob_monitor');
  host.connect();
  host.openPort();
  board.runUntil(1500 * MS);
  const requests = [
    setupPacket(0x02, 1, 0, 0x82, 0), // bulk IN
    setupPacket(0x02, 1, 0, 0x02, 0), // bulk OUT
    setupPacket(0x01, 11, 0, 1, 0), // the data interface, setting 0
  ];
  for (const setup of requests) {
    host.stopReading();
    board.runFor(160 * MS); // a packet is armed and waiting
    assert.equal(host.transfer(setup).result, 'ok');
    host.write('ping');
    host.resumeReading();
    board.runFor(300 * MS);
  }
  const lines = linesWithTimes(host).filter((l) => l.ns > 1500 * MS);
  assert.ok(lines.length >= 8);
  for (const l of lines) assert.match(l.text, LINE);
  assert.equal(host.outQueue.length, 0, "the host's bytes were taken");
  assertCleanBus(assert, board, host);
});

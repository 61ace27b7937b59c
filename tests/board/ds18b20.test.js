// DS18B20s on the virtual board: the ds18b20_thermometer example finding three on one pin by the
// ROM search and printing each one's temperature, at the datasheet's earliest, typical and latest
// presence pulse; a bit flipped on the line caught by the sketch's CRC check; and the
// onewire_probe image through every command, a read before the conversion's end, and slots
// timed wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { Ds18b20, PRESENCE_US } from '../../sim/parts/ds18b20.js';

const PIN = 26; // D0
const SENSORS = [['indoor', 21.5], ['outdoor', -10.125], ['boiler', 85.5]];

function thermometer(options = {}) {
  const { board, host } = bootWithUsb('ds18b20_thermometer');
  const sensors = SENSORS.map(([id, temperature]) => board.attach(new Ds18b20({ id, pin: PIN, temperature, ...options })));
  // The line as the devices see it, to measure the master's slots from.
  const line = [];
  board.pads.levelListeners.push((pin, level, ns) => pin === PIN && line.push({ ns, level }));
  host.connect();
  host.openPort();
  const lines = (from = 0) => linesWithTimes(host).filter((l) => l.ns > from).map((l) => l.text.trim());
  return { board, sensors, line, lines };
}

const printed = (sensor, celsius) => `${sensor.romHex.toUpperCase()} t=${celsius}`;

for (const presence of Object.keys(PRESENCE_US)) {
  test(`ds18b20_thermometer (${presence} presence pulse): three sensors on one pin, each found by the ROM search and read by its code`, () => {
    const { board, sensors, lines } = thermometer({ presence });
    board.runUntil(2e3 * MS);
    const want = [printed(sensors[0], '21.5000'), printed(sensors[1], '-10.1250'), printed(sensors[2], '85.5000')];
    const first = lines().slice(0, 3);
    assert.deepEqual([...first].sort(), [...want].sort());
    // A change shows from the next conversion on, rounded to 1/16 °C.
    const from = board.ns;
    sensors[1].set('temperature', 36.6);
    sensors[2].set('temperature', -55);
    board.runUntil(from + 3.7e3 * MS);
    assert.deepEqual([...lines(from).slice(-3)].sort(), [want[0], printed(sensors[1], '36.6250'), printed(sensors[2], '-55.0000')].sort());
    for (const s of sensors) assert.deepEqual(s.violations, [], s.id);
    assert.deepEqual(board.pads.conflicts, []);
    // Each cycle converts once, and each conversion ran its 750 ms before the read slots saw 1.
    for (const s of sensors) assert.ok(s.conversions.length >= 2 && s.conversions.every((c) => c.doneNs - c.ns === 750 * MS), s.id);
  });
}

test('ds18b20_thermometer: devices at the earliest, typical and latest presence hold the line low together, from the first pull to the last release', () => {
  const { board, host } = bootWithUsb('ds18b20_thermometer');
  const presences = Object.keys(PRESENCE_US);
  const sensors = SENSORS.map(([id, temperature], i) => board.attach(new Ds18b20({ id, pin: PIN, temperature, presence: presences[i] })));
  const line = [];
  board.pads.levelListeners.push((pin, level, ns) => pin === PIN && line.push({ ns, level }));
  host.connect();
  host.openPort();
  board.runUntil(1e3 * MS);
  assert.equal(linesWithTimes(host).filter((l) => / t=/.test(l.text)).length, 3);
  const earliest = Math.min(...presences.map((p) => PRESENCE_US[p].wait));
  const latest = Math.max(...presences.map((p) => PRESENCE_US[p].wait + PRESENCE_US[p].low));
  const edges = board.trace.edges[PIN];
  const releases = edges.filter((e, i) => i && edges[i - 1].level === '0' && e.ns - edges[i - 1].ns >= 480e3).map((e) => e.ns);
  assert.ok(releases.length >= 4);
  for (const r of releases) {
    // After the reset's end: high, then one low from the earliest device's pull to the latest's release.
    const after = line.filter((e) => e.ns >= r && e.ns < r + 480e3);
    assert.deepEqual(after.map((e) => [Math.round((e.ns - r) / 1e3), e.level]), [[0, 1], [earliest, 0], [latest, 1]], `reset ending at ${r} ns`);
  }
  for (const s of sensors) assert.deepEqual(s.violations, [], s.id);
});

test('ds18b20_thermometer: the master\'s slots at the pin are inside the datasheet\'s figures', () => {
  const { board, line } = thermometer();
  board.runUntil(1e3 * MS);
  // The chip's own lows on the pin, and whether each is a reset, a write 0, or a short slot.
  const edges = board.trace.edges[PIN];
  const lows = [];
  for (let i = 0; i + 1 < edges.length; i++) if (edges[i].level === '0') lows.push({ ns: edges[i].ns, us: (edges[i + 1].ns - edges[i].ns) / 1e3 });
  const resets = lows.filter((l) => l.us >= 480);
  const zeros = lows.filter((l) => l.us >= 60 && l.us < 480);
  const short = lows.filter((l) => l.us < 60);
  assert.ok(resets.length >= 4 && zeros.length > 100 && short.length > 300, `${resets.length} resets, ${zeros.length} zeros, ${short.length} short`);
  for (const l of zeros) assert.ok(l.us <= 120, `a 0 held ${l.us} us`);
  for (const l of short) assert.ok(l.us >= 1 && l.us <= 15, `a short slot ${l.us} us`);
  for (let i = 1; i < lows.length; i++) {
    const gap = (lows[i].ns - lows[i - 1].ns) / 1e3;
    assert.ok(gap >= (lows[i - 1].us >= 480 ? 480 + lows[i - 1].us : 60), `slot ${gap} us after the one before`);
  }
  // The line high again at least 1 us before each of the master's lows.
  for (const l of lows) {
    const rise = line.filter((e) => e.ns < l.ns && e.level === 1).at(-1);
    if (rise) assert.ok(l.ns - rise.ns >= 1e3, `high ${(l.ns - rise.ns) / 1e3} us before the low at ${l.ns}`);
  }
});

test('ds18b20_thermometer: a bit flipped on the line fails the scratchpad\'s CRC, and the sketch says so', () => {
  const { board, sensors, lines } = thermometer();
  board.runUntil(1.5e3 * MS);
  const from = board.ns;
  sensors[0].injectNoise(3); // in the temperature's low byte
  board.runUntil(from + 2e3 * MS);
  const cycle = lines(from).slice(0, 3);
  assert.ok(cycle.includes(`${sensors[0].romHex.toUpperCase()} CRC error`), cycle.join(' | '));
  assert.ok(cycle.includes(printed(sensors[1], '-10.1250')));
});

test('onewire_probe: SEARCH and ALARM SEARCH over three devices on a pin; a read before the conversion ends gets the old value; 9-bit conversion time; COPY, RECALL E², READ POWER SUPPLY; wrong slots noted', () => {
  const board = boot('onewire_probe');
  // TH 50, TL -10: the 60 °C and -20.3 °C devices are in alarm after a conversion, not the 21.5 °C one.
  const devices = [['a', 21.5], ['b', 60.0625], ['c', -20.3]].map(([id, temperature]) => board.attach(new Ds18b20({ id, pin: PIN, temperature, th: 50, tl: -10 })));
  const symbols = readSymbols(imagePath('onewire_probe', 'elf'));
  const at = (name) => symbols.get(name).value;
  const word = (name) => board.mcu.readUint32(at(name)) >>> 0;
  const codes = (name, n) => Array.from({ length: n }, (_, i) => Array.from({ length: 8 }, (_, j) => board.mcu.readUint8(at(name) + 8 * i + j).toString(16).padStart(2, '0')).join(''));
  board.runUntil(3e3 * MS, () => word('done') === 1);
  assert.equal(word('done'), 1);
  const roms = devices.map((d) => d.romHex);
  assert.equal(word('found'), 3);
  assert.deepEqual([...codes('roms', 3)].sort(), [...roms].sort());
  assert.equal(word('alarmFound'), 2);
  assert.deepEqual([...codes('alarmRoms', 2)].sort(), [roms[1], roms[2]].sort());
  // The first device the search found ('b', 60.0625 °C): 85 °C (the power-up value) before the
  // conversion's 750 ms, its reading after, the CRC good.
  const first = devices.find((d) => d.romHex === codes('roms', 1)[0]);
  assert.equal(first.id, 'b');
  assert.equal(word('early'), 0x0550);
  assert.equal(word('late'), 0x03c1);
  assert.equal(word('lateCrcOk'), 1);
  // At 9 bits: 93.75 ms, polled in read slots of about 65 us; 60.0625 °C rounds to 60.0.
  assert.ok(word('nineBitUs') >= 93750 && word('nineBitUs') < 93750 + 200, `${word('nineBitUs')} us`);
  assert.equal(word('nineBit'), 0x03c0);
  assert.equal(word('recalled'), 40 | ((-5 & 0xff) << 8) | (0x1f << 16), 'TH 40, TL -5, 9 bits: the copy, not the 99s written after it');
  assert.deepEqual(first.eeprom, { th: 40, tl: -5 & 0xff, config: 0x1f });
  assert.equal(word('power'), 1);
  // The timing faults at the end, each seen by every device; the one still addressed (READ
  // POWER SUPPLY) took the 300 us low for a read slot as well.
  const faults = ['low N us: too long for a slot (120 us), too short for a reset (480 us)', 'slot N us after the reset: the master waits 480 us for the presence pulse',
    'write slot low N us: neither a 1 (1..15 us) nor a 0 (60..120 us)'];
  for (const d of devices) {
    const notes = d.violations.map((v) => v.what.replace(/\d+\.\d+/g, 'N'));
    assert.deepEqual(notes, d === first ? [faults[0], 'read slot low N us: the bit is valid only 15 us after the falling edge', ...faults.slice(1)] : faults, d.id);
  }
  assert.deepEqual(board.pads.conflicts, []);
});

// The AM2302 (DHT22) part on the virtual board: the dht22_monitor example reading it at each of
// the datasheet's answer timings, a checksum the sketch rejects, and the dht_probe image's start
// signal too short and read too soon, under both readings of what a read too soon gets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { Dht22, DHT22_TIMING_US, dht22Bytes } from '../../sim/parts/dht22.js';

const PIN = 28; // D2

function monitor(options) {
  const { board, host } = bootWithUsb('dht22_monitor');
  const sensor = board.attach(new Dht22({ pin: PIN, temperature: 21.5, humidity: 40, ...options }));
  host.connect();
  host.openPort();
  return { board, host, sensor, lines: (from) => linesWithTimes(host).filter((l) => l.ns > from).map((l) => l.text.trim()) };
}

for (const timing of Object.keys(DHT22_TIMING_US)) {
  test(`dht22_monitor (${timing} answer timing): each reading printed, a change showing at the second read after it, every read 2 s apart with a 1 ms start`, () => {
    const { board, sensor, lines } = monitor({ timing });
    board.runUntil(4.5e3 * MS);
    assert.deepEqual(lines(0), ['t=21.5 h=40.0', 't=21.5 h=40.0']);
    // The sensor sends what it measured at the read before, so the first read after a change
    // still shows the old reading.
    const readings = [[-12.3, 85.5, 't=-12.3 h=85.5'], [-40, 0, 't=-40.0 h=0.0'], [80, 100, 't=80.0 h=100.0'], [-0.1, 0.1, 't=-0.1 h=0.1'], [25.45, 33.35, 't=25.5 h=33.4']];
    for (const [t, h, text] of readings) {
      const from = board.ns;
      const before = lines(0).at(-1);
      sensor.set('temperature', t);
      sensor.set('humidity', h);
      board.runUntil(from + 4.1e3 * MS);
      assert.deepEqual(lines(from), [before, text], `${t} °C ${h} %RH`);
    }
    assert.equal(board.halted, null);
    const reads = sensor.reads;
    assert.ok(reads.length >= 12);
    for (const [i, r] of reads.entries()) {
      assert.ok(r.answered, `read ${i}`);
      assert.ok(r.startUs >= 1000 && r.startUs < 20000, `start signal ${r.startUs} us`);
      if (i) assert.ok(r.ns - reads[i - 1].ns >= 2e3 * MS, `read ${i} ${(r.ns - reads[i - 1].ns) / MS} ms after the one before`);
    }
    assert.ok(reads[0].ns >= 1e3 * MS, 'the first read waits out the power-up second');
    assert.deepEqual(sensor.violations, []);
    assert.deepEqual(board.pads.conflicts, []);
  });
}

test('dht22_monitor: a bit flipped on the line fails the checksum, and the sketch says so rather than print it', () => {
  const { board, sensor, lines } = monitor({});
  board.runUntil(2.5e3 * MS);
  sensor.injectNoise(20); // temperature's high byte
  board.runUntil(6.5e3 * MS);
  assert.deepEqual(lines(0), ['t=21.5 h=40.0', 'error: checksum', 't=21.5 h=40.0']);
});

test('dht22 bytes: humidity and temperature in tenths, the temperature\'s sign in bit 15, the sum\'s low byte', () => {
  // The datasheet's examples: 65.2 %RH, 35.1 °C and 65.2 %RH, -10.1 °C.
  assert.deepEqual(dht22Bytes(35.1, 65.2), [0x02, 0x8c, 0x01, 0x5f, 0xee]);
  assert.deepEqual(dht22Bytes(-10.1, 65.2), [0x02, 0x8c, 0x80, 0x65, 0x73]);
});

// dht_probe's four reads: a 500 us start at 1.2 s; a good one; one 0.5 s after it; one 2.1 s after it.
for (const tooSoon of ['silent', 'previous']) {
  test(`dht_probe (a read too soon gets ${tooSoon === 'silent' ? 'no answer' : 'the previous measurement'}): a start too short gets no answer, and both faults are noted`, () => {
    const board = boot('dht_probe');
    const sensor = board.attach(new Dht22({ pin: PIN, temperature: 23.4, humidity: 56.7, tooSoon }));
    const symbols = readSymbols(imagePath('dht_probe', 'elf'));
    const word = (name, i) => board.mcu.readUint32(symbols.get(name).value + 4 * i) >>> 0;
    board.runUntil(1.25e3 * MS);
    sensor.set('temperature', 30); // measured after read 1, which sends the power-up measurement
    board.runUntil(5e3 * MS, () => word('done', 0) === 1);
    assert.equal(word('done', 0), 1);
    const reading = (t, h) => (Math.round(h * 10) << 16) | Math.round(t * 10);
    const results = [0, 1, 2, 3].map((i) => ({ answered: word('results', i) & 1, checksum: word('results', i) >> 8, word: word('words', i) }));
    const none = { answered: 0, checksum: 0, word: 0 };
    const first = { answered: 1, checksum: 1, word: reading(23.4, 56.7) };
    const second = { answered: 1, checksum: 1, word: reading(30, 56.7) };
    assert.deepEqual(results, [none, first, tooSoon === 'silent' ? none : second, second]);
    assert.deepEqual(sensor.violations.map((v) => v.what.replace(/[\d.]+/g, 'N')), ['start signal N us: N ms at least', 'a read N ms after the previous: N s at least']);
    assert.ok(Math.abs(sensor.reads[0].startUs - 500) <= 2, `${sensor.reads[0].startUs} us`);
    assert.deepEqual(board.pads.conflicts, []);
  });
}

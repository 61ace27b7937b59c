// The DS18B20's codes apart from any pin: the CRC-8, the temperature register at each
// resolution, the alarm comparison and the ROM search's bit logic, against the datasheet's tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SearchTurn, alarmFlag, celsiusOf, configOf, crc8, resolutionOf, romBit, romCode, serialFromId, temperatureRegister,
} from '../../sim/parts/one-wire-codes.js';

test('CRC-8 (x^8 + x^5 + x^4 + 1): the datasheet\'s ROM example gives A2h, and a code with its CRC leaves 0', () => {
  // Family 02h, serial 0000000001B81Ch: the CRC generation example's code, A2 00 00 00 01 B8 1C 02.
  const rom = [0x02, 0x1c, 0xb8, 0x01, 0x00, 0x00, 0x00];
  assert.equal(crc8(rom), 0xa2);
  assert.equal(crc8([...rom, 0xa2]), 0);
  assert.equal(crc8([...rom, 0xa3]) !== 0, true);
  // A DS18B20's code: family 28h first, the serial least significant byte first, the CRC last.
  const code = romCode(0x0000000001b81cn);
  assert.deepEqual(code.slice(0, 7), [0x28, 0x1c, 0xb8, 0x01, 0x00, 0x00, 0x00]);
  assert.equal(crc8(code), 0);
  assert.notDeepEqual(romCode(serialFromId('indoor')), romCode(serialFromId('outdoor')));
  assert.deepEqual(romCode(serialFromId('indoor')), romCode(serialFromId('indoor')));
});

test('temperature register: the datasheet\'s table at 12 bits, and rounding to 9, 10 and 11', () => {
  const table = [[125, 0x07d0], [85, 0x0550], [25.0625, 0x0191], [10.125, 0x00a2], [0.5, 0x0008], [0, 0x0000],
    [-0.5, 0xfff8], [-10.125, 0xff5e], [-25.0625, 0xfe6f], [-55, 0xfc90]];
  for (const [celsius, register] of table) {
    assert.equal(temperatureRegister(celsius, 12), register, `${celsius} °C`);
    assert.equal(celsiusOf(register), celsius);
  }
  const rounded = [[25.0625, 9, 25], [25.3, 9, 25.5], [25.3, 10, 25.25], [25.3, 11, 25.25], [-10.125, 9, -10], [-10.3, 10, -10.25], [21.53, 11, 21.5]];
  for (const [celsius, bits, want] of rounded) assert.equal(celsiusOf(temperatureRegister(celsius, bits)), want, `${celsius} °C at ${bits} bits`);
  for (const bits of [9, 10, 11, 12]) assert.equal(resolutionOf(configOf(bits)), bits);
  assert.equal(configOf(12), 0x7f);
  assert.equal(configOf(9), 0x1f);
});

// Bits 11..4 are the register shifted, so a fraction below 0 counts towards the degree below it.
test('alarm flag: bits 11..4 at or above TH, or at or below TL, signed', () => {
  const cases = [[20, 30, 10, false], [30, 30, 10, true], [29.9375, 30, 10, false], [10, 30, 10, true], [10.5, 30, 10, true],
    [11, 30, 10, false], [-5, 0x7f, -5 & 0xff, true], [-4.5, 0x7f, -5 & 0xff, true], [-4, 0x7f, -5 & 0xff, false], [-20, 50, -10 & 0xff, true]];
  for (const [celsius, th, tl, want] of cases) assert.equal(alarmFlag(temperatureRegister(celsius), th, tl), want, `${celsius} °C, TH ${th}, TL ${tl}`);
});

test('ROM search: three devices on a wired AND, the master taking the 0 branch first, find all three codes', () => {
  const roms = ['indoor', 'outdoor', 'boiler'].map((id) => romCode(serialFromId(id)));
  // The master: the usual search, the line low if any device still in the search sends 0.
  const found = [];
  let lastFork = -1;
  let path = [];
  do {
    const turns = roms.map((rom) => new SearchTurn(rom));
    const line = () => turns.filter((t) => t.inSearch).reduce((a, t) => a & t.send(), 1);
    let fork = -1;
    const next = [];
    for (let i = 0; i < 64; i++) {
      const [bit, complement] = [line(), line()];
      assert.ok(!(bit && complement), 'a device is always left in the search');
      let choice = bit;
      if (bit === complement) {
        choice = i < lastFork ? path[i] : i === lastFork ? 1 : 0;
        if (!choice) fork = i;
      }
      next.push(choice);
      for (const t of turns.filter((t) => t.inSearch)) t.choose(choice);
    }
    const left = turns.filter((t) => t.inSearch);
    assert.equal(left.length, 1);
    assert.ok(left[0].done);
    found.push(left[0].rom);
    [path, lastFork] = [next, fork];
  } while (lastFork >= 0);
  assert.deepEqual(found.map((r) => r.join()).sort(), roms.map((r) => r.join()).sort());
  assert.deepEqual(Array.from({ length: 64 }, (_, i) => romBit(found[0], i)), found[0].flatMap((b) => [0, 1, 2, 3, 4, 5, 6, 7].map((k) => (b >> k) & 1)));
});

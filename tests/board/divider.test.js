import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';

test('32-bit division and remainder on the hardware divider match the C rules', () => {
  const board = boot('divider_probe');
  const symbols = readSymbols(imagePath('divider_probe', 'elf'));
  const word = (sym, i) => board.mcu.readUint32(symbols.get(sym).value + 4 * i) >>> 0;
  board.runUntil(10 * MS, () => word('done', 0) === 1);
  assert.equal(word('done', 0), 1, 'the image finished its table');

  const cases = symbols.get('_ZL5cases') ?? symbols.get('cases');
  const n = cases.size / 8;
  for (let i = 0; i < n; i++) {
    const a = board.mcu.readUint32(cases.value + 8 * i) >>> 0;
    const b = board.mcu.readUint32(cases.value + 8 * i + 4) >>> 0;
    const got = [0, 1, 2, 3].map((k) => word('results', 4 * i + k));
    const sa = a | 0, sb = b | 0;
    const overflow = sa === -0x80000000 && sb === -1;
    const want = [
      Math.floor(a / b) >>> 0,
      a % b >>> 0,
      overflow ? 0x80000000 : Math.trunc(sa / sb) >>> 0,
      overflow ? 0 : (sa % sb) >>> 0,
    ];
    assert.deepEqual(got, want, `${a} / ${b}`);
  }
});

// Keyboard.begin(layout): the keys and modifiers each layout's table gives for text, as the host
// receives them. The tables follow the German (QWERTZ) and French (AZERTY) PC layouts; a dead key
// is followed by a space, so that the host types the character itself rather than waiting to
// put it on the next letter. layout_probe types one line a command.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';

const SHIFT = 0x02, ALTGR = 0x40; // the left Shift and the right Alt (AltGr) bits
const SPACE = [0x2c, 0];

// Each key press as [usage, modifiers held with it], in order, and each released before the next.
function typedKeys(command) {
  const { board, host } = bootWithUsb('layout_probe');
  host.connect();
  host.openPort();
  host.write(command);
  for (let t = 0; t < 3000 && !host.text.includes('typed'); t += 5) board.runFor(5 * MS);
  board.runFor(5 * MS);
  assert.ok(host.text.includes('typed'), host.text);
  const presses = host.hidEvents.filter((e) => e.type === 'press');
  const releases = host.hidEvents.filter((e) => e.type === 'release');
  assert.deepEqual(releases.map((e) => e.usage), presses.map((e) => e.usage), 'each key let go');
  assert.equal(host.keysHeld.size + host.modifiersHeld, 0);
  assertCleanBus(assert, board, host);
  return presses.map((e) => [e.usage, e.modifiers]);
}

const CASES = [
  {
    layout: 'de_DE', command: 'd', text: 'zy@, ä, ^ and `',
    keys: [
      [0x1c, 0], [0x1d, 0], // z on the key US calls Y, y on Z
      [0x14, ALTGR], // @ is AltGr+Q
      [0x34, 0], // ä, right of Ö
      [0x35, 0], SPACE, // ^ left of 1, dead
      [0x2e, SHIFT], SPACE, // ` is Shift+´, dead
    ],
  },
  {
    layout: 'fr_FR', command: 'f', text: 'aqzw@m1;, ~ and `, ^',
    keys: [
      [0x14, 0], [0x04, 0], [0x1a, 0], [0x1d, 0], // A and Q, Z and W swapped
      [0x27, ALTGR], // @ is AltGr+à (the 0 key)
      [0x33, 0], // m right of L, where US has ;
      [0x1e, SHIFT], // digits with Shift
      [0x36, 0], // ; where US has ,
      [0x1f, ALTGR], SPACE, // ~ is AltGr+é, dead
      [0x24, ALTGR], SPACE, // ` is AltGr+è, dead
      [0x26, ALTGR], // ^ is AltGr+ç, not dead (the dead ^ has a key of its own)
    ],
  },
  { layout: 'en_US', command: 'u', text: 'zy@', keys: [[0x1d, 0], [0x1c, 0], [0x1f, SHIFT]] },
];

for (const c of CASES) {
  test(`Keyboard.begin(KeyboardLayout_${c.layout}) types ${c.text} with the keys and modifiers of that layout`, () => {
    assert.deepEqual(typedKeys(c.command), c.keys);
  });
}

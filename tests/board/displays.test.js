// Displays on the I2C bus: an SSD1306 OLED and an HD44780 LCD behind a PCF8574 backpack, driven by
// the oled_hello and lcd_counter examples and by the probe images (the right way, and the ways
// drivers go wrong), and the two controllers' models fed directly where the bus cannot reach.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, whenChanged } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { SignalSource } from '../../sim/parts/signal-source.js';
import { Ssd1306 } from '../../sim/parts/ssd1306.js';
import { Lcd1602 } from '../../sim/parts/lcd1602.js';
import { Hd44780 } from '../../sim/parts/hd44780.js';
import { frameLines, lcdBox } from '../../sim/front-ends/display-lines.js';

const D0 = 26;
const D1 = 27;

// The image on a board with `part` on the bus and D0/D1 held low as asked; the part is on
// the bus before the host opens the port (opening it runs the board through the sketch's setup).
function run(image, part, { ms, d0 = false, d1 = false }) {
  const { board, host } = bootWithUsb(image);
  if (d0) board.attach(new SignalSource(D0, 0));
  if (d1) board.attach(new SignalSource(D1, 0));
  board.attach(part);
  host.connect();
  host.openPort();
  board.runUntil(ms * MS);
  assert.equal(board.halted, null);
  assert.deepEqual(board.pads.conflicts, []);
  return { board, lines: linesWithTimes(host).map((l) => l.text.trim()) };
}

function litPixels({ width, pixels }) {
  const lit = [];
  pixels.forEach((p, i) => p && lit.push(`${i % width},${Math.floor(i / width)}`));
  return lit;
}

test('oled_hello: the border and the text on the panel, the bus within the SSD1306\'s 400 kHz', () => {
  const oled = new Ssd1306();
  const { lines } = run('oled_hello', oled, { ms: 400 });
  assert.ok(lines.includes('ready'));
  const { width, height, pixels } = oled.frame();
  assert.deepEqual([width, height], [128, 64]);
  const at = (x, y) => pixels[y * width + x];
  for (let x = 0; x < 128; x++) assert.ok(at(x, 0) && at(x, 63), `border at column ${x}`);
  for (let y = 0; y < 64; y++) assert.ok(at(0, y) && at(127, y), `border at row ${y}`);
  // The H at (31, 24): two uprights and the bar in its middle row.
  const h = Array.from({ length: 7 }, (_, y) => Array.from({ length: 5 }, (_, x) => at(31 + x, 24 + y)).join(''));
  assert.deepEqual(h, ['10001', '10001', '10001', '11111', '10001', '10001', '10001']);
  // Inside the border, nothing lit outside the text's band (rows 24..31): the RAM was cleared.
  for (let y = 1; y < 63; y++) for (let x = 1; x < 127; x++) if (y < 24 || y > 31) assert.equal(at(x, y), 0, `${x},${y}`);
  assert.deepEqual(oled.violations, []);
  assert.deepEqual(oled.notes, []);
});

// oled_probe: page addressing at page 2, column 5 (0x81, 0xFF); vertical addressing in columns
// 100..101, pages 5..6 (0x01, 0x02, 0x04, 0x08); horizontal in columns 120..121 of page 0, the
// third byte wrapping onto column 120 (0x10, 0x20, then 0x40 over the 0x10).
const PROBE_PIXELS = [
  '5,16', '5,23', ...Array.from({ length: 8 }, (_, i) => `6,${16 + i}`),
  '100,40', '100,49', '101,42', '101,51', '120,6', '121,5',
];
const mirrored = (p) => p.map((xy) => xy.split(',').map(Number)).map(([x, y]) => `${127 - x},${63 - y}`);
const sorted = (a) => [...a].sort();

const OLED_CASES = [
  { name: 'each addressing mode puts its bytes where the datasheet says', d0: false, d1: false, check: (lit) => assert.deepEqual(sorted(lit), sorted(PROBE_PIXELS)) },
  { name: 'with the charge pump left off the panel stays dark', d0: true, d1: false, check: (lit, oled) => {
    assert.deepEqual(lit, []);
    assert.equal(oled.state().on, true, 'the display was switched on');
    assert.equal(oled.state().chargePump, false);
  } },
  { name: 'with the reset\'s segment and COM directions (A0, C0) the page-mode bytes show mirrored both ways', d0: false, d1: true, check: (lit) => assert.deepEqual(sorted(lit), sorted(mirrored(PROBE_PIXELS))) },
  { name: 'without clearing the RAM its power-on contents show around the bytes written', d0: true, d1: true, check: (lit) => {
    for (const p of PROBE_PIXELS) assert.ok(lit.includes(p), p);
    assert.ok(lit.length > 1000, `${lit.length} pixels lit`);
  } },
];

for (const c of OLED_CASES) {
  test(`oled_probe: ${c.name}`, () => {
    const oled = new Ssd1306();
    const { lines } = run('oled_probe', oled, { ms: 300, d0: c.d0, d1: c.d1 });
    assert.ok(lines.includes('drawn'));
    c.check(litPixels(oled.frame()), oled);
    assert.deepEqual(oled.violations, []);
  });
}

test('lcd_counter: the title on the first line and the count on the second, one more at each rewrite, 200 ms and its transfer apart', () => {
  const lcd = new Lcd1602();
  const { board, lines } = run('lcd_counter', lcd, { ms: 1000 });
  assert.ok(lines.includes('ready'));
  // Each rewrite starts with the DDRAM address 0x40 (0xC0): the line before it is whole then.
  const rewrites = () => lcd.controller.instructions.filter((i) => !i.rs && i.byte === 0xc0).length;
  const seen = [];
  for (let i = 0; i < 4; i++) {
    const before = rewrites();
    board.runUntil(board.ns + 300 * MS, whenChanged(() => lcd.controller.instructions.length, () => rewrites() > before));
    const [title, second] = lcd.text();
    assert.equal(title, 'XIAO counter    ');
    const m = second.match(/^count: (\d+) +$/);
    assert.ok(m, second);
    seen.push({ ns: board.ns, count: Number(m[1]) });
  }
  for (let i = 1; i < seen.length; i++) {
    assert.equal(seen[i].count, seen[i - 1].count + 1);
    const gap = (seen[i].ns - seen[i - 1].ns) / MS;
    assert.ok(gap > 200 && gap < 220, `${gap} ms between rewrites`);
  }
  assert.equal(lcd.state().backlight, true);
  assert.equal(lcd.state().interfaceBits, 4);
  assert.deepEqual(lcd.violations, []);
});

const LCD_CASES = [
  {
    name: 'the initialisation, both lines and a custom character; the busy flag read back until the clear is done',
    d0: false, d1: false,
    check: ({ lcd, lines }) => {
      assert.deepEqual(lcd.text(), ['probe           ', 'ok \u2592            ']);
      const [, polls, address] = lines.find((l) => l.startsWith('polls')).match(/^polls (\d+) address (\w+)$/);
      assert.ok(Number(polls) >= 2, `${polls} polls: busy at least once`);
      assert.equal(address, '44', 'the address counter after the custom character on line 2');
      assert.deepEqual(lcd.violations, []);
    },
  },
  {
    name: 'a driver that skips the initialisation\'s waits is flagged, and the LCD shows garbage',
    d0: true, d1: false,
    check: ({ lcd }) => {
      assert.ok(lcd.violations.some((v) => /^instruction 0x3f sent while busy/.test(v.what)), JSON.stringify(lcd.violations[0]));
      assert.notEqual(lcd.text()[0], 'probe           ');
    },
  },
  {
    name: 'a driver that writes on without waiting for the clear is flagged, and its next instructions are lost',
    d0: false, d1: true,
    check: ({ lcd }) => {
      assert.ok(lcd.violations.some((v) => /^instruction 0x06 sent while busy/.test(v.what)));
      assert.ok(lcd.violations.every((v) => /sent while busy/.test(v.what)));
      assert.notEqual(lcd.text()[0], 'probe           ');
    },
  },
  {
    name: 'a driver that lowers E in the same byte as it changes RS and the data is flagged (tH, tAH)',
    d0: true, d1: true,
    check: ({ lcd }) => {
      const what = new Set(lcd.violations.map((v) => v.what));
      assert.deepEqual([...what].sort(), ['RS or RW changed too soon after E fell (tAH)', 'data changed too soon after E fell (tH)']);
    },
  },
];

for (const c of LCD_CASES) {
  test(`lcd_probe: ${c.name}`, () => {
    const lcd = new Lcd1602();
    const { lines } = run('lcd_probe', lcd, { ms: 300, d0: c.d0, d1: c.d1 });
    c.check({ lcd, lines });
  });
}

// The HD44780 fed directly: its pins set at given times (ns), each step { at, rs, rw, e, db }.
function feed(steps, options) {
  const c = new Hd44780({ vcc: 3.3, startNs: -1e9, ...options });
  for (const { at, ...pins } of steps) c.inputs({ rs: 0, rw: 0, e: 0, db: 0, ...pins }, at);
  // The nibbles latched are instructions too; only the bus timing counts here.
  return c.violations.map((v) => v.what).filter((w) => !/sent while busy/.test(w));
}

const TIMING_CASES = [
  ['a clean write: RS 100 ns before E, E high 500 ns, data held', [{ at: 0, rs: 1, db: 3 }, { at: 100, rs: 1, e: 1, db: 3 }, { at: 600, rs: 1, db: 3 }, { at: 700, rs: 1, db: 5 }], []],
  ['E high 300 ns', [{ at: 0, rs: 1, db: 3 }, { at: 100, rs: 1, e: 1, db: 3 }, { at: 400, rs: 1, db: 3 }], ['E pulse shorter than PWEH']],
  ['E rising 800 ns after the last rise', [{ at: 0, e: 1 }, { at: 500, e: 0 }, { at: 800, e: 1 }, { at: 1300, e: 0 }], ['E cycle shorter than tcycE']],
  ['RS set 30 ns before E rose', [{ at: 0, rs: 1 }, { at: 30, rs: 1, e: 1 }, { at: 600, rs: 1 }], ['E rose too soon after RS or RW was set (tAS)']],
  ['the data set 100 ns before E fell', [{ at: 0, e: 1 }, { at: 400, e: 1, db: 9 }, { at: 500, db: 9 }], ['data set up too late before E fell (tDSW)']],
];

test('HD44780 model: the bus timing of its write cycle (2.7..4.5 V figures) is checked at its pins', () => {
  for (const [name, steps, expected] of TIMING_CASES) assert.deepEqual(feed(steps), expected, name);
});

// The HD44780 given instructions through its 4-bit pins, each nibble 50 us after the last.
function lcdWith(bytes) {
  const c = new Hd44780({ vcc: 5, startNs: -1e9 });
  let ns = 0;
  const nibble = (rs, v) => {
    c.inputs({ rs, rw: 0, e: 0, db: v }, ns);
    c.inputs({ rs, rw: 0, e: 1, db: v }, ns + 1000);
    c.inputs({ rs, rw: 0, e: 0, db: v }, ns + 2000);
    ns += 50e3;
  };
  // Initialisation to 4 bits, two lines, display on, then the bytes ([rs, byte] or a text).
  for (const v of [3, 3, 3, 2]) {
    nibble(0, v);
    ns += 5e6;
  }
  const send = (rs, b) => {
    nibble(rs, b >> 4);
    nibble(rs, b & 15);
    if (!rs && b < 4) ns += 2e6;
  };
  for (const b of [0x28, 0x0c, 0x01, 0x06]) send(0, b);
  for (const item of bytes) {
    if (typeof item === 'string') for (const ch of item) send(1, ch.charCodeAt(0));
    else send(...item);
  }
  assert.deepEqual(c.violations, []);
  return c;
}

const DDRAM_CASES = [
  ['text past the 40th place of line 1 goes on at line 2', [[0, 0xa7], 'AB'], ['', 'B']],
  ['the display shifted left twice shows from the third place', ['abcdef', [0, 0x18], [0, 0x18]], ['cdef', '']],
  ['the display shifted right shows the 40th place first', ['abc', [0, 0x80 | 0x27], 'z', [0, 0x1c]], ['zabc', '']],
  ['entry mode with S: each write shifts the display left', [[0, 0x07], [0, 0x80 | 16], 'XY'], [`${' '.repeat(14)}XY`, '']],
  ['decrement: the cursor moves left', [[0, 0x04], [0, 0x80 | 5], 'ab'], ['    ba', '']],
  ['a cursor move right leaves a gap', ['a', [0, 0x14], 'b'], ['a b', '']],
  ['ROM A00: the yen sign, the arrows and the katakana', [[0, 0x80], [1, 0x5c], [1, 0x7e], [1, 0x7f], [1, 0xb1]], ['\u00a5\u2192\u2190\uff71', '']],
  ['a CGRAM character shows as the placeholder; the CGRAM holds its rows', [[0, 0x48], [1, 0x1f], [0, 0x80], [1, 0x01], [1, 0x09]], ['\u2592\u2592', '']],
  ['return home undoes the shift', ['abc', [0, 0x18], [0, 0x02]], ['abc', '']],
];

test('HD44780 model: DDRAM addresses, the 16-place window, display shift and the character ROM', () => {
  for (const [name, bytes, expected] of DDRAM_CASES) {
    const c = lcdWith(bytes);
    assert.deepEqual(c.text().map((l) => l.trimEnd()), expected, name);
  }
  const c = lcdWith([[0, 0x48], [1, 0x1f], [1, 0x11]]);
  assert.deepEqual([...c.cgram.subarray(8, 10)], [0x1f, 0x11]);
  const one = lcdWith([[0, 0x20], [0, 0x80 | 0x40], 'two', [0, 0x80], 'one']);
  assert.deepEqual(one.text(), [`one${' '.repeat(13)}`, ' '.repeat(16)], 'one line: the second stays blank, though DDRAM 0x40 holds text');
});

// The SSD1306 fed directly: each transfer a list of bytes after its address.
function oledWith(transfers, options) {
  const oled = new Ssd1306({ powerOnRam: 'clear', ...options });
  for (const bytes of transfers) {
    oled.addressed(false, 0);
    for (const b of bytes) oled.received(b, 0);
  }
  return oled;
}
const UPRIGHT_64 = [0x00, 0x8d, 0x14, 0xa1, 0xc8, 0xaf];

const OLED_MODEL_CASES = [
  ['128x32 module upright: page 0, column 0, bit 0 at the top left', { height: 32 }, [[0x00, 0x8d, 0x14, 0xa8, 0x1f, 0xda, 0x02, 0xa1, 0xc8, 0xaf], [0x40, 0x01]], ['0,0']],
  ['start line 1: RAM row 1 at the top', {}, [UPRIGHT_64, [0x00, 0x41], [0x40, 0x02]], ['0,0']],
  ['offset 1: the picture moved up a row', {}, [UPRIGHT_64, [0x00, 0xd3, 0x01], [0x40, 0x02]], ['0,0']],
  ['sequential COM pins on the 64-row module: rows interleaved', {}, [UPRIGHT_64, [0x00, 0xda, 0x02], [0x40, 0x02]], ['0,2']],
  ['single-command control bytes (0x80) between the commands, then a data byte (0xC0)', {}, [[0x80, 0x8d, 0x80, 0x14, 0x80, 0xa1, 0x80, 0xc8, 0x80, 0xaf, 0xc0, 0x01]], ['0,0']],
  ['multiplex 32: the rows beyond the ratio stay dark', {}, [UPRIGHT_64, [0x00, 0xa8, 0x1f, 0xa5]], Array.from({ length: 32 * 128 }, (_, i) => `${i % 128},${32 + Math.floor(i / 128)}`)],
  ['display off: dark', {}, [UPRIGHT_64, [0x40, 0xff], [0x00, 0xae]], []],
];

test('SSD1306 model: the panel\'s picture from its settings', () => {
  for (const [name, options, transfers, expected] of OLED_MODEL_CASES) {
    assert.deepEqual(sorted(litPixels(oledWith(transfers, options).frame())), sorted(expected), name);
  }
  assert.equal(litPixels(oledWith([UPRIGHT_64, [0x40, 0x01], [0x00, 0xa7]]).frame()).length, 128 * 64 - 1, 'inverse');
  assert.equal(litPixels(oledWith([UPRIGHT_64, [0x00, 0xa5]]).frame()).length, 128 * 64, 'entire display on');
});

test('SSD1306 model: scroll commands take their arguments, and what is not modelled is named once', () => {
  const oled = oledWith([UPRIGHT_64, [0x00, 0x26, 0x00, 0x00, 0x07, 0x07, 0x00, 0xff, 0x2f, 0x2e, 0x2f, 0xd6, 0xd6], [0x40, 0x01]]);
  assert.deepEqual(oled.notes.map((n) => n.what), ['scrolling (0x2F): the picture is shown unscrolled', 'command 0xd6 (not modelled)']);
  // The scroll's six argument bytes were not taken as commands: the byte lands at the top left.
  assert.deepEqual(litPixels(oled.frame()), ['0,0']);
});

test('live view: a frame two rows to a character, and an LCD\'s lines boxed', () => {
  const pixels = Uint8Array.from([1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0]);
  assert.deepEqual(frameLines({ width: 4, height: 3, pixels }), ['\u2580\u2584\u2588 ', '\u2580\u2580  ']);
  assert.deepEqual(lcdBox(['ab', 'c']), ['\u250c\u2500\u2500\u2510', '\u2502ab\u2502', '\u2502c \u2502', '\u2514\u2500\u2500\u2518']);
});

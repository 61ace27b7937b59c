// Libraries the way the Arduino IDE finds and builds them: a sketchbook's libraries folder in the
// 1.5 layout (src/, library.properties), the old flat one (utility/) and headers only, and a
// sketch's own src/ folder, built through make and through arduino-builder with the platform folder.
// The platform's own libraries (Servo, Adafruit NeoPixel) against sketchbook ones of the same
// name, and libraries in the style of the common ones (tests/sketchbook: a display on Wire, a
// 1-Wire master), each run on the virtual board.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { boot, imagePath, MS, ROOT, runAsUser, buildThroughBuilder } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { I2cTarget } from '../../sim/parts/i2c-devices.js';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';

const TMP = mkdtempSync(join(tmpdir(), 'libraries-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const make = (...args) => runAsUser('make', args);

function writeTree(dir, files) {
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  return dir;
}

// The fields the builder requires of a 1.5 library.properties, then the given ones.
const properties = (name, more) =>
  `name=${name}\nversion=1.0.0\nauthor=tests\nmaintainer=tests\nsentence=${name}\nparagraph=\ncategory=Other\nurl=\n${more}\n`;

const SKETCHBOOK = join(TMP, 'sketchbook');
const LIBRARIES = join(SKETCHBOOK, 'libraries');
// The libraries in the style of the common ones, and their sketches.
const KEPT = join(ROOT, 'tests', 'sketchbook');
cpSync(join(KEPT, 'libraries'), LIBRARIES, { recursive: true });
writeTree(LIBRARIES, {
  // Names the platform's libraries have: the Arduino Servo library's (for other chips) and the
  // pixel library's (for all). Either one taken stops the build.
  'Servo/library.properties': properties('Servo', 'architectures=avr,samd'),
  'Servo/src/Servo.h': '#error "This library only supports boards with an AVR or SAMD processor."\n',
  'Adafruit_NeoPixel/library.properties': properties('Adafruit NeoPixel', 'architectures=*'),
  'Adafruit_NeoPixel/Adafruit_NeoPixel.h': '#error "the sketchbook\'s Adafruit_NeoPixel.h"\n',
  // 1.5 layout: sources under src/ (recursively), a .c beside the .cpp, linked from an archive.
  'Tally/library.properties': properties('Tally', 'architectures=*\ndot_a_linkage=true'),
  'Tally/src/Tally.h': '#pragma once\n#include <stdint.h>\n\nclass Tally {\n public:\n  explicit Tally(uint32_t start);\n  uint32_t next();\n\n private:\n  uint32_t count_;\n};\n',
  'Tally/src/Tally.cpp': '#include "Tally.h"\n#include "detail/step.h"\n\nTally::Tally(uint32_t start) : count_(start) {}\n\nuint32_t Tally::next() {\n  int spare;\n  count_ += tally_step();\n  return count_;\n}\n',
  'Tally/src/detail/step.h': '#pragma once\n#include <stdint.h>\n#ifdef __cplusplus\nextern "C" {\n#endif\nuint32_t tally_step(void);\n#ifdef __cplusplus\n}\n#endif\n',
  'Tally/src/detail/step.c': '#include "step.h"\n\nuint32_t tally_step(void) { return 3; }\n',
  // The old layout: sources beside the header, helpers in utility/.
  'Flat/Flat.h': '#pragma once\nint flat_twice(int x);\n',
  'Flat/Flat.cpp': '#include "Flat.h"\n#include "utility/times.h"\n\nint flat_twice(int x) { return flat_times(x, 2); }\n',
  'Flat/utility/times.h': '#pragma once\nint flat_times(int a, int b);\n',
  'Flat/utility/times.cpp': '#include "times.h"\n\nint flat_times(int a, int b) { return a * b; }\n',
  // Headers only, a template, for this architecture by name.
  'Ring/library.properties': properties('Ring', 'architectures=rp2040'),
  'Ring/Ring.h': '#pragma once\n\ntemplate <typename T, int N>\nstruct Ring {\n  T items[N];\n  int next = 0;\n  void push(T x) { items[next++ % N] = x; }\n  T sum() const {\n    T s = 0;\n    for (int i = 0; i < N; i++) s += items[i];\n    return s;\n  }\n};\n',
  // For another chip, and one shipped compiled.
  'AvrTimer/library.properties': properties('AvrTimer', 'architectures=avr'),
  'AvrTimer/src/AvrTimer.h': '#pragma once\nvoid avr_timer_start();\n',
  'Blob/library.properties': properties('Blob', 'architectures=*\nprecompiled=true'),
  'Blob/src/Blob.h': '#pragma once\nint blob();\n',
});

// The sketch includes two libraries; its src/ folder's code includes the third (so the builder
// looks for libraries from there too). Each loop prints the sum of the last three mix(tally) values:
// tally 4, 7, 10, 13 -> mix 9, 15, 21, 27 -> sums 9, 24, 45, 63.
const SKETCH = writeTree(join(TMP, 'sketches', 'tally_ring'), {
  'tally_ring.ino': `#include <Tally.h>
#include <Ring.h>
#include "src/mix/mix.h"

Tally tally(1);
Ring<int, 3> ring;

void setup() {
  Serial1.begin(115200);
}

void loop() {
  ring.push(mix(tally.next()));
  Serial1.println(ring.sum());
  delay(100);
}
`,
  'src/mix/mix.h': '#pragma once\nint mix(int x);\n',
  'src/mix/mix.cpp': '#include "mix.h"\n#include <Flat.h>\n\nint mix(int x) { return flat_twice(x) + 1; }\n',
});

const serial = (out) => out.split('\n').map((l) => /^(\d+\.\d{3}) s {2}serial1> (.*)$/.exec(l)).filter(Boolean).map((m) => [Number(m[1]), m[2]]);

// arduino-builder with the platform folder (as the IDE runs it) builds the sketch in `dir` into
// the same image make built.
function sameImageFromTheIde(dir) {
  const name = basename(dir);
  const ide = buildThroughBuilder(join(dir, `${name}.ino`), join(TMP, 'builder', name), { libraries: LIBRARIES });
  const { buildPath } = ide;
  for (const ext of ['bin', 'uf2']) {
    assert.ok(readFileSync(join(buildPath, `${name}.ino.${ext}`)).equals(readFileSync(join(ROOT, 'build', 'fw', `${name}.${ext}`))), `${name}.${ext}`);
  }
  return ide.out;
}

// The sketch in `dir` built with make (against the test's sketchbook) and through the IDE's
// builder, to the same image.
function bothRoutes(dir) {
  const build = make('build', `P=${dir}`, `LIBRARIES=${LIBRARIES}`);
  assert.equal(build.code, 0, build.out);
  return { make: build.out, ide: sameImageFromTheIde(dir) };
}

test('a sketch using libraries of each layout and its own src/ builds with make, runs, and is the image arduino-builder makes through the platform folder', () => {
  const build = make('build', `P=${SKETCH}`, `LIBRARIES=${LIBRARIES}`);
  assert.equal(build.code, 0, build.out);
  // A library's warning is shown at its own line and does not stop the build.
  assert.match(build.out, /Tally\/src\/Tally\.cpp:7:7: warning: unused variable 'spare'/);
  assert.match(build.out, /^tally_ring: flash \d+ B/m);

  const sim = make('sim', `P=${SKETCH}`, `LIBRARIES=${LIBRARIES}`, 'ARGS=--seconds 0.35 --plain --fast');
  assert.equal(sim.code, 0, sim.out);
  const lines = serial(sim.out);
  assert.deepEqual(lines.map(([, text]) => text), ['9', '24', '45', '63'], sim.out);
  assert.deepEqual(lines.map(([s]) => Number((s - lines[0][0]).toFixed(3))), [0, 0.1, 0.2, 0.3]);

  sameImageFromTheIde(SKETCH);
  // dot_a_linkage: the library's objects reach the link as its archive.
  assert.ok(existsSync(join(ROOT, 'build', 'fw', 'sketches', 'tally_ring', 'libraries', 'Tally', 'Tally.a')));
});

test('a missing library, one for another architecture and a precompiled one each stop the build with one line saying why', () => {
  const cases = [
    ['no_such', '#include <Tally.h>\n#include <NoSuch.h>\n',
      new RegExp(`no_such\\.ino:2: #include <NoSuch\\.h>: no library in the core or in ${LIBRARIES} has NoSuch\\.h \\(LIBRARIES=DIR`)],
    ['avr_timer', '#include <AvrTimer.h>\n', /^library AvrTimer claims to run on \(avr\) architecture\(s\) and may be incompatible .* runs on \(rp2040\) architecture\(s\)\. Not built/m],
    ['blob_user', '#include <Blob.h>\n', /^library Blob in .*Blob is precompiled .*compiles libraries from their sources only$/m],
  ];
  for (const [name, includes, message] of cases) {
    const sketch = writeTree(join(TMP, 'sketches', name), { [`${name}.ino`]: `${includes}\nvoid setup() {}\n\nvoid loop() {}\n` });
    const r = make('build', `P=${sketch}`, `LIBRARIES=${LIBRARIES}`);
    assert.notEqual(r.code, 0, name);
    assert.match(r.out, message, name);
    const own = r.out.split('\n').filter((l) => l && !/^g?make(\[\d+\])?: \*\*\* /.test(l) && !/^build failed; /.test(l));
    assert.equal(own.length, 1, r.out);
  }
});

// Servo and the pixels together: each found in the platform's libraries folder, over the
// sketchbook's (an architecture the platform's names exactly beats one for other chips, and
// one for all); by both routes.
const PLATFORM_LIBRARIES = join(ROOT, 'hardware', 'tinycore', 'rp2040', 'libraries');
const SERVO_PIXEL = writeTree(join(TMP, 'sketches', 'servo_pixel'), {
  'servo_pixel.ino': `#include <Servo.h>
#include <Adafruit_NeoPixel.h>

Servo servo;
Adafruit_NeoPixel pixel(1, PIN_NEOPIXEL, NEO_GRB + NEO_KHZ800);

void setup() {
  servo.attach(D1);
  pixel.begin();
}

void loop() {
  servo.write(servo.read() == 0 ? 180 : 0);
  pixel.setPixelColor(0, servo.read(), 0, 0);
  pixel.show();
  delay(500);
}
`,
});

test('Servo and Adafruit_NeoPixel: the platform\'s own over sketchbook libraries of the same name for other chips and for all, by make and by the IDE\'s builder', () => {
  bothRoutes(SERVO_PIXEL);
  const cache = readFileSync(join(ROOT, 'build', 'fw', 'sketches', 'servo_pixel', 'includes.cache'), 'utf8');
  const found = [...cache.matchAll(/"Includepath": "(.+)"/g)].map((m) => m[1]).slice(1);
  assert.deepEqual(found, [join(PLATFORM_LIBRARIES, 'Servo', 'src'), join(PLATFORM_LIBRARIES, 'Adafruit_NeoPixel', 'src')]);
});


// The received frame as rows of '#' (set) and '.', from columns x0..x1 and rows y0..y1.
function picture(frame, x0, x1, y0, y1) {
  const rows = [];
  for (let y = y0; y <= y1; y++) {
    let row = '';
    for (let x = x0; x <= x1; x++) row += frame[x + (y >> 3) * 128] >> (y & 7) & 1 ? '#' : '.';
    rows.push(row);
  }
  return rows;
}

test('TinySSD1306 (a display on Wire, a frame buffer and Print): by both routes; on the board the panel gets its set-up commands, the whole-panel window and the frame in chunks, as the SSD1306 takes them', () => {
  const sketch = join(KEPT, 'tiny_oled');
  bothRoutes(sketch);
  const board = boot('tiny_oled');
  const panel = board.attach(new I2cTarget({ address: 0x3c })); // it keeps every byte written to it
  board.runUntil(200 * MS); // at 100 kHz: about 3 ms a transfer
  assert.equal(board.halted, null);
  assert.deepEqual(panel.violations, []);
  const writes = panel.transactions.filter((t) => !t.read);
  assert.equal(writes.length, panel.transactions.length);
  for (const t of writes) assert.ok(t.acked && t.bytes.length <= 32, JSON.stringify(t));
  // Commands (control byte 0x00), then data (0x40) only.
  const [setUp, window, ...data] = writes.map((t) => t.bytes);
  assert.equal(setUp[0], 0x00);
  for (const [what, bytes] of [['charge pump on', [0x8d, 0x14]], ['horizontal addressing', [0x20, 0x00]], ['64 rows', [0xa8, 0x3f]]]) {
    assert.ok(setUp.join().includes(bytes.join()), what);
  }
  assert.equal(setUp.at(-1), 0xaf, 'the display on last');
  assert.deepEqual(window, [0x00, 0x21, 0, 127, 0x22, 0, 7]);
  for (const d of data) assert.equal(d[0], 0x40);
  const frame = data.flatMap((d) => d.slice(1));
  assert.equal(frame.length, 1024);
  // The two corner pixels, and "Hi!" at (10, 8) in the library's own font: nothing else set.
  assert.equal(frame[0], 0x01);
  assert.equal(frame[1023], 0x80);
  assert.deepEqual(picture(frame, 10, 27, 8, 15), [
    '#...#...#.....#...',
    '#...#.........#...',
    '#...#..##.....#...',
    '#####...#.....#...',
    '#...#...#.....#...',
    '#...#...#.........',
    '#...#..###....#...',
    '..................',
  ]);
  const set = frame.reduce((n, b) => n + [...b.toString(2)].filter((c) => c === '1').length, 0);
  assert.equal(set, 2 + 17 + 9 + 6);
});

// A 1-Wire device at the pad of D2 (GPIO 28), with the bus's pull-up: it answers the first reset
// with a presence pulse (15..60 us after the release, 60..240 us long), takes two bytes, then
// sends `reply`, holding the bus low for the 15 us after the master starts a slot for each 0 bit
// (a master that samples later reads a 1). Later resets it leaves unanswered.
class OneWireDevice {
  constructor(pin, reply) {
    Object.assign(this, { pin, reply, received: [], steps: [], resets: 0, phase: 'idle', fallNs: null });
  }

  attach(board) {
    this.board = board;
    board.pads.pull(this.pin, 1);
    board.pads.levelListeners.push((pin, level, ns) => pin === this.pin && !this.holding && this.changed(level, ns));
    board.addTimedDevice(this);
  }

  hold(fromNs, toNs) {
    this.steps.push({ ns: fromNs, low: true }, { ns: toNs, low: false });
    this.board.reschedule();
  }

  changed(level, ns) {
    if (level === 0) {
      this.fallNs = ns;
      if (this.phase === 'reply') {
        const i = this.slot++;
        if (!(this.reply[i >> 3] >> (i & 7) & 1)) this.hold(ns, ns + 15e3);
      }
      return;
    }
    const lowNs = ns - this.fallNs;
    if (lowNs >= 480e3) {
      if (this.resets++ === 0) this.hold(ns + 30e3, ns + 150e3);
      this.phase = 'command';
      this.bits = [];
    } else if (this.phase === 'command') {
      this.bits.push(lowNs < 30e3 ? 1 : 0); // the device samples 15..60 us into the slot
      if (this.bits.length === 16) {
        for (let b = 0; b < 2; b++) this.received.push(this.bits.slice(8 * b, 8 * b + 8).reduce((v, bit, i) => v | bit << i, 0));
        this.phase = 'reply';
        this.slot = 0;
      }
    }
  }

  nextEventNs() {
    return this.steps.length ? this.steps[0].ns : Infinity;
  }

  advanceTo(ns) {
    while (this.steps.length && this.steps[0].ns <= ns) {
      const { ns: t, low } = this.steps.shift();
      this.holding = low;
      this.board.pads.drive(this.pin, low ? 0 : null, t);
    }
  }
}

test('TinyOneWire (1-Wire slots timed under noInterrupts): by both routes; at the pin a reset of 480 us or more, each slot low inside its window, presence and the bits read sampled within 15 us', (t) => {
  const sketch = join(KEPT, 'one_wire_slots');
  bothRoutes(sketch);
  const board = boot('one_wire_slots');
  const device = board.attach(new OneWireDevice(28, [0xa5, 0x3c]));
  board.runUntil(20 * MS);
  assert.equal(board.halted, null);
  assert.deepEqual(board.pads.conflicts, [], 'the master never drives the bus high');
  const symbols = readSymbols(imagePath('one_wire_slots', 'elf'));
  const result = (i) => board.mcu.readUint32(symbols.get('results').value + 4 * i) | 0;
  assert.deepEqual([result(0), result(1), result(2), result(3)], [1, 0xa5, 0x3c, 0], 'presence, the bytes read, no presence');
  assert.deepEqual(device.received, [0xcc, 0xbe]);

  // The master's own drive (the trace): each stretch low, and the next.
  const edges = board.trace.edges[28];
  const lows = edges.flatMap((e, i) => (e.level === '0' && edges[i + 1] ? [{ ns: e.ns, us: (edges[i + 1].ns - e.ns) / 1e3 }] : []));
  assert.equal(lows.length, 1 + 16 + 16 + 1, JSON.stringify(lows));
  const [reset, ...slots] = lows;
  assert.ok(reset.us >= 480 && reset.us < 500, `reset ${reset.us} us`);
  assert.ok(slots.at(-1).us >= 480, `the second reset ${slots.at(-1).us} us`);
  const span = (list) => `${Math.min(...list.map((s) => s.us))}..${Math.max(...list.map((s) => s.us))} us`;
  t.diagnostic(`reset low ${reset.us} us; write-1 low ${span(slots.slice(0, 16).filter((_, i) => [0xcc, 0xbe][i >> 3] >> (i & 7) & 1))}, write-0 ${span(slots.slice(0, 16).filter((_, i) => !([0xcc, 0xbe][i >> 3] >> (i & 7) & 1)))}, read ${span(slots.slice(16, 32))}`);
  const bits = [0xcc, 0xbe].flatMap((byte) => Array.from({ length: 8 }, (_, i) => byte >> i & 1));
  for (const [i, s] of slots.slice(0, 32).entries()) {
    const [lo, hi, what] = i >= 16 ? [1, 15, 'read'] : bits[i] ? [1, 15, 'write-1'] : [60, 120, 'write-0'];
    assert.ok(s.us >= lo && s.us <= hi, `slot ${i} (${what}): low ${s.us} us`);
    // A slot 60 us at least, and 1 us of recovery before the next.
    const next = slots[i + 1];
    assert.ok((next.ns - s.ns) / 1e3 >= 61, `slot ${i}: ${(next.ns - s.ns) / 1e3} us to the next`);
  }
});

test('MediaKeys (a consumer control appending its own report, ID 3, from a static constructor): by both routes; the host finds its report beside the keyboard\'s and reads volume, mute and play/pause by name', () => {
  bothRoutes(join(KEPT, 'media_remote'));
  const { board, host } = bootWithUsb('media_remote');
  host.connect();
  host.openPort();
  assert.deepEqual([...host.hid.reports.fields.input.keys()].sort(), [2, 3], 'the keyboard (2) and the media keys (3)');
  host.write('+-mpk');
  board.runFor(60 * MS);
  const media = host.hidEvents.filter((e) => e.type === 'consumer').map((e) => e.names.join('+') || 'none');
  assert.deepEqual(media, ['VolumeIncrement', 'none', 'VolumeDecrement', 'none', 'Mute', 'none', 'PlayPause', 'none']);
  assert.deepEqual(host.hidReports.filter((r) => r.bytes[0] === 3).slice(0, 2).map((r) => [...r.bytes]), [[3, 0xe9, 0x00], [3, 0, 0]]);
  assert.equal(host.typed, 'ok', 'the keyboard beside it');
  assertCleanBus(assert, board, host);
});

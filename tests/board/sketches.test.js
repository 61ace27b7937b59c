// Sketches built the Arduino way: a sketch folder from anywhere through make, and every image of
// the build through arduino-builder and the platform folder, as the Arduino IDE builds them.
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { ROOT, runAsUser, builderCommand, sharedIdeInstall } from './helpers.js';
import { PROGRAMS } from '../../sim/programs.js';
import { checkStage2 } from '../../sim/image.js';
import { readSections, readSymbols } from '../../sim/symbols.js';

const TMP = mkdtempSync(join(tmpdir(), 'sketches-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const run = runAsUser;
const make = (...args) => run('make', args);

function writeSketch(dir, files) {
  mkdirSync(dir, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  return dir;
}

// "1.001 s  text" lines of the virtual board's plain mode -> [{ s, text }]
const events = (out) =>
  out.split('\n').map((l) => /^(\d+\.\d{3}) s {2}(.*)$/.exec(l)).filter(Boolean).map((m) => ({ s: Number(m[1]), text: m[2] }));

// What a maker writes: a helper defined below loop(), a variable left unused, a second .ino and a
// .cpp with its header. Two 100 ms flashes of the red LED, then a 600 ms pause.
const BLINK_TWICE = {
  'blink_twice.ino': `#include "pattern.h"

void setup() {
  pinMode(17, OUTPUT);
}

void loop() {
  int unused = 3;
  for (int i = 0; i < flashes(); i++) blinkOnce(100);
  pause();
}

void blinkOnce(unsigned long ms) {
  digitalWrite(17, LOW);
  delay(ms);
  digitalWrite(17, HIGH);
  delay(ms);
}
`,
  'pause.ino': 'void pause() {\n  delay(600);\n}\n',
  'pattern.h': '#pragma once\nint flashes();\n',
  'pattern.cpp': '#include "pattern.h"\n\nint flashes() { return 2; }\n',
};

test('a sketch folder made outside the repository builds, runs on the virtual board and flashes, changing no file of the repository', () => {
  const gitStatus = () => run('git', ['status', '--porcelain']);
  const before = gitStatus();
  assert.equal(before.code, 0, `git status: ${before.out}`);
  const sketch = writeSketch(join(TMP, 'blink_twice'), BLINK_TWICE);
  const builtAt = () => PROGRAMS.map((p) => statSync(join(ROOT, 'build', 'fw', `${p}.uf2`), { throwIfNoEntry: false })?.mtimeMs);
  const programsBefore = builtAt();

  const build = make('build', `P=${sketch}`);
  assert.equal(build.code, 0, build.out);
  // A warning at the sketch's own line (the #line directives), not an error.
  assert.match(build.out, /blink_twice\.ino:8:\d+: warning: unused variable 'unused'/);
  assert.match(build.out, /^blink_twice: flash \d+ B/m);
  // Only what this image needs: no program's image was made again.
  assert.deepEqual(builtAt(), programsBefore);

  const sim = make('sim', `P=${sketch}`, 'ARGS=--seconds 2 --plain --fast');
  assert.equal(sim.code, 0, sim.out);
  const led = events(sim.out).filter((e) => e.text.startsWith('GPIO17 '));
  assert.equal(led[0].text, 'GPIO17 low', 'pinMode drives the pin low');
  const t0 = led[1].s;
  assert.deepEqual(led.slice(1).map((e) => [Number((e.s - t0).toFixed(3)), e.text.split(' ')[1]]), [
    [0, 'high'], [0.1, 'low'], [0.2, 'high'], [0.9, 'low'], [1, 'high'], [1.1, 'low'], [1.2, 'high'],
  ]);

  const drive = writeSketch(join(TMP, 'drive'), { 'INFO_UF2.TXT': 'UF2 Bootloader v3.0\nModel: Raspberry Pi RP2\nBoard-ID: RPI-RP2\n' });
  const flash = make('flash', `P=${sketch}`, `ARGS=--drive ${drive}`);
  assert.equal(flash.code, 0, flash.out);
  assert.deepEqual(readFileSync(join(drive, 'blink_twice.uf2')), readFileSync(join(ROOT, 'build', 'fw', 'blink_twice.uf2')));

  assert.equal(gitStatus().out, before.out, 'no file of the repository changed');
});

test('a broken sketch fails its own image with the compiler\'s message at its own line, and nothing else', () => {
  const broken = writeSketch(join(TMP, 'broken'), { 'broken.ino': 'void setup() {}\n\nvoid loop() {\n  delay(10)\n}\n' });
  const build = make('build', `P=${broken}`);
  assert.notEqual(build.code, 0);
  assert.match(build.out, /broken\.ino:4:\d+: error: expected ';'/);

  const other = make('sim', 'P=lamp_blink', 'ARGS=--seconds 0.6 --plain --fast');
  assert.equal(other.code, 0, other.out);
  assert.ok(events(other.out).some((e) => e.text === 'GPIO17 high'), other.out);
});

test('clear errors for a folder without its .ino, a missing folder, an .ino that is not its folder\'s and an unknown name', () => {
  const stray = writeSketch(join(TMP, 'stray'), { 'other.ino': 'void setup() {}\nvoid loop() {}\n' });
  const cases = [
    [['make', ['build', `P=${stray}`]], /stray is not a sketch folder: it holds no stray\.ino/],
    [['make', ['build', `P=${join(TMP, 'not there')}`]], /not there: no such folder$/m],
    [['make', ['sim', `P=${join(stray, 'other.ino')}`]], /other\.ino is not its folder's main sketch/],
    [['make', ['build', 'P=no_such_program']], /unknown program 'no_such_program'; the programs are: knob_tone.*; the examples: pwm_fade/],
    [['node', ['sim/cli.js', stray]], /stray is not a sketch folder: it holds no stray\.ino/],
    [['node', ['sim/cli.js', 'no_such_program']], /unknown program 'no_such_program'; .*or give a sketch folder/],
  ];
  for (const [[cmd, args], message] of cases) {
    const r = run(cmd, args);
    assert.notEqual(r.code, 0, `${cmd} ${args.join(' ')}`);
    assert.match(r.out, message, `${cmd} ${args.join(' ')}`);
    // One line of its own (make adds its "***" line), no CMake error with its call stack.
    assert.equal(r.out.split('\n').filter((l) => l && !/^make: \*\*\* /.test(l)).length, 1, r.out);
  }
});

test('a sketch in a folder whose path holds a space, given by its .ino, and an example by its name', () => {
  const sketch = writeSketch(join(TMP, 'my sketches', 'red_on'), { 'red_on.ino': 'void setup() {\n  pinMode(17, OUTPUT);\n}\n\nvoid loop() {}\n' });
  const runs = [
    [join(sketch, 'red_on.ino'), 'GPIO17 low'],
    ['rgb_led', 'GPIO25 '],
  ];
  for (const [p, first] of runs) {
    const sim = make('sim', `P=${p}`, 'ARGS=--seconds 0.1 --plain --fast');
    assert.equal(sim.code, 0, sim.out);
    assert.ok(events(sim.out).some((e) => e.text.startsWith(first)), sim.out);
  }
});

// The images the CMake build makes: name, main .ino and build definitions.
const IMAGES = readFileSync(join(ROOT, 'cmake', 'images.cmake'), 'utf8')
  .split('\n')
  .map((line) => /^firmware_image\((\w+) (\S+\.ino)((?: [^\s)]+)*)\)/.exec(line))
  .filter(Boolean)
  .map(([, name, ino, defines]) => ({ name, ino, defines: defines.split(' ').filter(Boolean) }));

// Vector table entries that must point at the core's own code, by symbol.
const VECTORS = [
  [0, '__stack_top'],
  [1, 'reset_handler'],
  [16, 'isr_timer_0'],
  [16 + 5, 'isr_usbctrl'],
];

// The builder route on fewer images than the build makes: the six programs (one with a build
// definition) and an example for each library of the core's own that a sketch includes (each
// brings its own headers and sources into the builder's library discovery). What the other
// images would add is their sketch's code, which both routes compile with the same flags.
const BUILDER_IMAGES = [...PROGRAMS, 'serial1_echo', 'i2c_eeprom', 'spi_shift_registers', 'restart_counter', 'print_formats'];

// Runs `cmd args` for every job at once, up to the machine's cores at a time.
async function runAll(jobs) {
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const i = next++;
      const [cmd, args] = jobs[i];
      results[i] = await new Promise((done) => {
        const child = spawn(cmd, args, { cwd: ROOT });
        let out = '';
        child.stdout.on('data', (d) => (out += d));
        child.stderr.on('data', (d) => (out += d));
        child.on('close', (code) => done({ code, out }));
      });
    }
  };
  await Promise.all(Array.from({ length: Math.min(availableParallelism(), jobs.length) }, worker));
  return results;
}

test('images built by arduino-builder through the installed platform folder are the CMake build\'s, byte for byte and symbol for symbol', async (t) => {
  assert.deepEqual(PROGRAMS.filter((p) => !IMAGES.some((i) => i.name === p)), [], 'every program is in cmake/images.cmake');
  const chosen = IMAGES.filter((i) => BUILDER_IMAGES.includes(i.name));
  assert.equal(chosen.length, BUILDER_IMAGES.length, 'every image chosen for the builder is in cmake/images.cmake');
  const sketchbook = join(TMP, 'sketchbook');
  const install = make('arduino-install', `SKETCHBOOK=${sketchbook}`);
  assert.equal(install.code, 0, install.out);
  assert.equal(realpathSync(join(sketchbook, 'hardware', 'tinycore')), realpathSync(join(ROOT, 'hardware', 'tinycore')));

  const images = join(TMP, 'images');
  mkdirSync(images);
  // The builds on the install and the core the test files share (the same make arduino-install,
  // the core compiled once and kept, as the IDE keeps it), all at once.
  const shared = sharedIdeInstall();
  const jobs = chosen.map(({ name, ino, defines }) => builderCommand(shared.sketchbook, join(ROOT, ino), join(TMP, 'builder', name),
    { cache: shared.cache, prefs: defines.length ? `build.extra_flags=${defines.map((d) => `-D${d}`).join(' ')}` : undefined }));
  const results = await runAll(jobs);
  chosen.forEach(({ name, ino }, i) => {
    const r = results[i];
    assert.equal(r.code, 0, `${name}: ${r.out}`);
    const buildPath = join(TMP, 'builder', name);
    for (const ext of ['elf', 'bin', 'uf2']) copyFileSync(join(buildPath, `${basename(ino)}.${ext}`), join(images, `${name}.${ext}`));
    const bin = readFileSync(join(images, `${name}.bin`));
    assert.equal(Number(/Sketch uses (\d+) bytes/.exec(r.out)?.[1]), bin.length, `${name}: the size the builder reports`);
  });

  // The board tests read an image's bytes and its ELF's symbols: with both the same as the CMake
  // build's, every board test passes on these images as it does on those.
  await t.test('the same .bin and .uf2 as the CMake build, and the same symbols at the same addresses', () => {
    for (const { name } of chosen) {
      for (const ext of ['bin', 'uf2']) {
        assert.ok(readFileSync(join(images, `${name}.${ext}`)).equals(readFileSync(join(ROOT, 'build', 'fw', `${name}.${ext}`))), `${name}.${ext}`);
      }
      // The functions and variables (STT_FUNC, STT_OBJECT), which the tests look up; the file
      // names and debug labels differ, as each route names its objects its own way.
      const symbols = (dir) => [...readSymbols(join(dir, `${name}.elf`))]
        .filter(([, v]) => v.type === 1 || v.type === 2).map(([k, v]) => `${k} ${v.value} ${v.size}`).sort();
      assert.ok(symbols(images).length > 50, `${name}: its functions and variables`);
      assert.deepEqual(symbols(images), symbols(join(ROOT, 'build', 'fw')), `${name}: symbols`);
    }
  });

  await t.test('stage 2 with its CRC, and the vector table on the core\'s start-up and handlers', () => {
    for (const { name } of chosen) {
      const bin = readFileSync(join(images, `${name}.bin`));
      checkStage2(bin, name);
      const symbols = readSymbols(join(images, `${name}.elf`));
      for (const [i, symbol] of VECTORS) {
        assert.equal(bin.readUInt32LE(0x100 + 4 * i), symbols.get(symbol)?.value, `${name}: vector ${i} is ${symbol}`);
      }
      const start = readSections(join(images, `${name}.elf`)).get('.boot_text');
      const offset = symbols.get('reset_handler').value - start.addr;
      assert.ok(offset >= 0 && offset < start.size, `${name}: the reset handler runs from flash`);
    }
  });
});

// Libraries the way the Arduino IDE finds and builds them: a sketchbook's libraries folder in the
// 1.5 layout (src/, library.properties), the old flat one (utility/) and headers only, and a
// sketch's own src/ folder, built through make and through arduino-builder with the platform folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { ROOT, runAsUser } from './helpers.js';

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
writeTree(LIBRARIES, {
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

function builderHardware() {
  const bin = process.env.PATH.split(delimiter).find((dir) => existsSync(join(dir, 'arduino-builder')));
  assert.ok(bin, 'arduino-builder is not installed (make setup installs it)');
  return join(bin, '..', 'share', 'arduino-builder');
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

  const install = make('arduino-install', `SKETCHBOOK=${SKETCHBOOK}`);
  assert.equal(install.code, 0, install.out);
  const share = builderHardware();
  const buildPath = join(TMP, 'builder');
  mkdirSync(buildPath);
  const ide = runAsUser('arduino-builder', ['-compile', '-hardware', join(SKETCHBOOK, 'hardware'), '-hardware', share,
    '-tools', share, '-libraries', LIBRARIES, '-fqbn', 'tinycore:rp2040:xiao', '-core-api-version', '10819',
    '-build-path', buildPath, join(SKETCH, 'tally_ring.ino')]);
  assert.equal(ide.code, 0, ide.out);
  for (const ext of ['bin', 'uf2']) {
    assert.ok(readFileSync(join(buildPath, `tally_ring.ino.${ext}`)).equals(readFileSync(join(ROOT, 'build', 'fw', `tally_ring.${ext}`))), ext);
  }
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

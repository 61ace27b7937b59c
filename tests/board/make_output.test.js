// What make prints: the images asked for and their sizes, the program's own output, and no build
// system chatter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, runAsUser } from './helpers.js';
import { PROGRAMS } from '../../sim/programs.js';

const TMP = mkdtempSync(join(tmpdir(), 'make-output-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

function make(...args) {
  const r = runAsUser('make', args);
  return { code: r.code, lines: r.out.split('\n').filter(Boolean) };
}

const SIZE_LINE = /^(\w+): flash \d+ B, static RAM \d+ B/;
const sized = (lines) => lines.map((l) => SIZE_LINE.exec(l)?.[1]).filter(Boolean).sort();

test('make firmware builds and sizes the six programs only; make test-images has an image of every folder of tests/images and examples', () => {
  const fw = join(TMP, 'fw');
  const firmware = make('firmware', `FW=${fw}`);
  assert.equal(firmware.code, 0, firmware.lines.join('\n'));
  assert.deepEqual(sized(firmware.lines), [...PROGRAMS].sort());
  assert.deepEqual(firmware.lines.filter((l) => !SIZE_LINE.test(l)), [], 'nothing but the sizes');

  // Every image cmake/images.cmake names under tests/ or examples/ is one of test-images' (the
  // build adds it there), and its output passes the filter just seen; each image's board tests
  // find it built. What is left to see is that no folder was forgotten.
  const listed = readFileSync(join(ROOT, 'cmake', 'images.cmake'), 'utf8').split('\n')
    .map((l) => /^firmware_image\((\w+) (?:tests\/images|examples)\/(\w+)\/(\w+)\.ino/.exec(l)).filter(Boolean);
  for (const [, name, folder, ino] of listed) assert.deepEqual([folder, ino], [name, name], `${name}: named after its folder`);
  const folders = [...readdirSync(join(ROOT, 'tests', 'images')), ...readdirSync(join(ROOT, 'examples'))];
  assert.deepEqual(listed.map((m) => m[1]).sort(), folders.sort(), 'every folder of tests/images and examples');
});

test('make sim shows the run and, at most, the size of the image it rebuilt', () => {
  const r = make('sim', 'P=lamp_blink', 'ARGS=--seconds 0.6 --plain --fast');
  assert.equal(r.code, 0, r.lines.join('\n'));
  const other = r.lines.filter((l) => !/^\d+\.\d{3} s {2}/.test(l) && !/^lamp_blink: flash /.test(l));
  assert.deepEqual(other, [], 'no progress lines, "Built target" lines or jobserver warnings');
  assert.ok(r.lines.some((l) => l.endsWith('  GPIO17 high')), r.lines.join('\n'));
});

// Code written for the chip API builds the same through both routes: the chip_api_probe image
// through arduino-builder with the platform folder is byte for byte the one cmake makes, and a
// function outside the API's subset here stops the build naming it (it is not declared).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, imagePath, runAsUser, buildThroughBuilder } from './helpers.js';

const TMP = mkdtempSync(join(tmpdir(), 'chip-api-builds-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const make = (...args) => runAsUser('make', args);

test('chip_api_probe through arduino-builder and the platform folder is the image cmake makes', () => {
  const libraries = join(TMP, 'Arduino', 'libraries');
  mkdirSync(libraries, { recursive: true });
  const { buildPath } = buildThroughBuilder(join(ROOT, 'tests', 'images', 'chip_api_probe', 'chip_api_probe.ino'),
    join(TMP, 'builder'), { libraries });
  assert.ok(readFileSync(join(buildPath, 'chip_api_probe.ino.bin')).equals(readFileSync(imagePath('chip_api_probe', 'bin'))),
    'the same image');
});

test('a chip API function outside the subset stops the build, named', () => {
  const dir = join(TMP, 'beyond_subset');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'beyond_subset.ino'),
    '#include "pico/stdlib.h"\n\nvoid setup() { gpio_set_slew_rate(2, 1); }\n\nvoid loop() {}\n');
  const r = make('build', `P=${dir}`);
  assert.notEqual(r.code, 0, r.out);
  assert.match(r.out, /beyond_subset\.ino:3:\d+: error: 'gpio_set_slew_rate' was not declared in this scope/);
});

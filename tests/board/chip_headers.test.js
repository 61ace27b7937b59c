// The chip API's register headers (core/hardware/regs, core/hardware/structs) are the generator's
// output, committed: running scripts/chip-headers.js again on the register map gives the same
// bytes, and every struct member sits at its register's offset (each header's static asserts,
// compiled here as C and as C++).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generate } from '../../scripts/chip-headers.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The register map sits beside the repository (../shared/reference), unless RP2040_SVD names it.
const svd = process.env.RP2040_SVD ?? join(root, '..', 'shared', 'reference', 'rp2040.svd');
const core = join(root, 'core');
const noMap = existsSync(svd) ? false : `no register map at ${svd} (set RP2040_SVD)`;

test('the committed register headers are exactly what the generator makes', { skip: noMap }, () => {
  const files = generate(readFileSync(svd, 'utf8'));
  for (const [rel, text] of files) {
    const path = join(core, 'hardware', rel);
    assert.ok(existsSync(path), `${rel} is missing: run node scripts/chip-headers.js`);
    assert.ok(readFileSync(path, 'utf8') === text, `${rel} differs from the generator's output`);
  }
  for (const dir of ['regs', 'structs']) {
    for (const name of readdirSync(join(core, 'hardware', dir))) {
      assert.ok(files.has(`${dir}/${name}`), `hardware/${dir}/${name} is not the generator's`);
    }
  }
});

test('every struct member sits at its register offset, in C and in C++', () => {
  const dir = mkdtempSync(join(tmpdir(), 'chip-headers-'));
  const includes = readdirSync(join(core, 'hardware', 'structs'))
    .map((name) => `#include "hardware/structs/${name}"\n`).join('') + '#include "pico.h"\n';
  for (const [lang, compiler, std] of [['c', 'arm-none-eabi-gcc', '-std=c11'], ['cpp', 'arm-none-eabi-g++', '-std=gnu++17']]) {
    const src = join(dir, `all.${lang}`);
    writeFileSync(src, includes);
    execFileSync(compiler, ['-mcpu=cortex-m0plus', '-mthumb', std, '-Wall', '-Wextra', '-Werror',
      `-I${core}`, '-fsyntax-only', src], { stdio: 'pipe' });
  }
});

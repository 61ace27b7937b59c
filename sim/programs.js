// The programs the build makes, and where their images are.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
export const BUILD_DIR = join(ROOT, 'build', 'fw');
export const PROGRAMS = ['knob_tone', 'knob_monitor', 'lamp_blink', 'rgb_cycle', 'rgb_cycle_alt', 'pin_sweep'];

export class UnknownProgram extends Error {}

// A program name or a path to an image file.
export function imageFor(nameOrPath) {
  if (/\.(uf2|bin)$/.test(nameOrPath)) return resolve(nameOrPath);
  if (!PROGRAMS.includes(nameOrPath)) {
    throw new UnknownProgram(`unknown program '${nameOrPath}'; the programs are: ${PROGRAMS.join(', ')}`);
  }
  return join(BUILD_DIR, `${nameOrPath}.uf2`);
}

export function isBuilt(name) {
  return existsSync(join(BUILD_DIR, `${name}.uf2`));
}

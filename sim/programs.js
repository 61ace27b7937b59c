// The programs the build makes, and where their images are.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
// XIAO_BUILD_DIR points elsewhere, e.g. at a build made with other flags.
export const BUILD_DIR = process.env.XIAO_BUILD_DIR ?? join(ROOT, 'build', 'fw');
export const PROGRAMS = ['knob_tone', 'knob_monitor', 'lamp_blink', 'rgb_cycle', 'rgb_cycle_alt', 'pin_sweep'];


// The program an image was built from, judged by its file name ('build/fw/knob_tone.uf2') or
// its sketch folder's ('rgb_cycle/').
export function programOf(nameOrPath) {
  const base = nameOrPath.replace(/[\\/]+$/, '').split(/[\\/]/).pop().replace(/\.(uf2|bin)$/, '');
  return PROGRAMS.includes(base) ? base : null;
}

export class UnknownProgram extends Error {}

// A program name, a sketch folder (its image, as `make build P=DIR` names it after the folder) or
// a path to an image file.
export function imageFor(nameOrPath) {
  if (/\.(uf2|bin)$/.test(nameOrPath)) return resolve(nameOrPath);
  if (PROGRAMS.includes(nameOrPath)) return join(BUILD_DIR, `${nameOrPath}.uf2`);
  if (statSync(nameOrPath, { throwIfNoEntry: false })?.isDirectory()) {
    const name = basename(resolve(nameOrPath));
    if (!existsSync(join(nameOrPath, `${name}.ino`))) {
      throw new UnknownProgram(`${nameOrPath} is not a sketch folder: it holds no ${name}.ino (a sketch folder is named after its main .ino)`);
    }
    return join(BUILD_DIR, `${name}.uf2`);
  }
  throw new UnknownProgram(
    `unknown program '${nameOrPath}'; the programs are: ${PROGRAMS.join(', ')}; or give a sketch folder or an image file`);
}

export function isBuilt(name) {
  return existsSync(join(BUILD_DIR, `${name}.uf2`));
}

// The sketch folder each image of the build is made from (cmake/images.cmake).
function imageFolders() {
  const text = readFileSync(join(ROOT, 'cmake', 'images.cmake'), 'utf8');
  return new Map([...text.matchAll(/^firmware_image\((\w+) (\S+)\/\w+\.ino\b/gm)].map((m) => [m[1], join(ROOT, m[2])]));
}

// A sketch's own file beside its .ino (`parts` for parts.json, what it has wired to the board;
// `test` for test.json, its scenario), found from a sketch folder, a program's or an example's
// name, or an image of the build's file (build/fw/NAME.uf2). An image made from another image's
// folder with other settings (rgb_cycle_alt from rgb_cycle/) has NAME.parts.json and
// NAME.test.json there. Null when there is none.
export function sketchFileOf(nameOrPath, kind) {
  let folder, image;
  if (statSync(nameOrPath, { throwIfNoEntry: false })?.isDirectory()) {
    folder = resolve(nameOrPath);
    image = basename(folder);
  } else {
    image = basename(nameOrPath).replace(/\.(uf2|bin)$/, '');
    folder = imageFolders().get(image);
    if (!folder) return null;
  }
  const file = join(folder, basename(folder) === image ? `${kind}.json` : `${image}.${kind}.json`);
  return existsSync(file) ? file : null;
}

// A folder of sketch folders (examples/): the sketches in it that have a test.json, by path.
export function sketchesWithScenarios(folder) {
  if (!statSync(folder, { throwIfNoEntry: false })?.isDirectory()) return null;
  if (existsSync(join(folder, `${basename(resolve(folder))}.ino`))) return null;
  return readdirSync(folder, { withFileTypes: true })
    .filter((d) => d.isDirectory() && existsSync(join(folder, d.name, `${d.name}.ino`)) && existsSync(join(folder, d.name, 'test.json')))
    .map((d) => join(folder, d.name))
    .sort();
}

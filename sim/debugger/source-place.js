// Where an address of an image's code comes from, for reports such as a fault's: 'file:line'
// from the ELF's line information through binutils' addr2line when it is installed, else the
// function the address falls in, from the symbol table. Where the line is the core's, inlined
// into the sketch's code, the sketch's line follows: 'core/arduino/print.h:32, inlined into
// lamp/lamp.ino:7'.
import { spawnSync } from 'node:child_process';
import { existsSync, realpathSync } from 'node:fs';
import { dirname, isAbsolute, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readSymbols } from '../symbols.js';

// This tree's core: its lines are the library's, not the sketch's.
const CORE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'core');

const STT_FUNC = 2;
const STB_WEAK = 2;
export const ADDR2LINE = 'arm-none-eabi-addr2line';

// Returns address -> place (or null). root: paths under it are shown relative to it.
export function placeFinder(elfPath, { root = null, addr2line = ADDR2LINE } = {}) {
  if (!elfPath || !existsSync(elfPath)) return () => null;
  let functions = null;
  const base = root && existsSync(root) ? realpathSync(root) : root;
  const core = existsSync(CORE) ? realpathSync(CORE) : CORE;
  const shown = (file) => (base && isAbsolute(file) && !relative(base, file).startsWith('..') ? relative(base, file) : file);
  return (address) => {
    const chain = sourceLines(elfPath, address, addr2line);
    if (chain.length) {
      const [inner] = chain;
      const inCore = (file) => isAbsolute(file) && !relative(core, file).startsWith('..');
      const caller = inCore(inner.file) ? chain.find((l) => !inCore(l.file)) : null;
      const place = `${shown(inner.file)}:${inner.line}`;
      return caller ? `${place}, inlined into ${shown(caller.file)}:${caller.line}` : place;
    }
    // A function's own name before the weak aliases that share its code (the unused handlers).
    functions ??= [...readSymbols(elfPath)]
      .filter(([, s]) => s.type === STT_FUNC && s.size)
      .sort(([, a], [, b]) => (a.bind === STB_WEAK) - (b.bind === STB_WEAK))
      .map(([name, s]) => ({ name, start: s.value & ~1, end: (s.value & ~1) + s.size }));
    const f = functions.find((fn) => address >= fn.start && address < fn.end);
    return f ? `${f.name}+0x${(address - f.start).toString(16)}` : null;
  };
}

// The address's lines, the innermost first, then each line its code was inlined into, out to
// the function that holds it; [] when unknown. Files through links resolved: an image built from
// the platform folder linked into a sketchbook still names the repository's files.
function sourceLines(elfPath, address, addr2line) {
  const r = spawnSync(addr2line, ['-i', '-e', elfPath, '0x' + (address >>> 0).toString(16)], { encoding: 'utf8' });
  if (r.error || r.status !== 0) return [];
  const lines = [];
  for (const text of r.stdout.split('\n')) {
    // 'path/file.cpp:12' or 'path/file.cpp:12 (discriminator 1)'; '??:0' or 'file:?' when unknown
    const m = /^(.*):(\d+)(?: \(discriminator \d+\))?$/.exec(text.trim());
    if (!m || m[1] === '??' || m[2] === '0') break;
    const file = isAbsolute(m[1]) && existsSync(m[1]) ? realpathSync(m[1]) : m[1];
    lines.push({ file, line: Number(m[2]) });
  }
  return lines;
}

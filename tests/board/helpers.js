// Shared by the board tests: where the images are, and small measurements on pin traces.
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { basename, delimiter, dirname, join, resolve } from 'node:path';
import assert from 'node:assert/strict';
import { VirtualBoard } from '../../sim/board.js';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BUILD = process.env.XIAO_BUILD_DIR ?? join(ROOT, 'build', 'fw');
export const MS = 1e6; // ns

export function imagePath(name, ext = 'uf2') {
  const path = join(BUILD, `${name}.${ext}`);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the images first (make firmware; the test images: make test-images)`);
  return path;
}

export function boot(name, options) {
  return VirtualBoard.fromFile(imagePath(name), options);
}

// The driven levels of a pin as [{ ns, level }], from its first driven edge.
export const drivenEdges = (board, pin) => board.trace.drivenEdges(pin);

// A stop for board.runUntil, which asks it after every instruction: `test()` asked only when
// `count()` (the host's packets, a part's log) has changed since it last asked.
export function whenChanged(count, test) {
  let seen = -1;
  return () => {
    const n = count();
    if (n === seen) return false;
    seen = n;
    return test();
  };
}

// First time at which clk_sys reached `hz`.
export function clockReached(board, hz) {
  return board.clockLog.find((c) => c.hz === hz)?.ns;
}

// A command as a user runs it: outside the test runner's own make and its jobserver, with the
// images where make puts them. A `make` run holds a lock on each build tree it configures: test
// files run side by side, and two makes in one tree would configure it under each other.
export function runAsUser(cmd, args, extra = {}) {
  const [command, argv, options] = asUser(cmd, args, extra);
  const r = spawnSync(command, argv, { ...options, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.error) throw r.error;
  return { code: r.status, out: r.stdout + r.stderr };
}

// runAsUser's command, arguments and spawn options, for a command to run alongside the test.
export function asUser(cmd, args, extra = {}) {
  const env = { ...process.env, ...extra };
  for (const k of ['MAKEFLAGS', 'MFLAGS', 'MAKELEVEL', 'XIAO_BUILD_DIR', 'NODE_TEST_CONTEXT']) if (!(k in extra)) delete env[k];
  if (cmd === 'make') {
    mkdirSync(join(ROOT, 'build'), { recursive: true });
    // Nested, always in the same order: two runs never wait on each other's second lock.
    const locks = makeTrees(args).sort().flatMap((tree) => ['flock', `${tree}.lock`]);
    [cmd, args] = [locks[0], [...locks.slice(1), 'make', ...args]];
  }
  return [cmd, args, { cwd: ROOT, env }];
}

// The build trees (the Makefile's FW, TOOLS and HOST folders) that `make ARGS` configures and
// builds in; all of them for a target not named here.
function makeTrees(args) {
  const given = (name, tree) => {
    const value = args.find((a) => a.startsWith(`${name}=`))?.slice(name.length + 1);
    return value === undefined ? join(ROOT, tree) : resolve(ROOT, value);
  };
  const [fw, debug, tools, host] = [given('FW', 'build/fw'), given('FW', 'build/debug'), given('TOOLS', 'build/tools'), given('HOST', 'build/host')];
  const targets = args.filter((a) => !a.includes('='));
  const trees = new Set();
  for (const target of targets.length ? targets : ['all']) {
    const uses = {
      all: [fw], firmware: [fw], 'test-images': [fw], build: [fw], sim: [fw], 'sim-test': [fw], web: [fw], bench: [fw],
      debug: [debug], tools: [tools], monitor: [tools], flash: [fw, tools], 'board-check': [fw, tools],
      'arduino-install': [fw, tools], 'host-test': [host], setup: [], 'setup-test': [],
    }[target] ?? [fw, debug, tools, host];
    for (const tree of uses) trees.add(tree);
  }
  return trees.size ? [...trees] : [fw];
}

// arduino-builder's own folder (its hardware and tools: the ctags recipe), beside the program.
export function builderHardware() {
  const bin = process.env.PATH.split(delimiter).find((dir) => existsSync(join(dir, 'arduino-builder')));
  assert.ok(bin, 'arduino-builder is not installed (make setup installs it)');
  return join(bin, '..', 'share', 'arduino-builder');
}

// arduino-builder as the IDE runs it, on the platform folder `make arduino-install` put in
// `sketchbook`: the command that builds the sketch `ino` into `buildPath` (made here), with a
// sketchbook's libraries folder, a build cache and preferences where the caller has them.
export function builderCommand(sketchbook, ino, buildPath, { libraries, cache, prefs } = {}) {
  const share = builderHardware();
  mkdirSync(buildPath, { recursive: true });
  const args = ['-compile', '-hardware', join(sketchbook, 'hardware'), '-hardware', share, '-tools', share];
  if (libraries) args.push('-libraries', libraries);
  args.push('-fqbn', 'tinycore:rp2040:xiao', '-core-api-version', '10819', '-build-path', buildPath);
  if (cache) args.push('-build-cache', cache);
  if (prefs) args.push('-prefs', prefs);
  return ['arduino-builder', [...args, ino]];
}

// The platform installed (make arduino-install) in a sketchbook the test files share, and the
// build cache where arduino-builder keeps the core it compiled, as the IDE keeps it from build to
// build: { sketchbook, cache } for builderCommand. The first file to ask installs and compiles
// the core (lamp_blink's build), under a lock; the others find them. The cache is kept per
// content of the core and the platform's files: a change to either compiles the core again.
let shared = null;
export function sharedIdeInstall() {
  if (shared) return shared;
  const artefacts = join(ROOT, 'build', 'test-artefacts');
  const sketchbook = join(artefacts, 'ide-sketchbook');
  const cache = join(artefacts, 'builder-cache', platformDigest());
  mkdirSync(cache, { recursive: true });
  const link = join(sketchbook, 'hardware', 'tinycore');
  const [make, makeArgs, options] = asUser('make', ['arduino-install', `SKETCHBOOK=${sketchbook}`]);
  const [builder, builderArgs] = builderCommand(sketchbook, join(ROOT, 'lamp_blink', 'lamp_blink.ino'), `${cache}.first`, { cache });
  const quote = (args) => args.map((a) => `'${a.replaceAll("'", "'\\''")}'`).join(' ');
  // Whether the link is there is asked under the lock: an install run again beside another file's
  // builds would replace the link under them.
  const platform = realpathSync(join(ROOT, 'hardware', 'tinycore'));
  const script = [
    `{ [ "$(readlink -f ${quote([link])})" = ${quote([platform])} ] || ${quote([make, ...makeArgs])}; }`,
    // A cache of the core as it was before goes.
    `[ -e ${quote([join(cache, 'ready')])} ] || { find ${quote([dirname(cache)])} -mindepth 1 -maxdepth 1 ! -name '${basename(cache)}*' -exec rm -rf {} + && ` +
      `${quote([builder, ...builderArgs])} && touch ${quote([join(cache, 'ready')])}; }`,
  ].join(' && ');
  const r = spawnSync('flock', [`${cache}.lock`, 'sh', '-c', script], { ...options, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.error) throw r.error;
  assert.equal(r.status, 0, r.stdout + r.stderr);
  shared = { sketchbook, cache };
  return shared;
}

// A digest of the core's sources and the platform's files (boards.txt, platform.txt).
function platformDigest() {
  const hash = createHash('sha256');
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile()) hash.update(`${path}\0`).update(readFileSync(path));
    }
  };
  walk(join(ROOT, 'core'));
  for (const file of ['boards.txt', 'platform.txt']) hash.update(readFileSync(join(ROOT, 'hardware', 'tinycore', 'rp2040', file)));
  return hash.digest('hex').slice(0, 16);
}

// builderCommand on the shared install and its cache (sharedIdeInstall), run to its end: it must
// succeed. Its build path (where `NAME.ino.bin` is) and what it printed.
export function buildThroughBuilder(ino, buildPath, { libraries, prefs } = {}) {
  const { sketchbook, cache } = sharedIdeInstall();
  const ide = runAsUser(...builderCommand(sketchbook, ino, buildPath, { libraries, prefs, cache }));
  assert.equal(ide.code, 0, ide.out);
  return { buildPath, out: ide.out };
}

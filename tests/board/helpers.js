// Shared by the board tests: where the images are, and small measurements on pin traces.
import { existsSync, mkdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { delimiter, dirname, join, resolve } from 'node:path';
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

// builderCommand run to its end: it must succeed. Its build path (where `NAME.ino.bin` is) and
// what it printed.
export function buildThroughBuilder(sketchbook, ino, buildPath, options) {
  const ide = runAsUser(...builderCommand(sketchbook, ino, buildPath, options));
  assert.equal(ide.code, 0, ide.out);
  return { buildPath, out: ide.out };
}

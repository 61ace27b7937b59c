// Upload from the Arduino IDE (1.8): the IDE expands the upload recipe from a narrower set of
// properties than the builder's compile recipes get, so a recipe that builds can still fail to
// upload. Here the recipe is expanded the way the IDE expands it and run against a boot drive
// made of a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, imagePath, runAsUser } from './helpers.js';

const PLATFORM = join(ROOT, 'hardware', 'tinycore', 'rp2040');
const TMP = mkdtempSync(join(tmpdir(), 'upload-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

// key=value lines; # starts a comment line.
function readProperties(file) {
  const map = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const t = line.trim();
    if (!t || t.startsWith('#')) continue;
    const eq = t.indexOf('=');
    if (eq > 0) map.set(t.slice(0, eq).trim(), t.slice(eq + 1).trim());
  }
  return map;
}

// The entries under `prefix.`, with the prefix taken off.
const subtree = (map, prefix) =>
  new Map([...map].filter(([k]) => k.startsWith(`${prefix}.`)).map(([k, v]) => [k.slice(prefix.length + 1), v]));

// The IDE replaces {key} from the map, pass after pass, until nothing changes (at most 10).
function expand(text, props) {
  for (let i = 0; i < 10; i++) {
    let next = text;
    for (const [k, v] of props) next = next.split(`{${k}}`).join(v);
    if (next === text) break;
    text = next;
  }
  return text;
}

// Words split at spaces outside double quotes, the quotes dropped.
const splitCommand = (line) => [...line.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]);

// What the IDE's upload has: its own runtime.* preferences, the board's properties, then the
// upload tool's subtree of platform.txt, then the sketch's build folder and name. Nothing else of
// platform.txt is there.
function uploadProperties(board, buildPath, projectName) {
  const props = new Map([
    ['runtime.platform.path', PLATFORM],
    ['runtime.hardware.path', join(PLATFORM, '..')],
    ['runtime.ide.path', '/usr/share/arduino'],
    ['runtime.ide.version', '10819'],
    ['runtime.os', 'linux'],
    ['serial.port', '/dev/ttyACM0'],
    ['serial.port.file', 'ttyACM0'],
  ]);
  for (const [k, v] of subtree(readProperties(join(PLATFORM, 'boards.txt')), board)) props.set(k, v);
  const tool = props.get('upload.tool');
  assert.ok(tool, `boards.txt gives ${board} no upload.tool`);
  const toolProps = subtree(readProperties(join(PLATFORM, 'platform.txt')), `tools.${tool}`);
  assert.ok(toolProps.has('upload.pattern'), `platform.txt has no tools.${tool}.upload.pattern`);
  for (const [k, v] of toolProps) props.set(k, v);
  props.set('upload.verbose', props.get('upload.params.quiet') ?? '');
  props.set('build.path', buildPath);
  props.set('build.project_name', projectName);
  return props;
}

test('the upload recipe, expanded as the IDE expands it, leaves no property unexpanded and copies the image to the boot drive', () => {
  const tools = runAsUser('make', ['tools']);
  assert.equal(tools.code, 0, tools.out);

  const buildPath = join(TMP, 'build');
  mkdirSync(buildPath);
  copyFileSync(imagePath('lamp_blink'), join(buildPath, 'lamp_blink.uf2'));
  const props = uploadProperties('xiao', buildPath, 'lamp_blink');
  const line = expand(props.get('upload.pattern'), props);
  assert.doesNotMatch(line, /\{[^}]*\}/, `left unexpanded: ${line}`);

  const drive = join(TMP, 'media', 'RPI-RP2');
  mkdirSync(drive, { recursive: true });
  writeFileSync(join(drive, 'INFO_UF2.TXT'), 'UF2 Bootloader v3.0\nModel: Raspberry Pi RP2\nBoard-ID: RPI-RP2\n');
  const [cmd, ...args] = splitCommand(line);
  const env = { ...process.env, XIAO_FLASH_MOUNT_ROOTS: join(TMP, 'media'), XIAO_FLASH_SYSFS_ROOT: join(TMP, 'sys') };
  const r = spawnSync(cmd, args, { env, encoding: 'utf8' });
  assert.ifError(r.error);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.deepEqual(readFileSync(join(drive, 'lamp_blink.uf2')), readFileSync(imagePath('lamp_blink')));
});

// Scenarios (test.json) through the command line, as a maker's CI runs them: every example's
// own scenario with its parts, side by side, with a JUnit report; what a failed step prints and
// the exit codes; and bad test files, each refused before the run naming the step and field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from './helpers.js';

const CLI = join(ROOT, 'sim', 'cli.js');
const sim = (...args) => {
  const cwd = typeof args.at(-1) === 'object' ? args.pop().cwd : ROOT;
  const r = spawnSync('node', [CLI, ...args], { encoding: 'utf8', cwd });
  return { code: r.status, out: r.stdout + r.stderr };
};

test('every example passes its own scenario with its parts, side by side; the JUnit report has a suite each, a case a step', () => {
  const dir = mkdtempSync(join(tmpdir(), 'scenarios-'));
  const junit = join(dir, 'report.xml');
  // Run from a folder of its own: `save` steps write there.
  const { code, out } = sim(join(ROOT, 'examples'), '--test', '--junit', junit, { cwd: dir });
  const examples = readdirSync(join(ROOT, 'examples')).sort();
  assert.equal(code, 0, out);
  assert.match(out, new RegExp(`^${examples.length} of ${examples.length} sketches passed$`, 'm'));
  for (const name of examples) {
    const steps = JSON.parse(readFileSync(join(ROOT, 'examples', name, 'test.json'), 'utf8')).steps.length;
    assert.match(out, new RegExp(`^== ${name}\\n(?:.*\\n)*?passed: ${steps} steps$`, 'm'), name);
  }
  const xml = readFileSync(junit, 'utf8');
  assert.equal([...xml.matchAll(/<testsuite /g)].length, examples.length);
  assert.doesNotMatch(xml, /<failure|<error/);
  assert.match(readFileSync(join(dir, 'screen.pbm'), 'ascii'), /^P1\n128 64\n/, 'the OLED saved as a PBM');
  assert.match(readFileSync(join(dir, 'display.txt'), 'latin1'), /\S/, 'the LCD saved as its text');
});

test('a failed step prints what was seen, the steps after it are skipped, and the exit status is 1', () => {
  const dir = mkdtempSync(join(tmpdir(), 'scenarios-'));
  const file = join(dir, 'test.json');
  writeFileSync(file, JSON.stringify({ steps: [
    { expect_serial: '^Pot test started$', within_ms: 2000 },
    { set: 'knob', value: 4095 },
    { expect_serial: '^Pot value: 1023$', within_ms: 400 },
    { set: 'knob', value: 0 },
    { expect_serial: '^Pot value: 1023$', within_ms: 400 },
    { wait_ms: 10 },
  ] }));
  const { code, out } = sim('knob_monitor', '--test', file);
  assert.equal(code, 1, out);
  const lines = out.replace(/\n$/, '').split('\n');
  assert.match(lines[0], /^ {2}1 {4}1\.\d{3} s {2}pass {2}expect_serial \/\^Pot test started\$\/ within 2000 ms: "Pot test started"$/);
  assert.match(lines[2], /^ {2}3 {4}1\.\d{3} s {2}pass {2}expect_serial .*"Pot value: 1023"$/);
  // Asked at t, a 400 ms wait ends at t + 0.4 s; what came meanwhile is shown.
  const t = Number(/(\d\.\d{3}) s/.exec(lines[3])[1]);
  assert.equal(lines[4], `  5    ${(t + 0.4).toFixed(3)} s  FAIL  expect_serial /^Pot value: 1023$/ within 400 ms: no line matched; the last: "Pot value: 0", "Pot value: 0"`);
  assert.match(lines[5], /^ {2}6 {9}- {2}skip {2}wait 10 ms$/);
  assert.equal(lines[6], 'failed: 4 of 6 steps passed');
});

test('bad test files: each refused before the run with one line naming the step and its field, exit status 2', () => {
  const dir = mkdtempSync(join(tmpdir(), 'scenarios-'));
  const cases = [
    [{ steps: [{ expect_serial: '(' }] }, /step 1 \(expect_serial\): expect_serial: Invalid regular expression/],
    [{ steps: [{ wait_ms: 5 }, { press: 'knob' }] }, /step 2 \(press\): press: 'knob' \(a pot\) cannot be worked that way$/],
    [{ steps: [{ set: 'dial', value: 3 }] }, /step 1 \(set\): set: no part 'dial' in the wiring \(the parts: knob\)$/],
    [{ steps: [{ wait_ms: -1 }] }, /step 1 \(wait_ms\): wait_ms: -1 is below 0$/],
    [{ steps: [{ expect_pin: 'D11', level: 1 }] }, /step 1 \(expect_pin\): expect_pin: "D11" is neither a GPIO/],
    [{ steps: [{ expect_pin: 17, level: 2 }] }, /step 1 \(expect_pin\): level: 2: 0 or 1$/],
    [{ steps: [{ expect_serial: 'x', within: 5 }] }, /step 1 \(expect_serial\): within: unknown field \(expect_serial takes within_ms, port\)$/],
    [{ steps: [{ expect_serial: 'x', port: 'uart' }] }, /step 1 \(expect_serial\): port: "uart": usb or serial1$/],
    [{ steps: [{ wait_ms: 1, press: 'knob' }] }, /step 1: one action a step, not wait_ms and press$/],
    [{ steps: [{ sleep_ms: 1 }] }, /step 1: no action; the actions: expect_serial, /],
    [{ steps: [{ expect_part: 'knob' }] }, /step 1 \(expect_part\): state: missing$/],
    [{ steps: [{ expect_display: 'knob', file: 'x.pbm' }] }, /step 1 \(expect_display\): expect_display: 'knob' \(a pot\) cannot be worked that way$/],
    [{ steps: [] }, /"steps" must be a list of at least one step$/],
    [{ step: [] }, /unknown field 'step'/],
  ];
  for (const [doc, message] of cases) {
    const file = join(dir, 'test.json');
    writeFileSync(file, JSON.stringify(doc));
    const { code, out } = sim('knob_monitor', '--test', file);
    assert.equal(code, 2, `${JSON.stringify(doc)}: ${out}`);
    assert.equal(out.trim().split('\n').length, 1, out);
    assert.match(out.trim(), message);
  }
});

test('a bad wiring file stops the run before it starts, naming the part and field, exit status 2, with --test or without', () => {
  const dir = mkdtempSync(join(tmpdir(), 'scenarios-'));
  const parts = join(dir, 'parts.json');
  writeFileSync(parts, JSON.stringify({ parts: [{ type: 'pot', id: 'knob', pin: 'A3' }, { type: 'button', id: 'go', pin: 29 }] }));
  for (const extra of [['--test'], ['--plain', '--seconds', '0.1']]) {
    const { code, out } = sim('knob_monitor', '--parts', parts, ...extra);
    assert.equal(code, 2, out);
    assert.equal(out.trim(), `sim: ${parts}: part 'go' (number 2): pin: GPIO 29 (D3/A3) is already part 'knob' (number 1)'s pin`);
  }
});

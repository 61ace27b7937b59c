// A Linux guest in QEMU with the virtual board on its USB port: builds the guest (guest/build.sh),
// starts the usbredir bridge and QEMU, and takes the guest through its plan, one case at a time:
// when the guest asks for a case's board, a fresh board is plugged in (and run in step with
// wall time); when it asks for a knob turn, the knob turns. The first case's board is plugged in
// before the machine starts, so the PC's firmware (SeaBIOS) meets it first, as on a PC switched
// on with the board in. The guest's "@@WHAT ID ..." report lines are kept per case, with the
// board, for the tests to look at.
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { ROOT } from '../board/helpers.js';
import { bootWithUsb } from '../board/usb_helpers.js';
import { UsbRedirBridge } from '../../sim/hosts/usbredir.js';
import { runInWallTime } from '../../sim/wall-clock.js';

const QEMU = 'qemu-system-x86_64';
const GUEST = join(ROOT, 'build', 'guest');
// Against a QEMU that hangs, not a measure of anything: the whole plan takes a few minutes at most.
const HUNG_GUEST_MS = 15 * 60e3;

export function qemuInstalled() {
  return spawnSync(QEMU, ['--version']).status === 0;
}

export function buildGuest() {
  const r = spawnSync(join(ROOT, 'tests', 'linux', 'guest', 'build.sh'), { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`building the guest failed:\n${r.stdout}${r.stderr}`);
  return r.stdout.trim();
}

// cases: [{ id ('knob_monitor-B2'), image, chip, actions: ['serial', ...], uniqueId, knob: [first,
// second] (the knob's 12-bit readings for the two serial phases) }], in the guest's order.
// Returns { bootMs, totalMs, cases: Map(id -> { board, knob, host (the bridge's host controller),
// events (the bridge's), report: Map(what -> [text]), startMs, endMs }), console: [lines, each
// with the seconds since the start in front] }.
export async function runPlan(cases) {
  const started = performance.now();
  const elapsedMs = () => performance.now() - started;
  // A busy bus, as behind a hub: on B0/B1 the board connects after a reset only through the
  // erratum's workaround (B2 does not care).
  const bridge = new UsbRedirBridge({ busyBus: true });
  const port = await bridge.listen();
  const plan = cases.map((c) => `${c.id}:${c.actions.join('+')}`).join(',');

  const result = { bootMs: null, totalMs: null, cases: new Map(), console: [] };
  const byId = new Map(cases.map((c) => [c.id, c]));
  let current = null; // { runner, ... } of the case whose board is plugged
  const plugIn = (c) => {
    const { board, knob } = bootWithUsb(c.image, { chip: c.chip, uniqueId: c.uniqueId, host: false, knob: c.knob?.[0] });
    current = { id: c.id, board, knob, report: new Map(), startMs: null, endMs: null, eventsFrom: bridge.events.length };
    result.cases.set(c.id, current);
    bridge.plug(board);
    current.host = bridge.hc;
    current.runner = runInWallTime(board);
  };
  const finishCase = () => {
    if (!current) return;
    current.runner.stop();
    bridge.unplug();
    current.events = bridge.events.slice(current.eventsFrom);
    current.endMs = elapsedMs();
    current = null;
  };
  plugIn(cases[0]);
  await new Promise((resolve) => bridge.once('device', resolve));

  const qemu = spawn(QEMU, [
    '-accel', 'tcg', '-m', '256', '-nodefaults', '-no-user-config', '-display', 'none', '-serial', 'stdio',
    '-no-reboot', '-kernel', join(GUEST, 'vmlinuz'), '-initrd', join(GUEST, 'initramfs.gz'),
    '-append', `console=ttyS0 quiet panic=-1 plan=${plan}`,
    '-device', 'qemu-xhci,id=xhci',
    '-chardev', `socket,host=127.0.0.1,port=${port},id=board`, '-device', 'usb-redir,chardev=board,bus=xhci.0',
  ], { stdio: ['pipe', 'pipe', 'pipe'] });

  const answer = () => qemu.stdin.write('go\n');

  const onLine = (line) => {
    result.console.push(`${(elapsedMs() / 1e3).toFixed(2).padStart(6)} ${line}`);
    const m = /^@@(\S+)(?: (\S+))?(?: (.*))?$/.exec(line.replace(/\r$/, ''));
    if (!m) return;
    const [, what, id, text = ''] = m;
    if (what === 'booted') result.bootMs = elapsedMs();
    const c = byId.get(id);
    if (!c) return;
    if (what === 'ready') {
      if (current?.id !== id) {
        finishCase();
        plugIn(c);
      }
      current.startMs = elapsedMs();
      answer();
    } else if (what === 'knob') {
      current.knob.set(c.knob[Number(text) - 1]);
      answer();
    } else if (what === 'end') {
      finishCase();
    } else if (current) {
      if (!current.report.has(what)) current.report.set(what, []);
      current.report.get(what).push(text);
    }
  };
  createInterface({ input: qemu.stdout }).on('line', onLine);
  const stderr = [];
  qemu.stderr.on('data', (d) => stderr.push(d.toString()));

  const guard = setTimeout(() => qemu.kill(), HUNG_GUEST_MS);
  const code = await new Promise((resolve) => qemu.on('exit', resolve));
  clearTimeout(guard);
  finishCase();
  bridge.close();
  result.totalMs = elapsedMs();
  result.stderr = stderr.join('');
  const done = result.console.some((l) => / @@done/.test(l));
  if (code !== 0 || !done) {
    throw new Error(`the guest did not finish its plan (QEMU exit ${code}):\n${stderr.join('')}\n` +
      result.console.slice(-40).join('\n'));
  }
  for (const c of result.cases.values()) {
    delete c.runner;
    delete c.eventsFrom;
    delete c.id;
  }
  return result;
}

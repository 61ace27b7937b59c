// Scenarios (test.json): a sketch run at full speed with its parts through steps that work the
// parts and check what the board does, each at its simulated time. The file is checked whole
// before the run (checkScenario); runScenario then runs the steps in order and stops at the
// first that fails.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { numberOf } from '../parts/wiring.js';
import { fromPbm, toPbm } from './pbm.js';

export class ScenarioError extends Error {
  name = 'ScenarioError';
}

const MS = 1e6;
const POLL_NS = 1 * MS; // how often a part's state is looked at while a step waits on it
const DEFAULT_WITHIN_MS = 1000;

// Each step's kind (its first field), and the fields it takes: 'required' or a default.
const KINDS = {
  expect_serial: { within_ms: DEFAULT_WITHIN_MS, port: 'usb' },
  press: {},
  release: {},
  set: { value: 'required', field: null },
  send: { port: 'usb' },
  wait_ms: {},
  wait_until_ms: {},
  expect_pin: { level: 'required', within_ms: 0 },
  expect_part: { state: 'required', within_ms: 0 },
  expect_display: { file: 'required', within_ms: 0 },
  expect_frequency: { hz: 'required', tolerance_percent: 1, over_ms: 100 },
  expect_typed: { within_ms: DEFAULT_WITHIN_MS },
  save: { file: 'required' },
};

// A checked step: { kind, text (for the report), ...its fields }. `parts`: id -> part, `pinOf`:
// a pin field to its GPIO or { error }.
function checkStep(raw, n, { parts, pinOf, baseDir }) {
  const fail = (field, text) => {
    throw new ScenarioError(`step ${n}${kind ? ` (${kind})` : ''}: ${field ? `${field}: ` : ''}${text}`);
  };
  let kind = null;
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) fail(null, 'not an object');
  const kinds = Object.keys(raw).filter((k) => k in KINDS);
  if (kinds.length !== 1) fail(null, kinds.length ? `one action a step, not ${kinds.join(' and ')}` : `no action; the actions: ${Object.keys(KINDS).join(', ')}`);
  kind = kinds[0];
  const fields = KINDS[kind];
  for (const key of Object.keys(raw)) {
    if (key !== kind && !(key in fields)) fail(key, `unknown field (${kind} takes ${Object.keys(fields).join(', ') || 'nothing else'})`);
  }
  const step = { kind };
  for (const [key, fallback] of Object.entries(fields)) {
    if (fallback === 'required' && !(key in raw)) fail(key, 'missing');
    step[key] = key in raw ? raw[key] : fallback;
  }
  const number = (field, value, min = 0) => {
    const v = numberOf(value);
    if (Number.isNaN(v)) fail(field, `${JSON.stringify(value)} is not a number`);
    if (v < min) fail(field, `${v} is below ${min}`);
    return v;
  };
  const part = (field, id, has) => {
    if (typeof id !== 'string') fail(field, 'a part\'s id');
    const p = parts.get(id);
    if (!p) fail(field, `no part '${id}' in the wiring (the parts: ${[...parts.keys()].join(', ') || 'none'})`);
    if (has && !has(p.part)) fail(field, `'${id}' (a ${p.type}) cannot be worked that way`);
    return id;
  };
  const port = () => {
    if (step.port !== 'usb' && step.port !== 'serial1') fail('port', `${JSON.stringify(step.port)}: usb or serial1`);
  };
  const pin = (field, value) => {
    const { gpio, error } = pinOf(value);
    if (error) fail(field, error);
    return gpio;
  };
  if ('within_ms' in fields) step.within_ms = number('within_ms', step.within_ms);
  switch (kind) {
    case 'expect_serial':
      port();
      if (typeof raw[kind] !== 'string') fail(kind, 'a regular expression, as text');
      try {
        step.re = new RegExp(raw[kind]);
      } catch (e) {
        fail(kind, e.message);
      }
      step.text = `expect_serial /${raw[kind]}/${step.port === 'usb' ? '' : ` on ${step.port}`} within ${step.within_ms} ms`;
      break;
    case 'press':
    case 'release':
      step.id = part(kind, raw[kind], (p) => typeof p[kind] === 'function');
      step.text = `${kind} ${step.id}`;
      break;
    case 'set':
      step.id = part(kind, raw[kind], (p) => typeof p.set === 'function');
      // Numbers may come as text ("0x3C"), as in the wiring file.
      if (typeof step.value === 'string' && !Number.isNaN(numberOf(step.value))) step.value = numberOf(step.value);
      if (step.field !== null && typeof step.field !== 'string') fail('field', 'a field\'s name');
      step.text = `set ${step.id}${step.field ? `.${step.field}` : ''} to ${JSON.stringify(step.value)}`;
      break;
    case 'send':
      port();
      if (typeof raw[kind] !== 'string') fail(kind, 'the text to send');
      step.data = raw[kind];
      step.text = `send ${JSON.stringify(step.data)}${step.port === 'usb' ? '' : ` on ${step.port}`}`;
      break;
    case 'wait_ms':
      step.ms = number(kind, raw[kind]);
      step.text = `wait ${step.ms} ms`;
      break;
    case 'wait_until_ms':
      step.ms = number(kind, raw[kind]);
      step.text = `wait until ${step.ms} ms`;
      break;
    case 'expect_pin':
      step.pin = pin(kind, raw[kind]);
      if (step.level !== 0 && step.level !== 1) fail('level', `${JSON.stringify(step.level)}: 0 or 1`);
      step.text = `expect_pin ${step.pin} at ${step.level}${step.within_ms ? ` within ${step.within_ms} ms` : ''}`;
      break;
    case 'expect_part':
      step.id = part(kind, raw[kind], (p) => typeof p.state === 'function');
      if (!step.state || typeof step.state !== 'object' || Array.isArray(step.state)) fail('state', 'an object of the state\'s fields and their values');
      step.text = `expect_part ${step.id} ${JSON.stringify(step.state)}${step.within_ms ? ` within ${step.within_ms} ms` : ''}`;
      break;
    case 'expect_display':
      step.id = part(kind, raw[kind], (p) => typeof p.frame === 'function' || typeof p.text === 'function');
      if (typeof step.file !== 'string') fail('file', 'a file name');
      step.path = resolve(baseDir, step.file);
      try {
        step.expected = readFileSync(step.path);
        if (typeof parts.get(step.id).part.frame === 'function') step.expected = fromPbm(step.expected);
        else step.expected = step.expected.toString('utf8').replace(/\n$/, '');
      } catch (e) {
        fail('file', `${step.file}: ${e.code === 'ENOENT' ? 'no such file' : e.message}`);
      }
      step.text = `expect_display ${step.id} as ${step.file}${step.within_ms ? ` within ${step.within_ms} ms` : ''}`;
      break;
    case 'expect_frequency':
      step.pin = pin(kind, raw[kind]);
      step.hz = number('hz', step.hz);
      step.tolerance_percent = number('tolerance_percent', step.tolerance_percent);
      step.over_ms = number('over_ms', step.over_ms);
      if (!step.over_ms) fail('over_ms', 'must be above 0');
      step.text = `expect_frequency ${step.pin} ${step.hz} Hz ±${step.tolerance_percent}% over ${step.over_ms} ms`;
      break;
    case 'expect_typed':
      if (typeof raw[kind] !== 'string') fail(kind, 'a regular expression, as text');
      try {
        step.re = new RegExp(raw[kind]);
      } catch (e) {
        fail(kind, e.message);
      }
      step.text = `expect_typed /${JSON.stringify(raw[kind]).slice(1, -1)}/ within ${step.within_ms} ms`;
      break;
    case 'save':
      step.id = part(kind, raw[kind], (p) => typeof p.state === 'function' || typeof p.frame === 'function' || typeof p.text === 'function');
      if (typeof step.file !== 'string') fail('file', 'a file name');
      step.text = `save ${step.id} to ${step.file}`;
      break;
  }
  return step;
}

// The steps of a test file, checked: [step]. baseDir: where expect_display's files are.
export function checkScenario(doc, options) {
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) throw new ScenarioError('the file holds no object: it takes { "steps": [ ... ] }');
  for (const key of Object.keys(doc)) if (key !== 'steps') throw new ScenarioError(`unknown field '${key}' (the file takes "steps")`);
  if (!Array.isArray(doc.steps) || !doc.steps.length) throw new ScenarioError('"steps" must be a list of at least one step');
  return doc.steps.map((s, i) => checkStep(s, i + 1, options));
}

export function readScenario(file, options) {
  let doc;
  try {
    doc = JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    throw new ScenarioError(`${file}: ${e.code === 'ENOENT' ? 'no such file' : e.code ? `cannot read it (${e.code})` : `not JSON (${e.message})`}`);
  }
  try {
    return checkScenario(doc, { baseDir: dirname(resolve(file)), ...options });
  } catch (e) {
    if (e instanceof ScenarioError) e.message = `${file}: ${e.message}`;
    throw e;
  }
}

// Complete lines of text as they arrive, each with its time; a line is consumed by the step it
// matches, so a later step looks only at what came after.
export class LineLog {
  constructor() {
    this.lines = []; // { ns, text }
    this.partial = '';
    this.next = 0; // the first line no step has looked past
    this.waiter = null;
  }
  add(text, ns) {
    this.partial += text;
    let nl;
    while ((nl = this.partial.indexOf('\n')) >= 0) {
      this.lines.push({ ns, text: this.partial.slice(0, nl).replace(/\r$/, '') });
      this.partial = this.partial.slice(nl + 1);
      this.waiter?.();
    }
  }
}

const sameValue = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const nsText = (ns) => `${(ns / 1e9).toFixed(3)} s`;

// Runs the steps on `board`: parts (id -> { part, type }), logs ({ usb, serial1 }: LineLogs),
// send ({ usb(text), serial1(text) -> whether it could go }). report(result) is called as each
// step ends: { text, ok, ns, seen }. Returns every step's result; those after a failure have ok null.
export function runScenario(board, steps, { parts, logs, send, typedText = () => '', report = () => {} }) {
  const results = [];
  const typed = { text: typedText, from: 0 };
  const runTo = (untilNs, stop) => {
    board.runUntil(untilNs, stop);
    board.trace.trimBefore(board.ns - 1e9);
    return !board.halted;
  };
  const stopped = () => `the board stopped: ${board.faults.at(-1)?.text ?? board.halted}`;
  // Waits up to `ms` for check() -> null (waiting) or a result; checked every POLL_NS.
  const poll = (ms, check) => {
    const end = board.ns + ms * MS;
    for (;;) {
      const r = check();
      if (r.ok || board.ns >= end) return r;
      if (!runTo(Math.min(end, board.ns + POLL_NS))) return { ok: false, seen: stopped() };
    }
  };
  const act = {
    expect_serial(s) {
      const log = logs[s.port];
      const end = board.ns + s.within_ms * MS;
      const find = () => {
        for (let i = log.next; i < log.lines.length; i++) {
          if (s.re.test(log.lines[i].text)) {
            log.next = i + 1;
            return log.lines[i];
          }
        }
        return null;
      };
      let found = find();
      let arrived = false;
      log.waiter = () => (arrived = true);
      while (!found && board.ns < end && !board.halted) {
        arrived = false;
        runTo(end, () => arrived);
        found = find();
      }
      log.waiter = null;
      if (found) return { ok: true, ns: found.ns, seen: JSON.stringify(found.text) };
      if (board.halted) return { ok: false, seen: stopped() };
      const tail = log.lines.slice(log.next).slice(-3).map((l) => JSON.stringify(l.text));
      log.next = log.lines.length;
      return { ok: false, seen: tail.length ? `no line matched; the last: ${tail.join(', ')}` : `no line came${log.partial ? ` (unfinished: ${JSON.stringify(log.partial)})` : ''}` };
    },
    press: (s) => (parts.get(s.id).part.press(board.ns), { ok: true }),
    release: (s) => (parts.get(s.id).part.release(board.ns), { ok: true }),
    set(s) {
      const part = parts.get(s.id).part;
      if (s.field) part.set(s.field, s.value, board.ns);
      else part.set(s.value, board.ns);
      return { ok: true };
    },
    send: (s) => (send[s.port](s.data) ? { ok: true } : { ok: false, seen: `${s.port} cannot take text yet (the sketch has not started it)` }),
    wait_ms: (s) => (runTo(board.ns + s.ms * MS) ? { ok: true } : { ok: false, seen: stopped() }),
    wait_until_ms(s) {
      if (board.ns > s.ms * MS) return { ok: false, seen: `already at ${nsText(board.ns)}` };
      return runTo(s.ms * MS) ? { ok: true } : { ok: false, seen: stopped() };
    },
    expect_pin(s) {
      const end = board.ns + s.within_ms * MS;
      const level = () => board.pads.levels[s.pin];
      if (level() !== s.level && s.within_ms) runTo(end, () => level() === s.level);
      return level() === s.level ? { ok: true } : { ok: false, seen: `GPIO ${s.pin} is ${level()}` };
    },
    expect_part(s) {
      const part = parts.get(s.id).part;
      return poll(s.within_ms, () => {
        const state = part.state();
        const wrong = Object.entries(s.state).filter(([k, v]) => !sameValue(state[k], v));
        return wrong.length ? { ok: false, seen: wrong.map(([k]) => `${k} is ${JSON.stringify(state[k])}`).join(', ') } : { ok: true };
      });
    },
    expect_display(s) {
      const part = parts.get(s.id).part;
      return poll(s.within_ms, () => {
        if (typeof part.frame === 'function') {
          const f = part.frame();
          const e = s.expected;
          if (f.width !== e.width || f.height !== e.height) return { ok: false, seen: `${f.width}x${f.height}, not ${e.width}x${e.height}` };
          let differ = 0;
          for (let i = 0; i < e.pixels.length; i++) if (f.pixels[i] !== e.pixels[i]) differ++;
          return differ ? { ok: false, seen: `${differ} pixels differ` } : { ok: true };
        }
        const text = part.text().join('\n');
        return text === s.expected ? { ok: true } : { ok: false, seen: `it shows ${JSON.stringify(text)}` };
      });
    },
    expect_frequency(s) {
      const rises = [];
      const listener = (pin, level, ns) => pin === s.pin && level && rises.push(ns);
      board.pads.levelListeners.push(listener);
      const ran = runTo(board.ns + s.over_ms * MS);
      board.pads.levelListeners.splice(board.pads.levelListeners.indexOf(listener), 1);
      if (!ran) return { ok: false, seen: stopped() };
      if (rises.length < 2) return { ok: false, seen: `${rises.length} rising edges on GPIO ${s.pin}` };
      const hz = ((rises.length - 1) * 1e9) / (rises.at(-1) - rises[0]);
      const ok = Math.abs(hz - s.hz) <= (s.hz * s.tolerance_percent) / 100;
      return { ok, seen: `${hz.toFixed(2)} Hz` };
    },
    // What the board typed as a USB keyboard since the last match; a match uses it up to its end.
    expect_typed(s) {
      const r = poll(s.within_ms, () => {
        const text = typed.text().slice(typed.from);
        const m = s.re.exec(text);
        if (!m) return { ok: false, seen: text ? `it typed ${JSON.stringify(text)}` : 'nothing typed' };
        typed.from += m.index + m[0].length;
        return { ok: true, seen: JSON.stringify(m[0]) };
      });
      return r;
    },
    save(s) {
      const part = parts.get(s.id).part;
      let data;
      if (typeof part.frame === 'function') data = toPbm(part.frame());
      else if (typeof part.text === 'function') data = part.text().join('\n') + '\n';
      else data = JSON.stringify(part.state(), null, 2) + '\n';
      try {
        writeFileSync(s.file, data);
      } catch (e) {
        return { ok: false, seen: `cannot write ${s.file} (${e.code ?? e.message})` };
      }
      return { ok: true, seen: `wrote ${s.file}` };
    },
  };
  let failed = false;
  for (const s of steps) {
    if (failed) {
      results.push({ text: s.text, ok: null });
      report(results.at(-1));
      continue;
    }
    const r = board.halted ? { ok: false, seen: stopped() } : act[s.kind](s);
    const result = { text: s.text, ok: r.ok, ns: r.ns ?? board.ns, seen: r.seen ?? '' };
    results.push(result);
    report(result);
    failed = !r.ok;
  }
  return results;
}

// One line a step: its number, its simulated time, pass or FAIL, the step and what was seen.
export function stepLine(result, n) {
  const verdict = result.ok ? 'pass' : result.ok === null ? 'skip' : 'FAIL';
  const time = result.ns === undefined ? '       -' : nsText(result.ns).padStart(9);
  return `${String(n).padStart(3)}  ${time}  ${verdict}  ${result.text}${result.seen ? `: ${result.seen}` : ''}`;
}

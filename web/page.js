// The page: hands the picked image to the board's worker, and draws what the worker posts (the
// LEDs, the pixels, the buzzer, serial text, the pins' last second, the wired parts). Knob, parts'
// inputs and serial input go back to the worker. A wiring file (parts.json) picked or dropped
// with the image, or after it, restarts the board with those parts.
import { turnKnob } from '../sim/front-ends/live-keys.js';
import { PartsView } from './parts-view.js';

const $ = (id) => document.getElementById(id);
const WINDOW_NS = 1e9;
const SERIAL_KEPT = 20000; // characters of serial text kept on the page
// The pads as the wiring drawing has them, USB at the top: left D0..D6, right 5V..D7.
const LEFT_PADS = [['D0', 26], ['D1', 27], ['D2', 28], ['D3', 29], ['D4', 6], ['D5', 7], ['D6', 0]];
const RIGHT_PADS = [['5V'], ['GND'], ['3V3'], ['D10', 3], ['D9', 4], ['D8', 2], ['D7', 1]];

let worker = null;
let image = null; // { name, bytes } of the image running (or being loaded)
let wiring = null; // { name, text } of the wiring file, if one was given
const partsView = new PartsView($('parts'), (m) => worker?.postMessage(m));
const edges = new Map(); // pin -> [[ns, level]] over the last second
let outputs = [];
let nowNs = 0;
const speedSamples = []; // [ns, wallMs]
let audio = null; // { ctx, osc, gain } once the person unmutes
let pitchHz = null;

function drawPads() {
  const svg = 'http://www.w3.org/2000/svg';
  const g = $('pads');
  const pad = (x, y, label, anchor) => {
    const c = document.createElementNS(svg, 'circle');
    Object.entries({ class: 'pad', cx: x, cy: y, r: 6 }).forEach(([k, v]) => c.setAttribute(k, v));
    const t = document.createElementNS(svg, 'text');
    Object.entries({ class: 'silk small', x: x + (anchor === 'end' ? -10 : 10), y: y + 3 }).forEach(([k, v]) => t.setAttribute(k, v));
    t.style.textAnchor = anchor;
    t.style.fill = '#333';
    t.textContent = label;
    g.append(c, t);
  };
  LEFT_PADS.forEach(([d, gpio], i) => pad(60, 95 + i * 19, `${d} ${gpio}`, 'end'));
  RIGHT_PADS.forEach(([d, gpio], i) => pad(210, 95 + i * 19, gpio === undefined ? d : `${gpio} ${d}`, 'start'));
}

const hex = (c) => '#' + c.toString(16).toUpperCase().padStart(6, '0');
// A dim pixel (brightness 40 of 255) scaled up to full brightness, so its colour shows on screen.
function shown(colour) {
  const c = [16, 8, 0].map((s) => (colour >> s) & 0xff);
  const max = Math.max(...c);
  return max ? `rgb(${c.map((v) => Math.round((v * 255) / max)).join(',')})` : '';
}

function showMessage(text) {
  $('message').hidden = !text;
  $('message').textContent = text ?? '';
}

// What the board did wrong or why it stopped, one line each, under what is already there.
function noteOnBoard(ns, text) {
  const line = `${(ns / 1e9).toFixed(3)} s  ${text}`;
  showMessage($('message').hidden ? line : `${$('message').textContent}\n${line}`);
}

// One worker for the page: a new image replaces the board in it only once the image is taken,
// so a bad file leaves the running board as it was.
function startWorker() {
  const w = new Worker('worker.js', { type: 'module' });
  w.onmessage = ({ data }) => receive(data);
  w.onerror = (e) => {
    showMessage(`the virtual board stopped: ${e.message}`);
    worker = null;
  };
  return w;
}

// Files picked or dropped together: a wiring file (.json) and an image, either or both. The
// board (re)starts with the image and the wiring file last given.
async function load(files) {
  for (const file of files) {
    if (/\.json$/i.test(file.name)) wiring = { name: file.name, text: await file.text() };
    else image = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  }
  start();
}

function start() {
  $('parts-file').textContent = wiring ? wiring.name : 'no wiring file';
  if (!image) return;
  worker ??= startWorker();
  worker.postMessage({ type: 'load', name: image.name, bytes: image.bytes.slice(), wiring });
}

// ?example=NAME: the served image build/fw/NAME.uf2 and the sketch's examples/NAME/parts.json
// (when it has one), as make web serves them.
async function loadExample(name) {
  const got = await fetch(`fw/${encodeURIComponent(name)}.uf2`);
  if (!got.ok) return showMessage(`no image fw/${name}.uf2 on the server (make test-images builds the examples)`);
  image = { name: `${name}.uf2`, bytes: new Uint8Array(await got.arrayBuffer()) };
  const parts = await fetch(`examples/${encodeURIComponent(name)}/parts.json`);
  wiring = parts.ok ? { name: `${name}/parts.json`, text: await parts.text() } : null;
  start();
}

function receive(m) {
  if (m.type === 'error') {
    showMessage(m.message);
    // A wiring file the board refused is not kept for the next image.
    if (m.wiring) {
      wiring = null;
      $('parts-file').textContent = 'no wiring file';
    }
  } else if (m.type === 'loaded') {
    showMessage(null);
    $('image').textContent = `running ${m.name}`;
    $('image').dataset.name = m.name;
    edges.clear();
    speedSamples.length = 0;
    $('serial').textContent = '';
    $('serial1').textContent = '';
    $('ext-pin').textContent = 'no frame yet';
    $('ext-colour').textContent = '';
    $('ext-pixel').dataset.colour = 'none';
    $('ext-pixel').style.fill = '';
    partsView.show(m.parts);
    if (!m.parts.some((p) => p.type === 'pot' && p.pins.pin === 29)) worker.postMessage({ type: 'knob', raw: Number($('knob').value) });
  } else if (m.type === 'fault') {
    noteOnBoard(m.ns, m.text);
  } else if (m.type === 'halted') {
    noteOnBoard(m.ns, `board stopped: ${m.reason}`);
    $('image').textContent = `${$('image').dataset.name} stopped`;
  } else if (m.type === 'state') {
    state(m);
  }
}

// Text at a terminal's end, kept in view if the reader had scrolled to the end.
function showText(term, text) {
  const atEnd = term.scrollTop + term.clientHeight >= term.scrollHeight - 4;
  term.textContent = (term.textContent + text.replace(/\r/g, '')).slice(-SERIAL_KEPT);
  if (atEnd) term.scrollTop = term.scrollHeight;
}

function state(m) {
  nowNs = m.ns;
  $('time').textContent = `${(m.ns / 1e9).toFixed(3)} s`;
  speedSamples.push([m.ns, m.wallMs]);
  while (speedSamples.length > 2 && m.wallMs - speedSamples[0][1] > 1000) speedSamples.shift();
  const [ns0, wall0] = speedSamples[0];
  if (m.wallMs > wall0) $('speed').textContent = `${((m.ns - ns0) / 1e6 / (m.wallMs - wall0)).toFixed(2)}x real time`;

  const led = $('led');
  const lit = Object.fromEntries(m.leds.map((l, i) => [['red', 'green', 'blue'][i], l]));
  for (const [name, l] of Object.entries(lit)) {
    led.dataset[name] = l.lit;
    led.dataset[`${name}Ns`] = l.ns;
  }
  const rgb = ['red', 'green', 'blue'].map((n) => (lit[n].lit ? 255 : 0));
  led.style.fill = rgb.some(Boolean) ? `rgb(${rgb.join(',')})` : '';

  const own = $('board-pixel');
  own.dataset.colour = hex(m.boardPixel);
  own.style.fill = shown(m.boardPixel);
  const ext = $('ext-pixel');
  if (m.external) {
    ext.dataset.colour = hex(m.external.colour);
    ext.dataset.pin = m.external.pin;
    ext.style.fill = shown(m.external.colour);
    $('ext-pin').textContent = `GPIO ${m.external.pin}`;
    $('ext-colour').textContent = hex(m.external.colour);
  }

  pitchHz = m.pitchHz;
  $('pitch').textContent = pitchHz === null ? 'silent' : `${pitchHz.toFixed(2)} Hz`;
  $('pitch').dataset.hz = pitchHz ?? '';
  sound();
  $('usb').textContent = m.usb;
  partsView.update(m.parts);

  if (m.serial) showText($('serial'), m.serial);
  if (m.serial1) showText($('serial1'), m.serial1);
  $('serial1-baud').textContent = m.serial1Baud ? `${m.serial1Baud} baud` : 'not started';

  outputs = m.outputs;
  for (const [pin, list] of Object.entries(m.edges)) {
    const kept = edges.get(Number(pin)) ?? [];
    kept.push(...list);
    edges.set(Number(pin), kept);
  }
  for (const list of edges.values()) {
    let i = 0;
    while (i + 1 < list.length && list[i + 1][0] <= m.ns - WINDOW_NS) i++;
    list.splice(0, i);
  }
}

// The pins' levels over the last second: a row for each pin driven in it.
function drawAnalyser() {
  requestAnimationFrame(drawAnalyser);
  const canvas = $('analyser');
  const from = nowNs - WINDOW_NS;
  const rows = [...edges.entries()]
    .filter(([pin, list]) => outputs[pin] || list.some(([, level]) => level !== 'z'))
    .sort(([a], [b]) => a - b);
  const rowH = 20, labelW = 60;
  const width = Math.max(200, Math.round(canvas.clientWidth * devicePixelRatio));
  const scale = devicePixelRatio;
  const height = Math.max(1, rows.length) * rowH * scale;
  if (canvas.width !== width || canvas.height !== height) [canvas.width, canvas.height] = [width, height];
  const ctx = canvas.getContext('2d');
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  const w = width / scale;
  ctx.clearRect(0, 0, w, height);
  ctx.font = '11px monospace';
  if (!rows.length) {
    ctx.fillStyle = '#aaa';
    ctx.fillText(worker ? 'no pin driven' : 'open an image', 4, 14);
  }
  const x = (ns) => labelW + ((Math.max(ns, from) - from) / WINDOW_NS) * (w - labelW);
  rows.forEach(([pin, list], r) => {
    const top = r * rowH + 4, bottom = top + rowH - 8;
    const y = (level) => (level === '1' ? top : level === '0' ? bottom : (top + bottom) / 2);
    ctx.fillStyle = '#aaa';
    ctx.fillText(`GPIO ${pin}`, 4, bottom);
    ctx.strokeStyle = '#4d4';
    ctx.beginPath();
    let [, level] = list[0];
    ctx.moveTo(x(from), y(level));
    for (const [ns, next] of list.slice(1)) {
      ctx.lineTo(x(ns), y(level));
      ctx.lineTo(x(ns), y(next));
      level = next;
    }
    ctx.lineTo(x(nowNs), y(level));
    ctx.stroke();
  });
}

// The buzzer: a square wave at the measured pitch, silent until the person unmutes it (browsers
// start audio only on a gesture anyway).
function sound() {
  if (!audio) return;
  const on = pitchHz !== null && !audio.muted;
  if (pitchHz !== null) audio.osc.frequency.setTargetAtTime(pitchHz, audio.ctx.currentTime, 0.005);
  audio.gain.gain.setTargetAtTime(on ? 0.05 : 0, audio.ctx.currentTime, 0.01);
  // What is heard, for anyone looking at the page without speakers.
  if (on) $('mute').dataset.soundingHz = pitchHz;
  else delete $('mute').dataset.soundingHz;
}

function toggleMute() {
  if (!audio) {
    const ctx = new AudioContext();
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'square';
    gain.gain.value = 0;
    osc.connect(gain).connect(ctx.destination);
    osc.start();
    audio = { ctx, osc, gain, muted: true };
  }
  audio.muted = !audio.muted;
  $('mute').textContent = audio.muted ? 'Unmute' : 'Mute';
  $('mute').setAttribute('aria-pressed', String(audio.muted));
  sound();
}

function setKnob(raw) {
  $('knob').value = raw;
  $('knob-value').textContent = raw;
  worker?.postMessage({ type: 'knob', raw: Number(raw) });
}

// Browser keys as the terminal's live view takes them.
const KEYS = { ArrowUp: '+', ArrowRight: '+', ArrowDown: '-', ArrowLeft: '-', End: 'f', Home: '0' };

drawPads();
$('file').addEventListener('change', (e) => e.target.files.length && load([...e.target.files]));
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  if (e.dataTransfer.files.length) load([...e.dataTransfer.files]);
});
const example = new URLSearchParams(location.search).get('example');
if (example) loadExample(example);
$('knob').addEventListener('input', (e) => setKnob(Number(e.target.value)));
document.addEventListener('keydown', (e) => {
  // Typing into the terminal is not the knob; on the slider itself its own arrow keys do.
  if (e.target.id === 'serial-input' || e.target.id === 'serial1-input' || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.target.id === 'knob' && e.key in KEYS) return;
  const key = KEYS[e.key] ?? e.key;
  const raw = turnKnob(key, Number($('knob').value));
  if (raw === Number($('knob').value) && !/^[0-9f]$/.test(key)) return;
  e.preventDefault();
  setKnob(Math.round(raw));
});
$('send').addEventListener('submit', (e) => {
  e.preventDefault();
  worker?.postMessage({ type: 'serial', text: $('serial-input').value + '\n' });
  $('serial-input').value = '';
});
$('send1').addEventListener('submit', (e) => {
  e.preventDefault();
  worker?.postMessage({ type: 'serial1', text: $('serial1-input').value + '\n' });
  $('serial1-input').value = '';
});
$('mute').addEventListener('click', toggleMute);
requestAnimationFrame(drawAnalyser);

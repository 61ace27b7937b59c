// The virtual board's WS2812 decoder, on edges made up here (no firmware).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EventEmitter } from 'node:events';
import { decodeFrames, colourOf, hex, WS2811_SLOW, Ws2812Decoder, Ws2812Strip } from '../../sim/parts/ws2812.js';

const FAST = { t1h: 875, t1l: 375, t0h: 250, t0l: 1000 };
const SLOW = { t1h: 1250, t1l: 1250, t0h: 500, t0l: 2000 };

// Edges of bytes sent from startNs, the line driven low before; `bits` overrides per bit index
// ({ high, low }).
function frameEdges(bytes, startNs = 1000, t = FAST, bits = {}) {
  const edges = [{ ns: 0, level: 'z' }, { ns: 10, level: '0' }];
  let ns = startNs;
  bytes.flatMap((b) => [7, 6, 5, 4, 3, 2, 1, 0].map((i) => (b >> i) & 1)).forEach((v, i) => {
    const high = bits[i]?.high ?? (v ? t.t1h : t.t0h);
    const low = bits[i]?.low ?? (v ? t.t1l : t.t0l);
    edges.push({ ns, level: '1' }, { ns: ns + high, level: '0' });
    ns += high + low;
  });
  return edges;
}

const later = (edges, dt) => edges.slice(2).map((e) => ({ ...e, ns: e.ns + dt }));

test('ws2812 decoder: a frame gives its bytes, start, and every bit time', () => {
  const [f, ...rest] = decodeFrames(frameEdges([0x00, 0x28, 0x00]));
  assert.equal(rest.length, 0);
  assert.deepEqual(f.bytes, [0x00, 0x28, 0x00]);
  assert.equal(f.startNs, 1000);
  assert.ok(f.whole && f.latched && !f.cut, f.errors.join('; '));
  assert.equal(f.bits.length, 24);
  assert.deepEqual(f.bits.slice(8, 12).map((b) => [b.value, b.highNs, b.lowNs]), [
    [0, 250, 1000],
    [0, 250, 1000],
    [1, 875, 375],
    [0, 250, 1000],
  ]);
  assert.equal(f.bits[23].lowNs, null, 'the last low runs into the resting line');
  assert.equal(f.bits[23].ns, 1000 + 23 * 1250);
  assert.equal(hex(colourOf(f.bytes)), '#280000', 'green-red-blue order');
});

test('ws2812 decoder: frames split on a latch gap, not on a shorter rest', () => {
  const one = frameEdges([0xff, 0x00, 0x00]);
  const endNs = one.at(-1).ns;
  const apart = decodeFrames([...one, ...later(frameEdges([0x00, 0x00, 0xff]), endNs + 50_000)]);
  assert.deepEqual(apart.map((f) => f.bytes), [[0xff, 0x00, 0x00], [0x00, 0x00, 0xff]]);
  assert.ok(apart.every((f) => f.latched));

  // 20 us of low is no latch: one frame of six bytes, flagged for the gap.
  const joined = decodeFrames([...one, ...later(frameEdges([0x00, 0x00, 0xff]), endNs + 20_000)]);
  assert.equal(joined.length, 1);
  assert.equal(joined[0].bytes.length, 6);
  assert.ok(!joined[0].whole && !joined[0].latched);
  assert.match(joined[0].errors[0], /bit 23: low 21000 ns is out of a 0's window/);
});

test('ws2812 decoder: bit times are checked against the windows', () => {
  const cases = [
    ['0 high just in', { 5: { high: 250 } }, true],
    ['1 high at the top', { 0: { high: 950 } }, true],
    ['high between the windows', { 3: { high: 600 } }, false],
    ['high too short', { 3: { high: 200 } }, false],
    ['1 high too long', { 0: { high: 1000 } }, false],
    ['0 low too short', { 3: { low: 650 } }, false],
    ['1 low too long', { 0: { low: 650 } }, false],
    ['last low is free', { 23: { low: 5000 } }, true],
  ];
  for (const [what, bits, whole] of cases) {
    const [f] = decodeFrames(frameEdges([0x80, 0x00, 0x00], 1000, FAST, bits));
    assert.equal(f.whole, whole, `${what}: ${f.errors.join('; ')}`);
    assert.equal(f.latched, whole, what);
  }
});

test('ws2812 decoder: a line let go mid-frame cuts it; after the last bit it does not', () => {
  const edges = frameEdges([0x00, 0x00, 0x00]);
  // Let go in bit 9's high phase, then in bit 12's low phase, then after the last bit's fall.
  const cutHigh = decodeFrames([...edges.filter((e) => e.ns < 1000 + 9 * 1250 + 100), { ns: 1000 + 9 * 1250 + 100, level: 'z' }]);
  assert.ok(cutHigh[0].cut && !cutHigh[0].latched);
  assert.deepEqual(cutHigh[0].bytes, [0x00]);
  const cutLow = decodeFrames([...edges.filter((e) => e.ns < 1000 + 12 * 1250 + 500), { ns: 1000 + 12 * 1250 + 500, level: 'z' }]);
  assert.ok(!cutLow[0].whole && !cutLow[0].latched);
  assert.match(cutLow[0].errors.join(), /13 bits/);
  const lastFall = edges.at(-1).ns;
  const whole = decodeFrames([...edges, { ns: lastFall + 600, level: 'z' }]);
  assert.ok(whole[0].whole && whole[0].latched, whole[0].errors.join('; '));
  // Short of a pixel's three bytes, a frame changes nothing.
  const [short] = decodeFrames(frameEdges([0xff, 0xff]));
  assert.ok(!short.whole && !short.latched);
});

test('ws2812 decoder: a frame is only taken once the latch gap has passed', () => {
  const edges = frameEdges([0x00, 0xff, 0x00]);
  const lastFall = edges.at(-1).ns;
  const early = decodeFrames(edges, { untilNs: lastFall + 49_000 });
  assert.ok(early[0].open && !early[0].latched);
  const done = decodeFrames(edges, { untilNs: lastFall + 50_000 });
  assert.ok(done[0].latched);
  // The streaming form reports each frame once, as it ends.
  const seen = [];
  const d = new Ws2812Decoder({ onFrame: (f) => seen.push(f.bytes) });
  for (const e of edges) d.edge(e.ns, e.level);
  d.settle(lastFall + 10_000);
  assert.deepEqual(seen, []);
  d.settle(lastFall + 60_000);
  d.settle(lastFall + 70_000);
  assert.deepEqual(seen, [[0x00, 0xff, 0x00]]);
});

test('ws2812 decoder: 400 kHz pixels with the slow windows', () => {
  const edges = frameEdges([0xa5, 0x5a, 0x0f], 1000, SLOW);
  const [slow] = decodeFrames(edges, { timing: WS2811_SLOW });
  assert.deepEqual(slow.bytes, [0xa5, 0x5a, 0x0f]);
  assert.ok(slow.whole, slow.errors.join('; '));
  const [asFast] = decodeFrames(edges);
  assert.ok(!asFast.whole, 'slow bits are out of the 800 kHz windows');
});

// A strip on a made-up board: the edges fed as the board's pin events, at their times.
function strip(count) {
  const board = new EventEmitter();
  board.ns = 0;
  const s = new Ws2812Strip({ id: 'ring', pin: 5, count });
  s.attach(board);
  const feed = (edges) => {
    for (const e of edges) {
      board.ns = e.ns;
      board.emit('pin', 5, e.level, e.ns);
    }
    board.ns += 100_000; // the latch gap passes
  };
  return { s, feed, board };
}

test('ws2812 strip: each pixel takes the next 24 bits and passes the rest on; a short frame leaves the far pixels as they were, a bad bit only its own pixel', () => {
  const { s, feed } = strip(3);
  feed(frameEdges([0x00, 0x28, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x28]));
  assert.deepEqual(s.state().colours, ['#280000', '#002800', '#000028']);
  // 36 bits: the first pixel takes 24, the second gets 12 and keeps its colour, the third none.
  feed(later(frameEdges([0xff, 0x00, 0x00, 0x11, 0x2]), 200_000).slice(0, 72));
  assert.deepEqual(s.state().colours, ['#00FF00', '#002800', '#000028']);
  // A bit of the second pixel out of its window: it keeps its colour; the others take theirs.
  feed(later(frameEdges([0, 0, 0x10, 0, 0x20, 0, 0, 0, 0x30], 0, FAST, { 30: { high: 600 } }), 400_000));
  assert.deepEqual(s.state().colours, ['#000010', '#002800', '#000030']);
  assert.equal(s.state().frames, 3);
});

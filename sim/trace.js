// Pin edges with nanosecond timestamps, and their export as a VCD file for logic-analyser viewers.
import { GPIOPinState } from 'rp2040js';

export const LEVEL = { low: '0', high: '1', input: 'z' };

export function levelOf(state) {
  if (state === GPIOPinState.High) return LEVEL.high;
  if (state === GPIOPinState.Low) return LEVEL.low;
  return LEVEL.input;
}

export class PinTrace {
  constructor(pinCount) {
    this.edges = Array.from({ length: pinCount }, () => []); // per pin: [{ ns, level }]
  }
  record(pin, ns, level) {
    const list = this.edges[pin];
    if (list.length && list[list.length - 1].level === level) return;
    list.push({ ns, level });
  }
  // A pin's edges from its first driven level on ([] if it was never driven).
  drivenEdges(pin) {
    const list = this.edges[pin];
    const first = list.findIndex((e) => e.level !== LEVEL.input);
    return first < 0 ? [] : list.slice(first);
  }
  driven() {
    return this.edges.map((e, pin) => (e.some((x) => x.level !== LEVEL.input) ? pin : -1)).filter((p) => p >= 0);
  }
  // Level of a pin at time ns (the last edge at or before it).
  levelAt(pin, ns) {
    return levelIn(this.edges[pin], ns);
  }
  // Drops edges before `ns`, keeping each pin's level at that moment.
  trimBefore(ns) {
    this.edges = this.edges.map((list) => {
      let i = 0;
      while (i + 1 < list.length && list[i + 1].ns <= ns) i++;
      return list.slice(i);
    });
  }

  // pins: the GPIOs to write, as GPIOn; named: more wires, [{ name, edges: [{ ns, level }] }]
  // (a part's pin as the pad's level, say).
  toVcd(pins, { endNs, timescaleNs = 1, from = 0, named = [] } = {}) {
    const wires = [...pins.map((pin) => ({ name: `GPIO${pin}`, edges: this.edges[pin] })), ...named];
    const ids = wires.map((_, i) => vcdId(i));
    const out = [
      '$date ' + new Date().toUTCString() + ' $end',
      '$version XIAO RP2040 virtual board $end',
      `$timescale ${timescaleNs}ns $end`,
      '$scope module board $end',
      ...wires.map((w, i) => `$var wire 1 ${ids[i]} ${w.name} $end`),
      '$upscope $end',
      '$enddefinitions $end',
    ];
    const events = [];
    wires.forEach((w, i) => {
      for (const e of w.edges) if (e.ns > from) events.push({ t: Math.round((e.ns - from) / timescaleNs), id: ids[i], level: e.level });
    });
    events.sort((a, b) => a.t - b.t);
    out.push('#0', '$dumpvars', ...wires.map((w, i) => `${levelIn(w.edges, from)}${ids[i]}`), '$end');
    let last = 0;
    for (const e of events) {
      if (e.t !== last) out.push(`#${e.t}`);
      last = e.t;
      out.push(`${e.level}${e.id}`);
    }
    if (endNs !== undefined) out.push(`#${Math.round((endNs - from) / timescaleNs)}`);
    return out.join('\n') + '\n';
  }
}

// A wire's level at time ns in a list of edges.
function levelIn(edges, ns) {
  let level = LEVEL.input;
  for (const e of edges) {
    if (e.ns > ns) break;
    level = e.level;
  }
  return level;
}

// VCD identifiers: printable ASCII '!'..'~', one character for the first 94 wires, then two.
function vcdId(i) {
  const chars = 94;
  return i < chars ? String.fromCharCode(33 + i) : vcdId(Math.floor(i / chars) - 1) + String.fromCharCode(33 + (i % chars));
}

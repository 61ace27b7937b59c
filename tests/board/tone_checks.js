// Shared by the tone tests: the tone's expected half-period, and the wave a pin carried between
// two re-tunes, measured from its edges.
import { drivenEdges } from './helpers.js';

export const CLK_SYS_HZ = 200e6;
export const CYCLE_NS = 1e9 / CLK_SYS_HZ;

// The nearest whole number of clk_sys cycles to half a period of `hz`.
export const halfCycles = (hz) => Math.max(2, Math.round(CLK_SYS_HZ / (2 * hz)));

export const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

// The edges of `pin` from `fromNs` (inclusive) to `toNs` (exclusive).
export function edgesBetween(board, pin, fromNs, toNs) {
  return drivenEdges(board, pin).filter((e) => e.ns >= fromNs && e.ns < toNs);
}

// Whole half-periods between consecutive edges, and the frequency and duty of the whole
// periods they make, pairing them from the first (a period may start high or low).
export function wave(edges) {
  const halves = edges.slice(1).map((e, i) => ({ level: edges[i].level, ns: e.ns - edges[i].ns }));
  const periods = [];
  for (let i = 0; i + 1 < halves.length; i += 2) {
    const high = halves[i].level === '1' ? halves[i].ns : halves[i + 1].ns;
    periods.push({ ns: halves[i].ns + halves[i + 1].ns, high });
  }
  const total = periods.reduce((s, p) => s + p.ns, 0);
  const high = periods.reduce((s, p) => s + p.high, 0);
  return { halves, periods, hz: periods.length ? (1e9 * periods.length) / total : NaN, duty: periods.length ? high / total : NaN };
}

// The state machine enables the firmware made, as [{ ns, pio, sm }], and the disable that
// ended each (Infinity if none).
export function runs(board, which = () => true) {
  const out = [];
  const open = new Map(); // pio * 4 + sm -> its run without an end yet
  for (const e of board.pio.log) {
    const key = e.pio * 4 + e.sm;
    if (e.enabled) {
      if (!which(e)) continue;
      const run = { ns: e.ns, pio: e.pio, sm: e.sm, endNs: Infinity };
      out.push(run);
      open.set(key, run);
    } else if (open.has(key)) {
      open.get(key).endNs = e.ns;
      open.delete(key);
    }
  }
  return out;
}

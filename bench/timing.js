// Per image: how long to run it on the virtual board, what to do to it while it runs, and how
// to measure its worst timing error from what it did.
// Each entry: { seconds, drive?(board, knob) (called once per 10 ms slice), measure(board, ctx) -> text }.
import { DRIVER_BIT_NS, timingErrorNs, ws2812Frames } from '../sim/parts/ws2812.js';

const MS = 1e6;
const us = (ns) => (ns / 1000).toFixed(1);
const CLK_SYS_HZ = 200e6;

// Edges after the first driven level (which only says the pin became an output).
const edgesAfterSetup = (board, pin) => board.trace.drivenEdges(pin).slice(1);

function worstGap(times, nominalNs) {
  let worst = 0;
  for (let i = 1; i < times.length; i++) worst = Math.max(worst, Math.abs(times[i] - times[i - 1] - nominalNs));
  return worst;
}

function pixelTiming(pin) {
  return {
    seconds: 10,
    measure(board) {
      const frames = ws2812Frames(board, pin).filter((f) => f.latched);
      const bits = timingErrorNs(frames, DRIVER_BIT_NS);
      const pace = worstGap(frames.map((f) => f.startNs), 1000 * MS);
      return `bits ${bits} ns; frames ${(pace / 1000).toFixed(1)} us off 1 s`;
    },
  };
}

const mapKnob = (v) => 120 + Math.trunc((v * 1880) / 4095);
// Knob positions held 0.3 s each while knob_tone runs.
const KNOB_STEPS = [0, 2, 1000, 2048, 3000, 4094, 4095];
const STEP_NS = 300 * MS;

export const timingChecks = {
  lamp_blink: {
    seconds: 10.5,
    measure(board) {
      const edges = edgesAfterSetup(board, 17);
      return `${(worstGap(edges.map((e) => e.ns), 500 * MS) / 1000).toFixed(3)} us off 500 ms`;
    },
  },
  rgb_cycle: pixelTiming(11),
  rgb_cycle_alt: pixelTiming(12),
  pin_sweep: {
    seconds: 13.3,
    measure(board) {
      let worst = 0;
      for (let pin = 0; pin < 22; pin++) worst = Math.max(worst, timingErrorNs(ws2812Frames(board, pin).filter((x) => x.latched), DRIVER_BIT_NS));
      return `bits ${worst} ns`;
    },
  },
  knob_tone: {
    seconds: (KNOB_STEPS.length * STEP_NS) / 1e9,
    drive(board, knob) {
      knob.set(KNOB_STEPS[Math.min(KNOB_STEPS.length - 1, Math.floor(board.ns / STEP_NS))]);
    },
    // Per knob position: the wave's commonest period (re-tunes cut a few) against the pitch asked.
    measure(board, { knob }) {
      const rises = edgesAfterSetup(board, 1).filter((e) => e.level === '1').map((e) => e.ns);
      let worst = 0;
      KNOB_STEPS.forEach((value, i) => {
        const from = i * STEP_NS + 50 * MS;
        const to = (i + 1) * STEP_NS;
        const periods = new Map();
        const inStep = rises.filter((t) => t >= from && t < to);
        for (let k = 1; k < inStep.length; k++) {
          const p = Math.round(inStep[k] - inStep[k - 1]);
          periods.set(p, (periods.get(p) ?? 0) + 1);
        }
        const [period] = [...periods].sort((a, b) => b[1] - a[1])[0] ?? [NaN];
        const want = mapKnob(value);
        worst = Math.max(worst, Math.abs(1e9 / period - want) / want);
      });
      // A pass's cost beyond its 20 ms sleep: the spacing of its conversions, less 20 ms.
      const starts = knob.knob.conversions;
      let cost = 0;
      for (let k = 1; k < starts.length; k++) cost = Math.max(cost, starts[k] - starts[k - 1] - 20 * MS);
      return `frequency ${(worst * 100).toFixed(5)} % off; a pass 20 ms + ${us(cost)} us`;
    },
  },
  knob_monitor: {
    seconds: 5,
    measure(board, { host }) {
      const lines = host.chunks.filter((c) => Buffer.from(c.bytes).toString('latin1').startsWith('Pot value')).map((c) => c.ns);
      return `lines ${(worstGap(lines, 150 * MS) / 1000).toFixed(1)} us off 150 ms`;
    },
  },
};

export { CLK_SYS_HZ };

// Simulated time against the wall clock: a board run in step with it, and how fast a board runs.
//
// Runs a board in step with wall time, for peers that live in wall time (a virtual machine on a
// usbredir connection): every millisecond or so the board is run up to the simulated time that
// matches the wall clock, so what it answers comes when a real board's would. A board that falls
// behind (a busy machine) catches up in bursts short enough to keep the event loop turning.
const BURST_NS = 20e6;

export function runInWallTime(board) {
  const startWallMs = performance.now();
  const startNs = board.ns;
  let timer = null;
  let stopped = false;
  const due = () => startNs + (performance.now() - startWallMs) * 1e6;
  const tick = () => {
    timer = null;
    if (stopped || board.halted) return;
    const target = due();
    board.runUntil(Math.min(target, board.ns + BURST_NS));
    if (board.halted) return;
    timer = board.ns < due() ? setImmediate(tick) : setTimeout(tick, 1);
  };
  tick();
  return {
    stop() {
      stopped = true;
      if (timer) {
        clearTimeout(timer);
        clearImmediate(timer);
      }
    },
    // How far the board is behind the wall clock, in ns.
    get lagNs() {
      return Math.max(0, due() - board.ns);
    },
  };
}

// The live view's speed: simulated seconds per wall second over the last second of wall time,
// and the share of that simulated time the core spent awake. An awake core costs the emulator
// every instruction; a sleeping one (WFI in delay()) is jumped over to its next event.
const WINDOW_MS = 1000;
const SETTLED_MS = 500; // a shorter window says little (the first draw, a pause for gdb)

export class SpeedMeter {
  constructor() {
    this.samples = []; // [wallMs, ns, awakeNs]
  }

  sample(ns, awakeNs, wallMs = performance.now()) {
    const s = this.samples;
    s.push([wallMs, ns, awakeNs]);
    while (s.length > 2 && wallMs - s[1][0] >= WINDOW_MS) s.shift();
  }

  // Time stands still (gdb holds the core): start again.
  restart() {
    this.samples.length = 0;
  }

  // { speed, awake, settled } over the window, or null before two samples.
  reading() {
    const s = this.samples;
    if (s.length < 2) return null;
    const [w0, ns0, a0] = s[0];
    const [w1, ns1, a1] = s.at(-1);
    if (w1 <= w0) return null;
    return { speed: (ns1 - ns0) / 1e6 / (w1 - w0), awake: ns1 > ns0 ? (a1 - a0) / (ns1 - ns0) : 0, settled: w1 - w0 >= SETTLED_MS };
  }
}

export const formatSpeed = (speed) => `${speed.toFixed(2)}x real time`;

// Why a board runs slower than real time, in plain words, or null when it keeps up.
const SLOW = 0.95; // below this it is behind, beyond the jitter of keeping to the wall clock
const NEVER_SLEEPS = 0.9; // awake at least this share of the time

export function slowNote({ speed, awake }) {
  if (speed >= SLOW) return null;
  if (awake >= NEVER_SLEEPS) {
    return 'slower than real time: the sketch never sleeps (no delay()), so the emulator runs every instruction';
  }
  return 'slower than real time: this computer cannot keep up with the emulated board';
}

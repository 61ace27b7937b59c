// Watching a program that hands a pixel from pin to pin (pin_sweep): each turn begins as its
// pin goes from undriven to driven low (the driver's begin). Halfway into every turn, with the
// program asleep in its delay, the heap, the PIO claims and the pins are looked at, so a test or
// the bench can tell whether turns give back what they take.
import { heapState, pioState } from '../firmware-state.js';

// Runs `turns` turns over pins 0..pins-1 and the start of the next. Returns { turns: [{ pin,
// ns }] (every turn begun), looks: [{ turn, pin, ns, heap, pio, gpio: [{ state, funcsel }] }],
// endNs (the start of the turn after the last) }.
export function sampleTurns(board, symbols, { turns, pins = 22, intoTurnNs = 300e6, sliceNs = 10e6, limitNs = Infinity }) {
  const begun = [];
  const level = Array(pins).fill('z');
  const onPin = (pin, l, ns) => {
    if (pin >= pins) return;
    if (level[pin] === 'z' && l === '0') begun.push({ pin, ns });
    level[pin] = l;
  };
  board.on('pin', onPin);
  const runToTurn = (k) => {
    while (begun.length <= k && !board.halted && board.ns < limitNs) board.runFor(sliceNs);
    if (begun.length <= k) throw new Error(`turn ${k} never began${board.halted ? `: ${board.halted}` : ''}`);
    return begun[k];
  };
  const looks = [];
  try {
    for (let k = 0; k < turns; k++) {
      const turn = runToTurn(k);
      board.runUntil(turn.ns + intoTurnNs);
      const gpio = board.mcu.gpio.slice(0, pins).map((g) => ({ state: g.value, funcsel: g.functionSelect }));
      looks.push({ turn: k, pin: turn.pin, ns: board.ns, heap: heapState(board, symbols), pio: pioState(board, symbols), gpio });
    }
    const endNs = runToTurn(turns).ns;
    return { turns: begun, looks, endNs };
  } finally {
    board.off('pin', onPin);
  }
}

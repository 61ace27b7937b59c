// Probes: small views of what the board is doing, for the command line. A probe is
// { name, line(): string } (its state now, for the live view) and may offer
// events(): [{ ns, text }] (what happened since the last call, for the plain mode) and
// text(): string (serial text that arrived since the last call).
import { LEVEL, levelOf } from './trace.js';

const FUNCSEL_SIO = 5;

// Pins the firmware drives as plain outputs (SIO), with their level.
export function pinsProbe(board, pins = null) {
  const sioOutputs = () =>
    board.mcu.gpio
      .slice(0, 30)
      .map((gpio, pin) => ({ gpio, pin }))
      .filter(({ pin }) => shownPin(pin));
  const shownPin = (pin) => {
    const gpio = board.mcu.gpio[pin];
    return pins ? pins.includes(pin) : gpio.functionSelect === FUNCSEL_SIO && gpio.outputEnable;
  };
  const pending = [];
  board.on('pin', (pin, level, ns) => {
    if (shownPin(pin)) pending.push({ ns, text: `GPIO${pin} ${level === LEVEL.high ? 'high' : level === LEVEL.low ? 'low' : 'input'}` });
  });
  return {
    name: 'pins',
    events: () => pending.splice(0),
    line() {
      const shown = sioOutputs();
      if (!shown.length) return 'no pin driven';
      return shown
        .map(({ pin }) => {
          const level = levelOf(board.mcu.gpio[pin].value);
          const label = level === LEVEL.high ? 'HIGH' : level === LEVEL.low ? 'low ' : 'in  ';
          return `GPIO${pin} ${label}${pin === 17 ? (level === LEVEL.low ? ' (red LED lit)' : ' (red LED dark)') : ''}`;
        })
        .join('  ');
    },
  };
}

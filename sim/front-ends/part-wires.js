// The wired parts' pins for the VCD, each named by the part's id and its pin field
// (`screen_sda`, `go_pin`): the pad's level as the part sees it, whoever drives it (the chip, the
// part itself, another part, or a pull). The chip's own GPIOn wires show only what the chip
// drives; these show a button's contact, a ranger's echo, an I2C device's acknowledge.
import { LEVEL } from '../trace.js';

// Starts recording now; named() gives toVcd's wires.
export function partWires(board, parts) {
  const wires = parts.flatMap(({ id, pins }) => Object.entries(pins ?? {}).map(([field, pin]) => ({ name: `${id}_${field}`, pin })));
  const edges = new Map(wires.map((w) => [w.pin, [{ ns: board.ns, level: levelText(board.pads.levelOf(w.pin)) }]]));
  if (edges.size) {
    board.pads.levelListeners.push((pin, level, ns) => {
      const list = edges.get(pin);
      if (!list) return; // a pin no part is wired to
      const text = levelText(level);
      if (list.at(-1).level !== text) list.push({ ns, level: text });
    });
  }
  return { named: () => wires.map((w) => ({ name: w.name, edges: edges.get(w.pin) })) };
}

const levelText = (level) => (level ? LEVEL.high : LEVEL.low);

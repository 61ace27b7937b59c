// The GPIO functions rp2040js leaves unconnected (SPI F1, UART F2, I2C F3; IO_BANK0 GPIOx_CTRL
// FUNCSEL): its pins drive nothing while such a function is selected. A timed model of one of
// these blocks registers here for its function number and says what it drives on each pin; the
// pin's output-enable and output-value then come from the model, through the same CTRL overrides
// (OEOVER, OUTOVER) as every other function.
import { GPIOPin } from 'rp2040js';

export const FUNCSEL_SPI = 1;
export const FUNCSEL_UART = 2;
export const FUNCSEL_I2C = 3;

const base = {
  oe: Object.getOwnPropertyDescriptor(GPIOPin.prototype, 'rawOutputEnable').get,
  out: Object.getOwnPropertyDescriptor(GPIOPin.prototype, 'rawOutputValue').get,
};

export class PeripheralPins {
  constructor(board) {
    this.board = board;
    this.drivers = new Map(); // funcsel -> { outputEnable(pin), outputValue(pin) }
    const drivers = this.drivers;
    for (const gpio of board.mcu.gpio) {
      Object.defineProperty(gpio, 'rawOutputEnable', {
        get() {
          const d = drivers.get(this.functionSelect);
          return d ? !!d.outputEnable(this.index) : base.oe.call(this);
        },
      });
      Object.defineProperty(gpio, 'rawOutputValue', {
        get() {
          const d = drivers.get(this.functionSelect);
          return d ? !!d.outputValue(this.index) : base.out.call(this);
        },
      });
    }
  }

  // driver: { outputEnable(pin), outputValue(pin) } for the pins while FUNCSEL = funcsel.
  register(funcsel, driver) {
    this.drivers.set(funcsel, driver);
  }

  // The model changed what it drives on `pin`, at simulated time `ns` (its own event time, which
  // may lie before the core's clock): the pin's listeners hear the edge at that time.
  changed(pin, ns = this.board.ns) {
    const prev = this.board.edgeTimeNs;
    this.board.edgeTimeNs = ns;
    this.board.mcu.gpio[pin].checkForUpdates();
    this.board.edgeTimeNs = prev;
  }
}

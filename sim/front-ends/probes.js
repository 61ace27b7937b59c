// Probes: small views of what the board is doing, for the command line. A probe is
// { name, line(): string } (its state now, for the live view) and may offer
// events(): [{ ns, text }] (what happened since the last call, for the plain mode) and
// text(): string (serial text that arrived since the last call).
import { LEVEL, levelOf } from '../trace.js';
import { findSymbol } from '../symbols.js';
import { pioState } from '../firmware-state.js';
import { FUNCSEL_I2C, FUNCSEL_SPI, FUNCSEL_UART } from '../chip/peripheral-pins.js';
import { spiPinRole } from '../chip/spi.js';
import { uartOfPin } from '../chip/uart.js';

// IO_BANK0 GPIOx_CTRL FUNCSEL; the buses' own from the pins they drive.
const FUNCSEL = { spi: FUNCSEL_SPI, uart: FUNCSEL_UART, i2c: FUNCSEL_I2C, pwm: 4, sio: 5, pio0: 6, pio1: 7, clock: 8, usb: 9 };
const FUNCSEL_NULL = 0x1f;

// The XIAO RP2040's three-colour LED: each colour lit while its pin is low.
export const BOARD_LED = { 16: 'green', 17: 'red', 25: 'blue' };

// The roles of a pin under each function, in plain words; which block and which role a pin has
// come from the bus models' own mappings (the GPIO function table).
const SPI_ROLES = { rx: 'RX (data in)', ss: 'CSn (chip select)', sck: 'SCK (clock)', tx: 'TX (data out)' };
const UART_ROLES = ['TX (sends)', 'RX (receives)', 'CTS', 'RTS'];
const USB_ROLES = ['overcurrent detect', 'VBUS detect', 'VBUS enable'];
const CLOCK_PINS = { 20: 'clock input GPIN0', 21: 'clock output GPOUT0', 22: 'clock input GPIN1', 23: 'clock output GPOUT1', 24: 'clock output GPOUT2', 25: 'clock output GPOUT3' };

// The core's PIO programs by their code tables' names, where the image has its symbols.
const PIO_PROGRAMS = [
  [/tone_program/, 'tone'],
  [/Ws2812Code/, 'WS2812 pixel driver'],
];

const percent = (f) => `${Number((f * 100).toFixed(1))}%`;

export function formatHz(hz) {
  if (hz >= 1e6) return `${Number((hz / 1e6).toFixed(2))} MHz`;
  if (hz >= 1e3) return `${Number((hz / 1e3).toFixed(2))} kHz`;
  return `${Number(hz.toFixed(1))} Hz`;
}

// PWM on `pin`: its duty (the share of each period the output is high) and frequency, from the
// slice's settings as the counter uses them (CSR, DIV, TOP, CC; RP2040 datasheet, PWM:
// f = clk_sys / ((TOP + 1) x (PH_CORRECT + 1) x DIV)).
function pwmFunction(board, pin) {
  const slice = board.pwm.slices[(pin >> 1) & 7];
  const channel = pin & 1 ? 'B' : 'A';
  const name = `PWM slice ${slice.index} ${channel}`;
  if (!slice.enabled) return { text: `${name} stopped` };
  if ((slice.csr >> 4) & 3) return { text: `${name} counting its B pin's input` };
  const top = slice.liveTop + 1;
  const level = pin & 1 ? slice.liveCc >>> 16 : slice.liveCc & 0xffff;
  let duty = Math.min(level, top) / top;
  if (slice.csr & (pin & 1 ? 1 << 3 : 1 << 2)) duty = 1 - duty; // A_INV / B_INV
  const hz = board.mcu.clkSys / (top * ((slice.csr >> 1) & 1 ? 2 : 1) * (slice.div16 / 16));
  return { text: `PWM ${percent(duty)} high at ${formatHz(hz)}`, duty };
}

// The names of the PIO programs the firmware has claimed state machines for, per block and
// state machine (null where the image's symbols are not at hand or hold no PIO bookkeeping).
function pioPrograms(board, symbols) {
  if (!symbols || !findSymbol(symbols, 'g_pio')) return null;
  const byAddress = new Map();
  for (const [name, sym] of symbols) byAddress.set(sym.value, name);
  return pioState(board, symbols).blocks.map((b) => b.codes.map((code) => {
    if (!code) return null;
    const name = byAddress.get(code) ?? '';
    return PIO_PROGRAMS.find(([re]) => re.test(name))?.[1] ?? 'a PIO program';
  }));
}

function pioFunction(board, pin, block, symbols) {
  const sm = board.pio.machineOnPin(pin);
  if (!sm) return `PIO${block}, no state machine running`;
  const program = pioPrograms(board, symbols)?.[block][sm.index];
  return `${program ?? 'a PIO program'} (PIO${block} state machine ${sm.index})`;
}

// What drives `pin`, or is wired to it, in plain words: a digital output and its level, PWM,
// a PIO program, a bus's role, ...
export function pinFunction(board, pin, symbols = null) {
  const gpio = board.mcu.gpio[pin];
  const f = gpio.functionSelect;
  const led = BOARD_LED[pin];
  switch (f) {
    case FUNCSEL.sio: {
      const level = levelOf(gpio.value);
      if (level === LEVEL.input) return 'input';
      const high = level === LEVEL.high;
      return `output ${high ? 'high' : 'low'}${led ? ` (${led} LED ${high ? 'off' : 'on'})` : ''}`;
    }
    case FUNCSEL.pwm: {
      const { text, duty } = pwmFunction(board, pin);
      return duty !== undefined && led ? `${text} (${led} LED on ${percent(1 - duty)} of the time)` : text;
    }
    case FUNCSEL.pio0:
    case FUNCSEL.pio1:
      return pioFunction(board, pin, f - FUNCSEL.pio0, symbols);
    case FUNCSEL.spi: {
      const { block, role } = spiPinRole(pin);
      return `SPI${block} ${SPI_ROLES[role]}`;
    }
    case FUNCSEL.uart:
      return `UART${uartOfPin(pin)} ${UART_ROLES[pin & 3]}`;
    case FUNCSEL.i2c:
      return `I2C${(pin >> 1) & 1} ${pin & 1 ? 'SCL (clock)' : 'SDA (data)'}`;
    case FUNCSEL.clock:
      return CLOCK_PINS[pin] ?? 'USB external PHY';
    case FUNCSEL.usb:
      return `USB ${USB_ROLES[pin % 3]}`;
    default:
      return `function ${f}`;
  }
}

// The pins the firmware uses: plain outputs (SIO) with their level, and every pin given to a
// peripheral (PWM, a PIO program, a bus) with what it does there. Events are the plain outputs'
// edges only: a peripheral's wave has a probe of its own. `symbols` (the image's, optional)
// names the core's PIO programs.
export function pinsProbe(board, { pins = null, symbols = null } = {}) {
  const used = (gpio) => (gpio.functionSelect === FUNCSEL.sio ? gpio.outputEnable : gpio.functionSelect !== FUNCSEL_NULL);
  const shownPin = (pin) => {
    const gpio = board.mcu.gpio[pin];
    return pins ? pins.includes(pin) : gpio.functionSelect === FUNCSEL.sio && gpio.outputEnable;
  };
  const pending = [];
  board.on('pin', (pin, level, ns) => {
    if (shownPin(pin)) pending.push({ ns, text: `GPIO${pin} ${level === LEVEL.high ? 'high' : level === LEVEL.low ? 'low' : 'input'}` });
  });
  return {
    name: 'pins',
    events: () => pending.splice(0),
    line() {
      const shown = board.mcu.gpio.slice(0, 30).map((gpio, pin) => ({ gpio, pin })).filter(({ gpio, pin }) => (pins ? pins.includes(pin) : used(gpio)));
      if (!shown.length) return 'no pin driven';
      return shown.map(({ pin }) => `GPIO${pin} ${pinFunction(board, pin, symbols)}`).join(', ');
    },
  };
}

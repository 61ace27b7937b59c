// The board's pins as its facts file has them (core/board/board.h, which the firmware builds
// from): the silk labels D0..D10 and A0..A3, the pads the board brings out, its own LED and
// pixel lines, and where Wire, SPI and Serial1 put their signals. Read from the header, so the
// wiring file and the firmware cannot name a pad differently.
import { BOARD_H } from './board-header.js';

// `constexpr uint8_t kName = 17;` and `constexpr uint8_t kName[] = {26, 27};` from the header.
export function boardConstants(text) {
  const constants = {};
  for (const m of text.matchAll(/constexpr\s+uint\d+_t\s+(k\w+)\s*(\[\])?\s*=\s*(\{[^}]*\}|[^;]+);/g)) {
    const [, name, array, value] = m;
    if (array) constants[name] = value.replace(/[{}\s]/g, '').split(',').filter(Boolean).map(Number);
    else {
      const n = Number(value.trim());
      constants[name] = Number.isNaN(n) ? constants[value.trim()] : n;
    }
  }
  return constants;
}

export function boardPins(text = BOARD_H) {
  const k = boardConstants(text);
  const labels = {};
  k.kPadPins.forEach((gpio, n) => (labels[`D${n}`] = gpio));
  k.kAnalogPins.forEach((gpio, n) => (labels[`A${n}`] = gpio));
  const onBoard = [k.kLedRedPin, k.kLedGreenPin, k.kLedBluePin, k.kPixelDataPin, k.kPixelPowerPin];
  return {
    labels,
    pads: [...k.kPadPins],
    onBoard, // lines to the board's own LED and pixel, which the programs drive
    analog: [...k.kAnalogPins], // analog input n is analog[n]
    wire: { sda: k.kWireSdaPin, scl: k.kWireSclPin },
    spi: { sck: k.kSpiSckPin, mosi: k.kSpiMosiPin, miso: k.kSpiMisoPin },
    serial1: { tx: k.kSerial1TxPin, rx: k.kSerial1RxPin },
  };
}

// The board's label for a GPIO ('D1', 'D3/A3'), or null for a line no pad brings out.
export function labelOf(pins, gpio) {
  const names = Object.entries(pins.labels).filter(([, g]) => g === gpio).map(([name]) => name);
  return names.length ? names.join('/') : null;
}

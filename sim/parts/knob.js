// A potentiometer's wiper on one of the converter's inputs 0..3 (GPIO 26..29, A0..A3); the knob
// is the one on input 3 (GPIO 29). Its position is the converter's 12-bit reading, 0..4095. It
// also notes when each conversion of its input started and ended.
const FULL_SCALE = 4095;
// The middle of the travel: 50% of full scale, rounded as --knob 50% and the live view's 5 key
// round it.
const MIDDLE = Math.round(FULL_SCALE / 2);
const KNOB_INPUT = 3;

// The converter runs on clk_adc: a conversion takes 96 of its cycles (2 us at 48 MHz), and none
// completes while the clock is stopped (rp2040js takes 2 us whatever the clock does).
const ADC_CONVERSION_CYCLES = 96;
const CLK_ADC_CTRL = 0x60;
const CLK_ADC_DIV = 0x64;
const CLK_CTRL_ENABLE = 1 << 11;
const CLK_CTRL_KILL = 1 << 10;

// clk_adc in Hz from CLK_ADC_CTRL (ENABLE, KILL, AUXSRC) and CLK_ADC_DIV (INT, 0 meaning 2^16);
// 0 while it is stopped or fed from a GPIN pin.
function clkAdcHz(mcu) {
  const { adcCtrl, adcDiv } = mcu.clocks;
  if (!(adcCtrl & CLK_CTRL_ENABLE) || adcCtrl & CLK_CTRL_KILL) return 0;
  const source = [mcu.pllUsb.frequency, mcu.pllSys.frequency, mcu.roscFreq, mcu.xoscFreq][(adcCtrl >> 5) & 7] ?? 0;
  return source / (((adcDiv >> 8) & 3) || 65536);
}

export function timeConversionsOnClkAdc(mcu) {
  const adc = mcu.adc;
  if (adc.timedOnClkAdc) return;
  adc.timedOnClkAdc = true;
  let waiting = false; // a conversion started with clk_adc stopped
  const schedule = () => {
    const hz = clkAdcHz(mcu);
    waiting = !hz;
    if (hz) adc.sampleAlarm.schedule((ADC_CONVERSION_CYCLES * 1e9) / hz);
  };
  adc.onADCRead = (channel) => {
    adc.currentChannel = channel;
    schedule();
  };
  // Started again, the clock carries on with the conversion that was waiting for it.
  const clocks = mcu.clocks;
  const write = clocks.writeUint32.bind(clocks);
  clocks.writeUint32 = (offset, value) => {
    write(offset, value);
    if (waiting && (offset === CLK_ADC_CTRL || offset === CLK_ADC_DIV)) schedule();
  };
}

const FIRST_ADC_GPIO = 26; // input n is GPIO 26 + n

export class Knob {
  constructor(raw = MIDDLE, input = KNOB_INPUT, { id = 'knob' } = {}) {
    this.id = id;
    this.input = input;
    this.pin = FIRST_ADC_GPIO + input;
    this.raw = raw;
    this.conversions = []; // simulated ns at which a conversion of this input started
    this.conversionEnds = []; // and at which each of them ended
  }

  attach(board) {
    this.board = board;
    const adc = board.mcu.adc;
    timeConversionsOnClkAdc(board.mcu);
    const read = adc.onADCRead;
    adc.onADCRead = (channel) => {
      if (channel === this.input) this.conversions.push(board.ns);
      read(channel);
    };
    const complete = adc.completeADCRead.bind(adc);
    adc.completeADCRead = (value, error) => {
      if (adc.currentChannel === this.input) this.conversionEnds.push(board.ns);
      complete(value, error);
    };
    this.set(this.raw);
  }

  set(raw) {
    this.raw = Math.max(0, Math.min(FULL_SCALE, Math.round(raw)));
    if (this.board) this.board.mcu.adc.channelValues[this.input] = this.raw;
  }

  // 0..1 of the knob's travel.
  setFraction(fraction) {
    this.set(fraction * FULL_SCALE);
  }

  state() {
    return { value: this.raw };
  }

  line() {
    const width = 32;
    const filled = Math.round((this.raw / FULL_SCALE) * width);
    return `[${'#'.repeat(filled)}${'.'.repeat(width - filled)}] ${this.raw} of ${FULL_SCALE} (GPIO ${this.pin})`;
  }
}

export const partTypes = [{
  type: 'pot',
  summary: 'potentiometer: ends to 3V3 and GND, wiper to an analog pin (A0..A3)',
  pins: ['pin'],
  pinCheck: (name, gpio, pins) => (pins.analog.includes(gpio) ? null : `GPIO ${gpio} is no analog input (A0..A3 are GPIO ${pins.analog.join(', ')})`),
  settings: { value: { default: MIDDLE, min: 0, max: FULL_SCALE, integer: true } },
  inputs: ['set'],
  works: 'step `set` (a value); the arrows in the live view, `p` picks the pot',
  shows: 'its position as the 12-bit reading 0..4095',
  create: ({ id, pins, settings }) => new Knob(settings.value, pins.pin - FIRST_ADC_GPIO, { id }),
}];

// The knob for the command line: line() shows its position, set() turns it.
export function knobProbe(board, { raw = MIDDLE } = {}) {
  const knob = board.attach(new Knob(raw));
  return {
    name: 'knob',
    knob,
    set: (value) => knob.set(value),
    get raw() {
      return knob.raw;
    },
    line: () => knob.line(),
  };
}

export const KNOB_FULL_SCALE = FULL_SCALE;
export const KNOB_MIDDLE = MIDDLE;

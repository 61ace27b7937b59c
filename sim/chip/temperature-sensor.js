// The temperature sensor on the converter's input 4 (4.9.5 Temperature Sensor): powered while
// ADC CS.TS_EN is 1, its output Vbe is 0.706 V at 27 °C and falls 1.721 mV a degree; the converter
// reads it against its 3.3 V reference, 4096 steps. What input 4 reads with the sensor unpowered
// the datasheet leaves open, so it is a board option: 'zero' (its output sits at ground) or
// 'noise' (a floating input: another value at each conversion).
export const TEMPERATURE_SENSOR_OFF = ['zero', 'noise'];
const CS_TS_EN = 1 << 1;
const INPUT = 4;

export class TemperatureSensor {
  constructor(mcu, { off = 'zero', celsius = 27 } = {}) {
    if (!TEMPERATURE_SENSOR_OFF.includes(off)) throw new Error(`tempSensorOff is 'zero' or 'noise', not '${off}'`);
    this.celsius = celsius;
    let seed = 1;
    // rp2040js takes a conversion's result from channelValues at its end.
    Object.defineProperty(mcu.adc.channelValues, INPUT, {
      get: () => {
        if (mcu.adc.cs & CS_TS_EN) return this.reading();
        if (off === 'zero') return 0;
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        return seed >>> 20;
      },
      set: () => {},
    });
  }

  // The 12-bit reading of the powered sensor at its temperature.
  reading() {
    const volts = 0.706 - 0.001721 * (this.celsius - 27);
    return Math.max(0, Math.min(4095, Math.round((volts / 3.3) * 4096)));
  }
}

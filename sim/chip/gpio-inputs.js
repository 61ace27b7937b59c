// SIO GPIO_IN, kept until an input changes. rp2040js works it out on every read, asking each of
// the 30 pins for its pad's level, its input enable (PADS IE) and its INOVER: a few microseconds
// of the emulator's time a read. A sketch that polls a pin (pulseIn, a button, a sensor's line)
// reads it millions of times between two changes, so the value is worked out again only after
// one of those three changed on some pin.
const FIELDS = ['rawInputValue', 'padValue', 'ctrl'];

export function keepGpioInputs(mcu, pins) {
  let changes = 0;
  for (const pin of pins) {
    for (const field of FIELDS) {
      const own = Object.getOwnPropertyDescriptor(pin, field);
      let value = pin[field];
      const get = own?.get ?? (() => value);
      const set = own?.set ?? ((v) => { value = v; });
      Object.defineProperty(pin, field, {
        get,
        set(v) {
          const before = get.call(this);
          set.call(this, v);
          if (get.call(this) !== before) changes++;
        },
        configurable: true,
      });
    }
  }
  const work = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(mcu), 'gpioValues').get;
  let keptAt = -1;
  let kept = 0;
  Object.defineProperty(mcu, 'gpioValues', {
    get() {
      if (keptAt !== changes) {
        kept = work.call(mcu);
        keptAt = changes;
      }
      return kept;
    },
    configurable: true,
  });
}

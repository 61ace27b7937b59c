// The DS18B20's codes, apart from any pin: the Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1, as the
// datasheet's shift register computes it, least significant bit first), the 64-bit ROM code
// (family 28h, 48-bit serial number, CRC), the temperature register at each resolution, and one
// device's side of the ROM search.

export const FAMILY_DS18B20 = 0x28;

// The CRC register shifted right once per data bit, least significant bit first; the feedback
// 0x8C is the polynomial's x^5 and x^4 taps and its x^8 term seen from that end.
export function crc8(bytes) {
  let crc = 0;
  for (const byte of bytes) {
    let b = byte;
    for (let i = 0; i < 8; i++) {
      const mix = (crc ^ b) & 1;
      crc >>= 1;
      if (mix) crc ^= 0x8c;
      b >>= 1;
    }
  }
  return crc;
}

// The ROM code as its 8 bytes in the order they go on the line: family code, the serial number
// least significant byte first, the CRC of the first seven.
export function romCode(serial, family = FAMILY_DS18B20) {
  const bytes = [family];
  let s = BigInt(serial);
  for (let i = 0; i < 6; i++) {
    bytes.push(Number(s & 0xffn));
    s >>= 8n;
  }
  bytes.push(crc8(bytes));
  return bytes;
}

// A 48-bit serial number of its own for a part named `id` (FNV-1a over the name, folded), so the
// same wiring gives the same codes at every run.
export function serialFromId(id) {
  let h = 0xcbf29ce484222325n;
  for (const c of new TextEncoder().encode(String(id))) {
    h ^= BigInt(c);
    h = (h * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return (h ^ (h >> 48n)) & 0xffffffffffffn;
}

// Configuration register: R1 R0 in bits 6..5 give 9 + their value bits; bits 4..0 read 1, bit 7 0.
export const configOf = (bits) => ((bits - 9) << 5) | 0x1f;
export const resolutionOf = (config) => 9 + ((config >> 5) & 3);
export const CONVERSION_NS = { 9: 93.75e6, 10: 187.5e6, 11: 375e6, 12: 750e6 };

// The temperature register (16-bit two's complement, 1/16 °C a count) for `celsius` rounded to
// the resolution: at 9 bits the three lowest bits are 0, at 10 bits two, at 11 bits one.
export function temperatureRegister(celsius, bits = 12) {
  const step = 1 << (12 - bits);
  const counts = Math.round((celsius * 16) / step) * step;
  return counts & 0xffff;
}

export function celsiusOf(register) {
  const signed = register & 0x8000 ? register - 0x10000 : register;
  return signed / 16;
}

// The alarm flag after a conversion: bits 11..4 of the temperature register (whole degrees,
// signed) against TH and TL, as signed bytes: at or above TH, or at or below TL.
export function alarmFlag(register, th, tl) {
  const whole = (((register & 0xffff) << 16) >> 16) >> 4;
  const signed = (b) => ((b & 0xff) << 24) >> 24;
  return whole >= signed(th) || whole <= signed(tl);
}

// The bit n (0..63) of a ROM code, least significant bit of its first byte first.
export const romBit = (rom, n) => (rom[n >> 3] >> (n & 7)) & 1;

// One device in a ROM search: for each of the 64 bits it sends the bit and its complement, then
// reads the master's choice; a choice other than its own bit drops it until the next reset.
export class SearchTurn {
  constructor(rom) {
    this.rom = rom;
    this.bit = 0;
    this.phase = 0; // 0: send the bit, 1: its complement, 2: read the master's choice
    this.inSearch = true;
  }

  get done() {
    return this.bit === 64;
  }

  // What the device sends in this read slot.
  send() {
    const b = romBit(this.rom, this.bit);
    const out = this.phase === 0 ? b : b ^ 1;
    this.phase++;
    return out;
  }

  // The master's choice for this bit; false once the device drops out.
  choose(direction) {
    this.phase = 0;
    if (direction !== romBit(this.rom, this.bit)) this.inSearch = false;
    this.bit++;
    return this.inSearch;
  }
}

// The gdb remote serial protocol's framing: '$' payload '#' two hex digits of the payload's
// byte sum modulo 256, acknowledged with '+' (or '-' to ask again) unless both sides agreed
// to drop acknowledgements; a lone 0x03 byte between packets is an interrupt request.
// '#', '$', '}' and '*' inside a payload are escaped as '}' then the byte XOR 0x20.

const ESCAPED = new Set([0x23, 0x24, 0x7d, 0x2a]);

function checksum(bytes) {
  let sum = 0;
  for (const b of bytes) sum = (sum + b) & 0xff;
  return sum.toString(16).padStart(2, '0');
}

// payload: a string (each character one byte) -> the packet's bytes.
export function encodePacket(payload) {
  const body = [];
  for (let i = 0; i < payload.length; i++) {
    const b = payload.charCodeAt(i) & 0xff;
    if (ESCAPED.has(b)) body.push(0x7d, b ^ 0x20);
    else body.push(b);
  }
  return Buffer.from(`$${Buffer.from(body).toString('latin1')}#${checksum(body)}`, 'latin1');
}

// Splits what arrives on the connection into events: { packet: string } (unescaped, checksum
// checked), { interrupt: true }, { bad: true } (a checksum that does not match). Acks are dropped.
export class PacketReader {
  constructor() {
    this.pending = Buffer.alloc(0);
  }

  *feed(chunk) {
    let buf = Buffer.concat([this.pending, chunk]);
    for (;;) {
      let start = 0;
      while (start < buf.length && buf[start] !== 0x24) {
        if (buf[start] === 0x03) yield { interrupt: true };
        start++;
      }
      const hash = buf.indexOf(0x23, start + 1);
      if (start >= buf.length || hash < 0 || hash + 2 >= buf.length) {
        this.pending = buf.subarray(start);
        return;
      }
      const raw = buf.subarray(start + 1, hash);
      const sum = buf.subarray(hash + 1, hash + 3).toString('latin1').toLowerCase();
      buf = buf.subarray(hash + 3);
      if (sum !== checksum(raw)) {
        yield { bad: true };
        continue;
      }
      const body = [];
      for (let i = 0; i < raw.length; i++) body.push(raw[i] === 0x7d ? raw[++i] ^ 0x20 : raw[i]);
      yield { packet: Buffer.from(body).toString('latin1') };
    }
  }
}

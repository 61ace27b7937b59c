// The usbredir protocol's messages as bytes on the wire (the "USB redirection protocol" of the
// usbredir project, version 0.7): every message is a header (type, length, id) and a header of
// its own type, then its data; all integers little-endian, all structures packed. A few fields
// exist only when both sides announced a capability in their hello, so encoding and decoding
// both need the two sides' capabilities.

export const MSG = {
  hello: 0, deviceConnect: 1, deviceDisconnect: 2, reset: 3, interfaceInfo: 4, epInfo: 5,
  setConfiguration: 6, getConfiguration: 7, configurationStatus: 8, setAltSetting: 9,
  getAltSetting: 10, altSettingStatus: 11, startIsoStream: 12, stopIsoStream: 13, isoStreamStatus: 14,
  startInterruptReceiving: 15, stopInterruptReceiving: 16, interruptReceivingStatus: 17,
  allocBulkStreams: 18, freeBulkStreams: 19, bulkStreamsStatus: 20, cancelDataPacket: 21,
  filterReject: 22, filterFilter: 23, deviceDisconnectAck: 24, startBulkReceiving: 25,
  stopBulkReceiving: 26, bulkReceivingStatus: 27,
  controlPacket: 100, bulkPacket: 101, isoPacket: 102, interruptPacket: 103, bufferedBulkPacket: 104,
};
export const MSG_NAME = Object.fromEntries(Object.entries(MSG).map(([k, v]) => [v, k]));

export const CAP = {
  bulkStreams: 0, connectDeviceVersion: 1, filter: 2, deviceDisconnectAck: 3, epInfoMaxPacketSize: 4,
  ids64: 5, bulkLength32: 6, bulkReceiving: 7,
};

export const STATUS = { success: 0, cancelled: 1, inval: 2, ioerror: 3, stall: 4, timeout: 5, babble: 6 };
export const SPEED = { low: 0, full: 1, high: 2, super: 3, unknown: 255 };
export const EP_TYPE = { control: 0, iso: 1, bulk: 2, interrupt: 3, invalid: 255 };

const VERSION_BYTES = 64;

// Each type's own header: [field, size] with size 1, 2 or 4 bytes, or [count, size] for an
// array; a third element names the capability both sides need for the field to be there.
const HEADERS = {
  [MSG.deviceConnect]: [['speed', 1], ['deviceClass', 1], ['deviceSubclass', 1], ['deviceProtocol', 1],
    ['vendorId', 2], ['productId', 2], ['deviceVersionBcd', 2, CAP.connectDeviceVersion]],
  [MSG.interfaceInfo]: [['interfaceCount', 4], ['interface', [32, 1]], ['interfaceClass', [32, 1]],
    ['interfaceSubclass', [32, 1]], ['interfaceProtocol', [32, 1]]],
  [MSG.epInfo]: [['type', [32, 1]], ['interval', [32, 1]], ['interface', [32, 1]],
    ['maxPacketSize', [32, 2], CAP.epInfoMaxPacketSize], ['maxStreams', [32, 4], CAP.bulkStreams]],
  [MSG.setConfiguration]: [['configuration', 1]],
  [MSG.configurationStatus]: [['status', 1], ['configuration', 1]],
  [MSG.setAltSetting]: [['interface', 1], ['alt', 1]],
  [MSG.getAltSetting]: [['interface', 1]],
  [MSG.altSettingStatus]: [['status', 1], ['interface', 1], ['alt', 1]],
  [MSG.startInterruptReceiving]: [['endpoint', 1]],
  [MSG.stopInterruptReceiving]: [['endpoint', 1]],
  [MSG.interruptReceivingStatus]: [['status', 1], ['endpoint', 1]],
  [MSG.startIsoStream]: [['endpoint', 1], ['pktsPerUrb', 1], ['noUrbs', 1]],
  [MSG.stopIsoStream]: [['endpoint', 1]],
  [MSG.isoStreamStatus]: [['status', 1], ['endpoint', 1]],
  [MSG.controlPacket]: [['endpoint', 1], ['request', 1], ['requestType', 1], ['status', 1], ['value', 2],
    ['index', 2], ['length', 2]],
  [MSG.bulkPacket]: [['endpoint', 1], ['status', 1], ['length', 2], ['streamId', 4], ['lengthHigh', 2, CAP.bulkLength32]],
  [MSG.isoPacket]: [['endpoint', 1], ['status', 1], ['length', 2]],
  [MSG.interruptPacket]: [['endpoint', 1], ['status', 1], ['length', 2]],
};

const sizeOf = ([, size]) => (Array.isArray(size) ? size[0] * size[1] : size);

function readInt(buf, at, size) {
  return size === 1 ? buf.readUInt8(at) : size === 2 ? buf.readUInt16LE(at) : buf.readUInt32LE(at);
}
function writeInt(buf, at, size, v) {
  if (size === 1) buf.writeUInt8(v & 0xff, at);
  else if (size === 2) buf.writeUInt16LE(v & 0xffff, at);
  else buf.writeUInt32LE(v >>> 0, at);
}

export class UsbRedirWire {
  // ourCaps: the capabilities (CAP values) this side announces in its hello.
  constructor(ourCaps) {
    this.ourCaps = new Set(ourCaps);
    this.peerCaps = null; // from the peer's hello
    this.pending = Buffer.alloc(0);
  }

  // Both sides announced `cap`.
  has(cap) {
    return this.ourCaps.has(cap) && !!this.peerCaps?.has(cap);
  }

  // Ids are 64 bits once both hellos have announced it; the hellos themselves use 32.
  get idBytes() {
    return this.has(CAP.ids64) ? 8 : 4;
  }

  fields(type) {
    return (HEADERS[type] ?? []).filter(([, , cap]) => cap === undefined || this.has(cap));
  }

  hello(version) {
    const words = new Uint32Array(Math.floor(Math.max(...this.ourCaps, 0) / 32) + 1);
    for (const cap of this.ourCaps) words[cap >> 5] |= 1 << (cap & 31);
    const body = Buffer.alloc(VERSION_BYTES + 4 * words.length);
    body.write(version.slice(0, VERSION_BYTES - 1), 0, 'latin1');
    words.forEach((w, i) => body.writeUInt32LE(w, VERSION_BYTES + 4 * i));
    return this.frame(MSG.hello, 0, body, 4);
  }

  // A message of `type` with its own header's `values` and `data` after it.
  encode(type, id, values = {}, data = null) {
    const fields = this.fields(type);
    const head = Buffer.alloc(fields.reduce((n, f) => n + sizeOf(f), 0));
    let at = 0;
    for (const field of fields) {
      const [name, size] = field;
      if (Array.isArray(size)) {
        const items = values[name] ?? [];
        for (let i = 0; i < size[0]; i++) writeInt(head, at + i * size[1], size[1], items[i] ?? 0);
      } else {
        writeInt(head, at, size, values[name] ?? 0);
      }
      at += sizeOf(field);
    }
    return this.frame(type, id, data?.length ? Buffer.concat([head, Buffer.from(data)]) : head, this.idBytes);
  }

  frame(type, id, body, idBytes) {
    const header = Buffer.alloc(8 + idBytes);
    header.writeUInt32LE(type, 0);
    header.writeUInt32LE(body.length, 4);
    if (idBytes === 8) header.writeBigUInt64LE(BigInt(id), 8);
    else header.writeUInt32LE(Number(id) >>> 0, 8);
    return Buffer.concat([header, body]);
  }

  // Bytes from the peer: the whole messages they complete, each { type, name, id, ...fields, data }.
  feed(chunk) {
    this.pending = Buffer.concat([this.pending, chunk]);
    const messages = [];
    for (;;) {
      const idBytes = this.peerCaps ? this.idBytes : 4; // the peer's first message is its hello
      if (this.pending.length < 8 + idBytes) break;
      const type = this.pending.readUInt32LE(0);
      const length = this.pending.readUInt32LE(4);
      if (this.pending.length < 8 + idBytes + length) break;
      const id = idBytes === 8 ? this.pending.readBigUInt64LE(8) : BigInt(this.pending.readUInt32LE(8));
      const body = this.pending.subarray(8 + idBytes, 8 + idBytes + length);
      this.pending = this.pending.subarray(8 + idBytes + length);
      messages.push(this.decode(type, id, Buffer.from(body)));
    }
    return messages;
  }

  decode(type, id, body) {
    const msg = { type, name: MSG_NAME[type] ?? `type ${type}`, id };
    if (type === MSG.hello) {
      msg.version = body.subarray(0, VERSION_BYTES).toString('latin1').replace(/\0.*$/s, '');
      this.peerCaps = new Set();
      for (let w = 0; VERSION_BYTES + 4 * w + 4 <= body.length; w++) {
        const bits = body.readUInt32LE(VERSION_BYTES + 4 * w);
        for (let b = 0; b < 32; b++) if (bits & (1 << b)) this.peerCaps.add(32 * w + b);
      }
      msg.caps = [...this.peerCaps];
      msg.data = Buffer.alloc(0);
      return msg;
    }
    let at = 0;
    for (const field of this.fields(type)) {
      const [name, size] = field;
      if (at + sizeOf(field) > body.length) break;
      msg[name] = Array.isArray(size)
        ? Array.from({ length: size[0] }, (_, i) => readInt(body, at + i * size[1], size[1]))
        : readInt(body, at, size);
      at += sizeOf(field);
    }
    msg.data = body.subarray(at);
    return msg;
  }
}

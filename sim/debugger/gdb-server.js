// gdb's remote serial protocol for the virtual board, on 127.0.0.1 only, one connection at a
// time: registers, memory, breakpoints (Z0/Z1, both matched on the PC), continue and step (also
// as vCont, so that gdb steps on the board rather than through breakpoints of its own),
// interrupt (Ctrl-C), detach and kill. A new connection halts the core, as a debug probe does.
import { createServer } from 'node:net';
import { EventEmitter } from 'node:events';
import { encodePacket, PacketReader } from './gdb-packets.js';
import { REGISTERS } from './debugger.js';

const HOST = '127.0.0.1';
const PACKET_SIZE = 0x1000;
const SIGINT = 2, SIGTRAP = 5, SIGSEGV = 11;

const hexByte = (b) => b.toString(16).padStart(2, '0');
const hexBytes = (bytes) => Array.from(bytes, hexByte).join('');
// A register's value as gdb sends it: the target's byte order, little-endian here.
const hexWord = (v) => hexBytes([v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, v >>> 24]);
const parseHexBytes = (text) => Uint8Array.from(text.match(/../g) ?? [], (h) => parseInt(h, 16));
const parseWord = (text) => {
  const b = parseHexBytes(text.padEnd(8, '0'));
  return (b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)) >>> 0;
};

function targetXml() {
  const reg = (r, i) => `<reg name="${r.name}" bitsize="32" regnum="${i}" type="${r.type ?? 'int'}"${r.system ? ' group="system"' : ''}/>`;
  const core = REGISTERS.map(reg).filter((_, i) => !REGISTERS[i].system);
  const system = REGISTERS.map(reg).filter((_, i) => REGISTERS[i].system);
  return '<?xml version="1.0"?><!DOCTYPE target SYSTEM "gdb-target.dtd"><target version="1.0">' +
    '<architecture>arm</architecture>' +
    `<feature name="org.gnu.gdb.arm.m-profile">${core.join('')}</feature>` +
    `<feature name="org.gnu.gdb.arm.m-system">${system.join('')}</feature></target>`;
}

// Emits 'attach', 'detach' and 'kill' (gdb asked to end the run).
export class GdbServer extends EventEmitter {
  constructor(debug) {
    super();
    this.debug = debug;
    this.socket = null;
    this.ackMode = true;
    this.awaitingStop = false; // gdb waits for a stop reply (after '?', c, s or an interrupt)
    this.lastSignal = SIGTRAP;
    this.killed = false; // gdb asked to end the run
    this.server = createServer((socket) => this.connected(socket));
    debug.on('halt', (reason) => this.halted(reason));
  }

  // Resolves with the port listened on (port 0: one the system picks).
  listen(port) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, HOST, () => resolve(this.server.address().port));
    });
  }

  close() {
    this.socket?.destroy();
    this.server.close();
  }

  connected(socket) {
    if (this.socket) {
      socket.end();
      return;
    }
    this.socket = socket;
    this.ackMode = true;
    this.awaitingStop = false;
    const reader = new PacketReader();
    socket.on('data', (chunk) => {
      for (const event of reader.feed(chunk)) {
        if (event.interrupt) this.interrupt();
        else if (event.bad) this.write('-');
        else {
          if (this.ackMode) this.write('+');
          const reply = this.command(event.packet);
          if (reply !== null) this.send(reply);
        }
      }
    });
    socket.on('close', () => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.debug.attached && !this.killed) this.letGo(); // gdb went away: the image runs on
    });
    socket.on('error', () => {}); // a connection torn down mid-packet: 'close' follows
    this.debug.attach();
    this.emit('attach');
  }

  write(text) {
    this.socket?.write(text);
  }

  send(payload) {
    this.socket?.write(encodePacket(payload));
  }

  // The end of the run: a gdb still waiting hears that the program is gone.
  ended() {
    if (this.awaitingStop) this.send('W00');
    this.close();
  }

  letGo() {
    this.debug.detach();
    this.emit('detach');
  }

  interrupt() {
    this.awaitingStop = true;
    if (this.debug.halted) this.stopReply(SIGINT);
    else this.debug.requestHalt('interrupt');
  }

  halted(reason) {
    const board = this.debug.board;
    const signal = reason === 'interrupt' ? SIGINT : reason === 'board' && board.failed ? SIGSEGV : SIGTRAP;
    this.lastSignal = signal;
    if (!this.awaitingStop) return;
    // Console output is allowed only while gdb waits for the target to stop.
    if (reason === 'board') this.send('O' + hexBytes(Buffer.from(`board stopped: ${board.halted}\n`)));
    this.stopReply(signal);
  }

  stopReply(signal) {
    this.awaitingStop = false;
    this.send('S' + hexByte(signal));
  }

  // Resumes the core, or, if the board can run no further, says so at once.
  go(step) {
    this.awaitingStop = true;
    if (this.debug.board.halted) this.halted('board');
    else this.debug.resume({ step });
    return null;
  }

  // One packet's payload -> the reply's payload, or null for none (yet).
  command(p) {
    const debug = this.debug;
    const [head] = p;
    if (p.startsWith('qSupported')) return `PacketSize=${PACKET_SIZE.toString(16)};qXfer:features:read+;QStartNoAckMode+;vContSupported+`;
    if (p === 'QStartNoAckMode') {
      this.send('OK');
      this.ackMode = false;
      return null;
    }
    if (p.startsWith('qXfer:features:read:target.xml:')) {
      const [offset, length] = p.split(':')[4].split(',').map((h) => parseInt(h, 16));
      const xml = targetXml();
      const part = xml.slice(offset, offset + length);
      return (offset + length >= xml.length ? 'l' : 'm') + part;
    }
    if (p === 'qAttached') return '1'; // gdb detaches rather than kills when it quits
    if (p === 'qC') return 'QC1';
    if (p === 'qfThreadInfo') return 'm1';
    if (p === 'qsThreadInfo') return 'l';
    if (head === 'H' || p.startsWith('qSymbol')) return 'OK';
    if (head === '?') {
      if (debug.halted) return `S${hexByte(this.lastSignal)}`;
      this.awaitingStop = true;
      debug.requestHalt('attach');
      return null;
    }
    if (head === 'c') return this.go(false);
    if (head === 's') return this.go(true);
    // vCont's actions name threads; with one core the first action is the one.
    if (p === 'vCont?') return 'vCont;c;C;s;S';
    if (p.startsWith('vCont;')) {
      const action = p[6];
      if (action === 'c' || action === 'C') return this.go(false);
      if (action === 's' || action === 'S') return this.go(true);
      return 'E01';
    }
    if (head === 'D') {
      this.send('OK');
      this.letGo();
      this.socket?.end();
      return null;
    }
    if (head === 'k') {
      this.killed = true;
      this.emit('kill');
      this.socket?.end();
      return null;
    }
    // Everything below looks at or changes the halted core.
    if (!debug.halted) return 'E01';
    if (head === 'g') return REGISTERS.map((_, i) => hexWord(debug.readRegister(i))).join('');
    if (head === 'G') {
      const words = p.slice(1).match(/.{8}/g) ?? [];
      words.forEach((w, i) => debug.writeRegister(i, parseWord(w)));
      return 'OK';
    }
    if (head === 'p') {
      const value = debug.readRegister(parseInt(p.slice(1), 16));
      return value === null ? 'E00' : hexWord(value);
    }
    if (head === 'P') {
      const [n, v] = p.slice(1).split('=');
      return debug.writeRegister(parseInt(n, 16), parseWord(v)) ? 'OK' : 'E00';
    }
    if (head === 'm') {
      const [address, length] = p.slice(1).split(',').map((h) => parseInt(h, 16));
      const bytes = debug.readMemory(address, Math.min(length, PACKET_SIZE / 2 - 8));
      return bytes ? hexBytes(bytes) : 'E14';
    }
    if (head === 'M') {
      const [where, data] = p.slice(1).split(':');
      const [address] = where.split(',').map((h) => parseInt(h, 16));
      return debug.writeMemory(address, parseHexBytes(data)) ? 'OK' : 'E14';
    }
    if (head === 'Z' || head === 'z') {
      const [type, address] = p.slice(1).split(',');
      if (type !== '0' && type !== '1') return ''; // watchpoints: not supported
      const pc = parseInt(address, 16) & ~1;
      if (head === 'Z') debug.breakpoints.add(pc);
      else debug.breakpoints.delete(pc);
      return 'OK';
    }
    return ''; // not supported
  }
}

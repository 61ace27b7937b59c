// A sketch written the way third-party Arduino libraries are: the reference header names, AVR's
// program-memory names, a C file on Arduino.h calling the C library, a Printable, built from a
// folder outside the repository and run on the virtual board.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, runAsUser } from './helpers.js';

const TMP = mkdtempSync(join(tmpdir(), 'arduino-face-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const make = (...args) => runAsUser('make', args);

// The library: a header on Print.h only, a .cpp on the reference names, a C part on Arduino.h.
const SKETCH = {
  'face.ino': `#include "sensor.h"

void setup() {
  Serial.begin(115200);
  delay(300);  // the host opens the port at about 0.13 s
  sensor_report(Serial);
  Serial.flush();
  exit(3);  // the C library's exit: nothing runs after it
}

void loop() {
  Serial.println("after exit");
  delay(100);
}
`,
  'sensor.h': `#pragma once
#include <Print.h>

void sensor_report(Print& out);
`,
  'sensor.cpp': `#include <Print.h>
#include <Printable.h>
#include <Stream.h>
#include <WString.h>
#include <HardwareSerial.h>
#include <avr/pgmspace.h>
#include <pgmspace.h>
#include <avr/interrupt.h>
#include <pins_arduino.h>
#include <wiring_private.h>
#include <Arduino.h>
#include <Client.h>
#include <IPAddress.h>
#include <Server.h>
#include <Udp.h>

#include "sensor.h"
#include "sensor_c.h"

namespace {
const char kRed[] PROGMEM = "red";
const char kGreen[] PROGMEM = "green";
const char* const kNames[] PROGMEM = {kRed, kGreen};
const uint16_t kWords[] PROGMEM = {0x1234, 0xbeef};

class Sample : public Printable {
 public:
  Sample(const char* name, int value) : name_(name), value_(value) {}
  size_t printTo(Print& out) const override {
    size_t n = out.print(name_);
    n += out.print('=');
    return n + out.print(value_);
  }
 private:
  const char* name_;
  int value_;
};
// A network library's connection as the reference's Client has it: here one that echoes.
class EchoClient : public Client {
 public:
  int connect(IPAddress ip, uint16_t port) override {
    peer_ = ip;
    port_ = port;
    return 1;
  }
  int connect(const char* host, uint16_t port) override {
    IPAddress ip;
    return ip.fromString(host) ? connect(ip, port) : 0;
  }
  size_t write(uint8_t c) override { return write(&c, 1); }
  size_t write(const uint8_t* buffer, size_t size) override {
    size_t n = size < sizeof held_ - count_ ? size : sizeof held_ - count_;
    memcpy(held_ + count_, buffer, n);
    count_ += n;
    return n;
  }
  int available() override { return static_cast<int>(count_ - next_); }
  int read() override { return next_ < count_ ? held_[next_++] : -1; }
  int read(uint8_t* buffer, size_t size) override {
    size_t n = 0;
    while (n < size && next_ < count_) buffer[n++] = held_[next_++];
    return static_cast<int>(n);
  }
  int peek() override { return next_ < count_ ? held_[next_] : -1; }
  void flush() override {}
  void stop() override { peer_ = INADDR_NONE; }
  uint8_t connected() override { return peer_ != INADDR_NONE; }
  operator bool() override { return connected(); }
  IPAddress peer_;
  uint16_t port_ = 0;

 private:
  uint8_t held_[16];
  size_t count_ = 0;
  size_t next_ = 0;
};
}  // namespace

void sensor_report(Print& out) {
  char text[48];
  c_format(text, sizeof text);
  out.println(text);
  out.print("rand ");
  out.println(c_rand(12345));
  out.print("heap ");
  out.println(c_heap_grows() ? "grows" : "still");
  out.print("stdout ");
  out.println(c_stdout_flush());

  out.print("pgm ");
  out.print(static_cast<const char*>(pgm_read_ptr(&kNames[1])));
  out.print(' ');
  out.print(pgm_read_word_near(&kWords[1]), HEX);
  out.print(' ');
  out.println(strlen_P(kRed));

  word w = word(0x12, 0x34);
  out.print("bits ");
  out.print(B10100101);
  out.print(' ');
  out.print(_BV(3));
  out.print(' ');
  out.println(w, HEX);
  out.print("clock ");
  out.print(F_CPU);
  out.print(' ');
  out.print(clockCyclesPerMicrosecond());
  out.print(' ');
  out.print(microsecondsToClockCycles(3));
  out.print(' ');
  out.println(clockCyclesToMicroseconds(1000));
  out.print("pins ");
  const uint8_t pins[] = {SS, MOSI, MISO, SCK, SDA, SCL};
  for (uint8_t p : pins) {
    out.print(p);
    out.print(' ');
  }
  out.println();

  cli();
  sei();
  out.println(Sample("temp", -7));
  const Printable& any = Sample("hum", 40);
  out.print(any);
  out.println();

  EchoClient client;
  Client& net = client;
  int ok = net.connect("10.0.99.200", 8080);
  net.print("ping");
  char echoed[8] = {};
  net.readBytes(echoed, 4);
  out.print("client ");
  out.print(ok);
  out.print(' ');
  out.print(client.peer_);
  out.print(':');
  out.print(client.port_);
  out.print(' ');
  out.println(echoed);
  net.stop();
  out.println(net.connected() ? "still connected" : "stopped");
}
`,
  'sensor_c.h': `#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
int c_format(char* out, size_t size);
int c_rand(unsigned seed);
int c_heap_grows(void);
int c_stdout_flush(void);
#ifdef __cplusplus
}
#endif
`,
  'sensor_c.c': `#include <Arduino.h>
#include <errno.h>
#include <unistd.h>

#include "sensor_c.h"

int c_format(char* out, size_t size) {
  char small[4];
  int whole = snprintf(small, sizeof small, "%s", "abcdef");
  return snprintf(out, size, "fmt %-4s|%5d|%04x|%s|%d|%lu", "lib", 42, 0xbeef, small, whole,
                  millis() >= 300 ? 1UL : 0UL);
}

int c_rand(unsigned seed) {
  srand(seed);
  rand();
  return rand();
}

// malloc and sbrk share one heap: a block taken moves the break past it.
int c_heap_grows(void) {
  char* before = (char*)sbrk(0);
  char* p = (char*)malloc(1000);
  char* after = (char*)sbrk(0);
  int grows = p != NULL && p >= before && p + 1000 <= after;
  free(p);
  return grows && (char*)sbrk(0) == before;
}

// stdout leads nowhere, and says so: the stream's error flag, errno EBADF.
int c_stdout_flush(void) {
  errno = 0;
  fputs("hidden\\n", stdout);
  fflush(stdout);
  return ferror(stdout) ? -errno : 0;
}
`,
};

// newlib's rand(): a 64-bit linear congruential generator, the top 31 bits of its upper half.
function newlibRand(seed, calls) {
  let next = BigInt(seed);
  let value = 0n;
  for (let i = 0; i < calls; i++) {
    next = (next * 6364136223846793005n + 1n) & ((1n << 64n) - 1n);
    value = (next >> 32n) & 0x7fffffffn;
  }
  return Number(value);
}

const boardPin = (name) => Number(new RegExp(`${name} = (\\d+);`).exec(readFileSync(join(ROOT, 'core', 'board', 'board.h'), 'utf8'))[1]);

test('a library-style sketch on the reference headers, AVR names and the C library builds and prints what it should', () => {
  const dir = join(TMP, 'face');
  mkdirSync(dir, { recursive: true });
  for (const [name, text] of Object.entries(SKETCH)) writeFileSync(join(dir, name), text);

  const build = make('build', `P=${dir}`);
  assert.equal(build.code, 0, build.out);
  assert.doesNotMatch(build.out, /warning/, 'the reference names compile cleanly at -Wall -Wextra');

  const sim = make('sim', `P=${dir}`, 'ARGS=--seconds 1 --plain --fast');
  assert.equal(sim.code, 0, sim.out);
  const lines = sim.out.split('\n').map((l) => /^\d+\.\d{3} s {2}serial> (.*)$/.exec(l)?.[1]).filter((l) => l !== undefined);
  const pins = ['kSpiSsPin', 'kSpiMosiPin', 'kSpiMisoPin', 'kSpiSckPin', 'kWireSdaPin', 'kWireSclPin'].map(boardPin);
  assert.deepEqual(lines, [
    'fmt lib |   42|beef|abc|6|1',
    `rand ${newlibRand(12345, 2)}`,
    'heap grows',
    'stdout -9',
    'pgm green BEEF 3',
    'bits 165 8 1234',
    'clock 200000000 200 600 5',
    `pins ${pins.join(' ')} `,
    'temp=-7',
    'hum=40',
    'client 1 10.0.99.200:8080 ping',
    'stopped',
  ], sim.out);
});

// The C library's formatting takes its buffers through the reentrant allocator calls; a sketch
// that calls snprintf and nothing else of the heap must still link them.
test('a sketch whose only use of the heap is snprintf builds and prints', () => {
  const dir = join(TMP, 'format_only');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'format_only.ino'), `char line[24];
void setup() { Serial.begin(115200); }
void loop() {
  snprintf(line, sizeof line, "x=%d %s %04x", 42, "hi", 0xbe);
  Serial.println(line);
  delay(400);
}
`);
  const build = make('build', `P=${dir}`);
  assert.equal(build.code, 0, build.out);
  const sim = make('sim', `P=${dir}`, 'ARGS=--seconds 1 --plain --fast');
  assert.equal(sim.code, 0, sim.out);
  assert.match(sim.out, /serial> x=42 hi 00be$/m, sim.out);
});

#include "arduino/ip_address.h"

#include <string.h>

#include "arduino/print.h"

const IPAddress INADDR_NONE(0, 0, 0, 0);

namespace {

// "a.b.c.d" into `out`; the text's length (at most 15).
size_t dotted(const uint8_t* bytes, char* out) {
  char* p = out;
  for (int i = 0; i < 4; i++) {
    if (i) *p++ = '.';
    unsigned v = bytes[i];
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
  }
  *p = '\0';
  return static_cast<size_t>(p - out);
}

}  // namespace

bool IPAddress::fromString(const char* text) {
  if (!text) return false;
  uint8_t parsed[4];
  for (int i = 0; i < 4; i++) {
    if (i && *text++ != '.') return false;
    unsigned value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
      if (++digits > 3) return false;
      value = value * 10 + static_cast<unsigned>(*text++ - '0');
    }
    if (digits == 0 || value > 255) return false;
    parsed[i] = static_cast<uint8_t>(value);
  }
  if (*text) return false;
  memcpy(bytes_, parsed, sizeof bytes_);
  return true;
}

IPAddress::operator uint32_t() const {
  uint32_t address;
  memcpy(&address, bytes_, sizeof address);
  return address;
}

bool IPAddress::operator==(const IPAddress& other) const { return memcmp(bytes_, other.bytes_, sizeof bytes_) == 0; }
bool IPAddress::operator==(const uint8_t* address) const { return memcmp(bytes_, address, sizeof bytes_) == 0; }

IPAddress& IPAddress::operator=(const uint8_t* address) {
  memcpy(bytes_, address, sizeof bytes_);
  return *this;
}

IPAddress& IPAddress::operator=(uint32_t address) {
  memcpy(bytes_, &address, sizeof bytes_);
  return *this;
}

size_t IPAddress::printTo(Print& out) const {
  char text[16];
  return out.write(text, dotted(bytes_, text));
}

String IPAddress::toString() const {
  char text[16];
  dotted(bytes_, text);
  return String(text);
}

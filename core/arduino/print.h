// Arduino's Print: text and numbers turned into bytes for a byte sink (the serial port). Each
// print hands its whole text to write() at once; println then writes CR LF separately.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/printable.h"

#define DEC 10
#define HEX 16
#define OCT 8
#define BIN 2

class String;
class __FlashStringHelper;

class Print {
 public:
  virtual size_t write(uint8_t c) = 0;
  virtual size_t write(const uint8_t* buffer, size_t size);
  size_t write(const char* text);
  size_t write(const char* buffer, size_t size) {
    return write(reinterpret_cast<const uint8_t*>(buffer), size);
  }
  virtual int availableForWrite() { return 0; }
  virtual void flush() {}

  // Set by a sink whose write failed (0 for none): the reference's way for a sketch to learn of
  // lost output after the fact. Print itself never sets it.
  int getWriteError() const { return write_error_; }
  void clearWriteError() { setWriteError(0); }

  size_t print(const char* text) { return write(text); }
  size_t print(const __FlashStringHelper* text) { return write(reinterpret_cast<const char*>(text)); }
  size_t print(const String& text);
  size_t print(char c) { return write(static_cast<uint8_t>(c)); }
  // Numbers in base 2..36 (upper-case digits); a negative number gets its sign only in base
  // 10, in other bases it shows as its unsigned bit pattern. Base 0 writes the value as a byte.
  size_t print(unsigned char n, int base = DEC) { return print(static_cast<unsigned long>(n), base); }
  size_t print(int n, int base = DEC);
  size_t print(unsigned int n, int base = DEC) { return print(static_cast<unsigned long>(n), base); }
  size_t print(long n, int base = DEC);
  size_t print(unsigned long n, int base = DEC);
  size_t print(long long n, int base = DEC);
  size_t print(unsigned long long n, int base = DEC);
  // Fixed point with `digits` decimals, rounded; "nan", "inf", "ovf" beyond 32 bits.
  size_t print(double n, int digits = 2);
  size_t print(const Printable& p) { return p.printTo(*this); }

  // This core's addition to the reference: C's printf formats (see arduino/format.h), the text
  // handed to write() in pieces of up to 64 bytes. Returns how many bytes were written.
  size_t printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  size_t println() { return write("\r\n", 2); }
  size_t println(const Printable& p) {
    size_t n = print(p);
    return n + println();
  }
  template <typename T>
  size_t println(const T& value) {
    size_t n = print(value);
    return n + println();
  }
  template <typename T>
  size_t println(const T& value, int format) {
    size_t n = print(value, format);
    return n + println();
  }

 protected:
  constexpr Print() = default;
  ~Print() = default;

  void setWriteError(int error = 1) { write_error_ = error; }

 private:
  int write_error_ = 0;
};

// Arduino's IPAddress: an IPv4 address as its four bytes in network order (the first written
// first), for the network libraries' Client, Server and UDP.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/printable.h"
#include "arduino/wstring.h"

class IPAddress : public Printable {
 public:
  constexpr IPAddress() = default;
  constexpr IPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) : bytes_{a, b, c, d} {}
  // The four bytes as they lie in memory: a network stack's 32-bit address converts unchanged.
  IPAddress(uint32_t address) { *this = address; }
  IPAddress(const uint8_t* address) { *this = address; }

  // Dotted decimal, "192.168.1.20": four numbers 0..255, each of 1 to 3 digits, and nothing
  // else. False for anything else, the address then unchanged.
  bool fromString(const char* text);
  bool fromString(const String& text) { return fromString(text.c_str()); }

  operator uint32_t() const;
  bool operator==(const IPAddress& other) const;
  bool operator!=(const IPAddress& other) const { return !(*this == other); }
  bool operator==(const uint8_t* address) const;
  bool operator!=(const uint8_t* address) const { return !(*this == address); }

  uint8_t operator[](int index) const { return bytes_[index]; }
  uint8_t& operator[](int index) { return bytes_[index]; }

  IPAddress& operator=(const uint8_t* address);
  IPAddress& operator=(uint32_t address);

  size_t printTo(Print& out) const override;
  String toString() const;

 private:
  friend class Client;
  friend class Server;
  friend class UDP;
  uint8_t* raw_address() { return bytes_; }

  uint8_t bytes_[4] = {0, 0, 0, 0};
};

// 0.0.0.0, which the network libraries return for "no address".
extern const IPAddress INADDR_NONE;

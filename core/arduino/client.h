// Arduino's Client: what a network library's connection (TCP and the like) offers, so that code
// written against it takes any library's. Abstract: the libraries supply the transport.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/ip_address.h"
#include "arduino/stream.h"

class Client : public Stream {
 public:
  // 1 once connected; 0 or a negative library-specific code if not.
  virtual int connect(IPAddress ip, uint16_t port) = 0;
  virtual int connect(const char* host, uint16_t port) = 0;
  size_t write(uint8_t c) override = 0;
  size_t write(const uint8_t* buffer, size_t size) override = 0;
  using Print::write;
  int available() override = 0;
  int read() override = 0;
  virtual int read(uint8_t* buffer, size_t size) = 0;
  int peek() override = 0;
  void flush() override = 0;
  virtual void stop() = 0;
  virtual uint8_t connected() = 0;
  virtual operator bool() = 0;

 protected:
  uint8_t* rawIPAddress(IPAddress& address) { return address.raw_address(); }
};

// Arduino's UDP: a network library's datagram socket, a Stream over the packet being read or
// written. Abstract: the libraries supply the transport.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/ip_address.h"
#include "arduino/stream.h"

class UDP : public Stream {
 public:
  // 1 if the socket is open on `port`, 0 if none was free.
  virtual uint8_t begin(uint16_t port) = 0;
  virtual uint8_t beginMulticast(IPAddress, uint16_t) { return 0; }  // none unless a library has it
  virtual void stop() = 0;

  // A packet to `ip`:`port` (or the host's address): written with write(), sent by endPacket().
  // Both return 1 on success, 0 on failure.
  virtual int beginPacket(IPAddress ip, uint16_t port) = 0;
  virtual int beginPacket(const char* host, uint16_t port) = 0;
  virtual int endPacket() = 0;
  size_t write(uint8_t c) override = 0;
  size_t write(const uint8_t* buffer, size_t size) override = 0;
  using Print::write;

  // The next packet's size (0 if none came), which available() and read() then go through.
  virtual int parsePacket() = 0;
  int available() override = 0;
  int read() override = 0;
  virtual int read(unsigned char* buffer, size_t length) = 0;
  virtual int read(char* buffer, size_t length) = 0;
  int peek() override = 0;
  void flush() override = 0;
  // The sender of the packet being read.
  virtual IPAddress remoteIP() = 0;
  virtual uint16_t remotePort() = 0;

 protected:
  uint8_t* rawIPAddress(IPAddress& address) { return address.raw_address(); }
};

// libFuzzer target: the USB device core and the CDC-ACM class under any sequence of SETUP
// packets, data packets, bus resets, suspends and application reads and writes. Besides what
// the sanitizers catch, it checks what a host relies on: endpoint 0 never sends more than a
// request's wLength, nor packets longer than 64 bytes, nor data for an OUT request; the address
// stays in 0..127; the serial port is open only while configured.
#include <stdint.h>
#include <stdlib.h>

#include "usb_stack_fixture.h"

namespace {

using namespace usb_test;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsbStack s;
  Input in{data, size};
  uint16_t w_length = 0;
  bool is_in = false;
  size_t sent = 0;
  while (in.more()) {
    switch (in.next() % 10) {
      case 0: {  // a SETUP packet
        uint8_t raw[8];
        for (uint8_t& b : raw) b = in.next();
        s.bus.new_setup();
        s.dev.on_setup(raw);
        is_in = raw[0] & 0x80;
        w_length = raw[6] | raw[7] << 8;
        sent = 0;
        break;
      }
      case 1: {  // the host takes endpoint 0's IN packet
        auto it = s.bus.in.find(usb::kEp0In);
        if (it == s.bus.in.end()) break;
        Bytes p = it->second;
        s.bus.in.erase(it);
        check(p.size() <= usb::kEp0MaxPacket);
        check(is_in || p.empty());  // an OUT request gets a zero-length status, nothing more
        sent += p.size();
        check(sent <= w_length);
        s.dev.on_in_done(usb::kEp0In);
        break;
      }
      case 2: {  // the host sends endpoint 0 an OUT packet (data or status stage)
        if (!s.bus.out.count(usb::kEp0Out)) break;
        s.bus.out.erase(usb::kEp0Out);
        uint8_t len = in.next() % (usb::kEp0MaxPacket + 1);
        uint8_t packet[usb::kEp0MaxPacket];
        for (uint8_t i = 0; i < len; ++i) packet[i] = in.next();
        s.dev.on_out_done(usb::kEp0Out, packet, len);
        break;
      }
      case 3:
        s.dev.on_bus_reset();
        s.bus.in.clear();
        s.bus.out.clear();
        break;
      case 4:
        s.dev.on_suspend(in.next() & 1);
        break;
      case 5: {  // bulk OUT data
        if (!s.bus.out[usb::kCdcOutEp]) break;
        s.bus.out[usb::kCdcOutEp] = false;
        uint8_t len = in.next() % (usb::kCdcBulkMaxPacket + 1);
        uint8_t packet[usb::kCdcBulkMaxPacket];
        for (uint8_t i = 0; i < len; ++i) packet[i] = in.next();
        s.dev.on_out_done(usb::kCdcOutEp, packet, len);
        break;
      }
      case 6: {  // the host reads bulk IN
        auto it = s.bus.in.find(usb::kCdcInEp);
        if (it == s.bus.in.end()) break;
        check(it->second.size() <= usb::kCdcBulkMaxPacket);
        s.bus.in.erase(it);
        s.dev.on_in_done(usb::kCdcInEp);
        break;
      }
      case 7: {  // the program writes
        uint8_t len = in.next();
        uint8_t text[255];
        for (uint8_t i = 0; i < len; ++i) text[i] = in.next();
        size_t taken = s.cdc.write(text, len);
        check(taken <= len);
        check(s.cdc.port_open() || taken == 0);
        break;
      }
      case 8:
        s.cdc.read();
        break;
      default: {  // a whole well-formed transfer, so the fuzzer reaches the configured state
        uint8_t raw[8];
        for (uint8_t& b : raw) b = in.next();
        Bytes out(64);
        for (uint8_t& b : out) b = in.next();
        Outcome r = control(s.dev, s.bus, Bytes(raw, raw + 8), out);
        check(r.data.size() <= uint16_t(raw[6] | raw[7] << 8));
        w_length = 0;
        break;
      }
    }
    check(s.bus.address <= 127);
    check(!s.cdc.port_open() || s.dev.configuration() != 0);
  }
  return 0;
}

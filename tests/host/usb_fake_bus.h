// A device controller stand-in for the USB device core's tests: it records what the core asks
// of the bus, and plays the host's side of control transfers on endpoint 0.
#pragma once
#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/bus.h"
#include "usb/device.h"

namespace usb_test {

using Bytes = std::vector<uint8_t>;

struct FakeBus final : usb::Bus {
  struct Open {
    usb::EpType type;
    uint16_t max_packet;
  };
  std::map<uint8_t, Bytes> in;  // the IN packet armed on each endpoint, until taken
  std::map<uint8_t, bool> out;  // OUT endpoints ready for a packet
  std::map<uint8_t, Open> open;
  std::map<uint8_t, bool> halted;
  bool ep0_stalled = false;
  uint8_t address = 0;
  int closes = 0;

  void ep_open(uint8_t ep, usb::EpType type, uint16_t max_packet) override { open[ep] = {type, max_packet}; }
  void ep_close_all() override {
    ++closes;
    open.clear();
    for (auto it = in.begin(); it != in.end();) it = it->first & 0x0f ? in.erase(it) : std::next(it);
    for (auto it = out.begin(); it != out.end();) it = it->first & 0x0f ? out.erase(it) : std::next(it);
  }
  void ep_in(uint8_t ep, const uint8_t* data, uint16_t len) override {
    in[ep] = Bytes(data, data + len);
    if (ep == usb::kEp0In) ep0_stalled = false;
  }
  void ep_out(uint8_t ep) override {
    out[ep] = true;
    if (ep == usb::kEp0Out) ep0_stalled = false;
  }
  void ep_set_halt(uint8_t ep, bool h) override { halted[ep] = h; }
  void ep0_stall() override {
    ep0_stalled = true;
    in.erase(usb::kEp0In);
    out.erase(usb::kEp0Out);
  }
  void set_address(uint8_t a) override { address = a; }

  // A SETUP clears endpoint 0's STALL and whatever it had armed, as the controller does.
  void new_setup() {
    ep0_stalled = false;
    in.erase(usb::kEp0In);
    out.erase(usb::kEp0Out);
  }
};

struct Outcome {
  bool stalled = false;
  Bytes data;         // what the data stage brought the host (IN requests)
  std::string error;  // a protocol fault, if any
  bool operator==(const Outcome& o) const { return stalled == o.stalled && data == o.data && error == o.error; }
};

inline Bytes setup_bytes(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
  return {type, request, uint8_t(value), uint8_t(value >> 8), uint8_t(index), uint8_t(index >> 8), uint8_t(length),
          uint8_t(length >> 8)};
}

// One control transfer, as a host runs it against the device core (or what stands before it).
inline Outcome control(usb::BusEvents& dev, FakeBus& bus, const Bytes& setup, const Bytes& out_data = {}) {
  Outcome r;
  bus.new_setup();
  dev.on_setup(setup.data());
  uint16_t w_length = setup[6] | setup[7] << 8;
  bool is_in = setup[0] & 0x80;
  if (bus.ep0_stalled) {
    r.stalled = true;
    return r;
  }
  if (w_length && is_in) {
    for (int packets = 0;; ++packets) {
      if (packets > 1100 || !bus.in.count(usb::kEp0In)) {
        r.error = "no data packet armed";
        return r;
      }
      Bytes p = bus.in[usb::kEp0In];
      bus.in.erase(usb::kEp0In);
      if (p.size() > usb::kEp0MaxPacket) r.error = "packet longer than endpoint 0 takes";
      r.data.insert(r.data.end(), p.begin(), p.end());
      dev.on_in_done(usb::kEp0In);
      if (bus.ep0_stalled) {
        r.error = "stalled in the data stage";
        return r;
      }
      if (p.size() < usb::kEp0MaxPacket || r.data.size() >= w_length) break;
    }
    if (r.data.size() > w_length) r.error = "more data than wLength";
    if (!bus.out.count(usb::kEp0Out)) {
      r.error = "status stage (OUT) not armed";
      return r;
    }
    bus.out.erase(usb::kEp0Out);
    dev.on_out_done(usb::kEp0Out, nullptr, 0);
    return r;
  }
  if (w_length) {
    if (!bus.out.count(usb::kEp0Out)) {
      r.error = "data stage (OUT) not armed";
      return r;
    }
    bus.out.erase(usb::kEp0Out);
    Bytes data = out_data;
    data.resize(w_length);
    dev.on_out_done(usb::kEp0Out, data.data(), static_cast<uint16_t>(data.size()));
    if (bus.ep0_stalled) {
      r.stalled = true;
      return r;
    }
  }
  if (!bus.in.count(usb::kEp0In) || !bus.in[usb::kEp0In].empty()) {
    r.error = "status stage (IN, zero length) not armed";
    return r;
  }
  bus.in.erase(usb::kEp0In);
  dev.on_in_done(usb::kEp0In);
  return r;
}

}  // namespace usb_test

// The USB device core (USB 2.0 chapter 9): bus reset, addressing, configuration, the standard
// requests and the descriptors, and the control pipe that carries them. Class requests and the
// non-control endpoints go to the one function (class) on top. Hardware-free: it drives a Bus.
#pragma once
#include <stdint.h>

#include "usb/bus.h"

namespace usb {

// How a control request is answered.
struct Reply {
  enum class Kind : uint8_t { kStall, kData, kStatus, kReceive };
  Kind kind;
  uint16_t length;
  const uint8_t* data;  // kData: stays valid until the transfer ends

  static constexpr Reply stall() { return {Kind::kStall, 0, nullptr}; }
  static constexpr Reply status() { return {Kind::kStatus, 0, nullptr}; }    // no data stage
  static constexpr Reply receive() { return {Kind::kReceive, 0, nullptr}; }  // take wLength bytes
  static constexpr Reply send(const uint8_t* data, uint16_t length) { return {Kind::kData, length, data}; }
};

// A class on top of the device core.
class Function {
 public:
  virtual void on_configured() = 0;  // its endpoints are open
  virtual void on_unconfigured() = 0;
  virtual void on_suspend(bool suspended) = 0;
  // A class request to one of the configuration's interfaces.
  virtual Reply on_request(const Setup& setup) = 0;
  // The data stage of a request answered with Reply::receive(); false answers with STALL.
  virtual bool on_request_data(const Setup& setup, const uint8_t* data, uint16_t len) = 0;
  // The status stage of one of its requests completed.
  virtual void on_request_done(const Setup& setup) = 0;
  virtual void on_in_done(uint8_t ep_addr) = 0;
  virtual void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) = 0;

 protected:
  ~Function() = default;
};

struct EndpointInfo {
  uint8_t address;
  uint8_t interface;
  EpType type;
  uint16_t max_packet;
};

struct Descriptors {
  const uint8_t* device;         // 18 bytes
  const uint8_t* configuration;  // the whole set, wTotalLength bytes
  const uint8_t* const* strings; // each begins with its bLength; index 0 lists the languages
  uint8_t string_count;
  const EndpointInfo* endpoints; // the configuration's endpoints, as its descriptors list them
  uint8_t endpoint_count;
};

class Device final : public BusEvents {
 public:
  // OUT data stages are taken in one packet; no request here needs more.
  static constexpr uint16_t kMaxOutData = kEp0MaxPacket;

  constexpr Device(Bus& bus, const Descriptors& descriptors, Function& function)
      : bus_(bus), desc_(descriptors), fn_(function) {}

  void on_bus_reset() override;
  void on_setup(const uint8_t raw[8]) override;
  void on_in_done(uint8_t ep_addr) override;
  void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) override;
  void on_suspend(bool suspended) override;

  uint8_t configuration() const { return configuration_; }
  bool suspended() const { return suspended_; }
  bool halted(uint8_t ep_addr) const { return halted_ & halt_bit(ep_addr); }

 private:
  enum class Stage : uint8_t { kIdle, kDataIn, kDataOut, kStatusIn, kStatusOut };

  static constexpr uint32_t halt_bit(uint8_t ep_addr) {
    return 1u << (ep_number(ep_addr) + (ep_is_in(ep_addr) ? 0 : kMaxEndpoints));
  }
  bool interface_valid(uint16_t index) const;
  bool endpoint_valid(uint16_t index) const;

  Reply standard_request(const Setup& s);
  Reply get_descriptor(uint16_t value);
  void set_configuration(uint8_t value);
  void set_halt(uint8_t ep_addr, bool halted);
  Reply reply_bytes(uint8_t first, uint8_t second, uint16_t length);

  void start(const Reply& reply);
  void send_next_packet();
  void stall();

  Bus& bus_;
  const Descriptors& desc_;
  Function& fn_;

  Setup setup_{};
  Stage stage_ = Stage::kIdle;
  bool class_request_ = false;
  bool address_pending_ = false;
  bool suspended_ = false;
  uint8_t pending_address_ = 0;
  uint8_t configuration_ = 0;
  uint32_t halted_ = 0;

  const uint8_t* in_data_ = nullptr;
  uint16_t in_total_ = 0;
  uint16_t in_sent_ = 0;
  uint16_t in_last_ = 0;
  bool in_zlp_ = false;
  uint8_t reply_[2] = {};
};

}  // namespace usb

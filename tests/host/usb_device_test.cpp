// The USB device core's answers to control requests, and the state they leave it in.
#include <gtest/gtest.h>

#include <string>

#include "usb_stack_fixture.h"

namespace {

using namespace usb_test;

template <typename Array>
Bytes bytes(const Array& a, size_t n = SIZE_MAX) {
  return Bytes(a.begin(), a.begin() + std::min(n, a.size()));
}

Outcome data(const Bytes& b) { return {false, b, ""}; }
const Outcome kStall = {true, {}, ""};
const Outcome kDone = {false, {}, ""};  // no data stage, status stage completed

struct Row {
  const char* name;
  bool configured;
  Bytes setup;
  Bytes out;
  Outcome expected;
};

const Bytes kLineCoding9600 = {0x80, 0x25, 0, 0, 0, 0, 8};
const Bytes kDefaultCoding = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8};

std::vector<Row> rows() {
  const Bytes device = bytes(usb::kDeviceDescriptor);
  const Bytes config = bytes(usb::kConfigurationDescriptor);
  UsbStack s;  // for the serial-number string's bytes
  const Bytes serial(s.serial, s.serial + usb::kSerialStringLength);
  return {
      // Standard requests to the device.
      {"GET_DESCRIPTOR device", false, setup_bytes(0x80, 6, 0x0100, 0, 18), {}, data(device)},
      {"GET_DESCRIPTOR device, 64 asked (first read of Windows and Linux)", false, setup_bytes(0x80, 6, 0x0100, 0, 64), {}, data(device)},
      {"GET_DESCRIPTOR device, 8 asked", false, setup_bytes(0x80, 6, 0x0100, 0, 8), {}, data(bytes(usb::kDeviceDescriptor, 8))},
      {"GET_DESCRIPTOR device, index 1", false, setup_bytes(0x80, 6, 0x0101, 0, 18), {}, kStall},
      {"GET_DESCRIPTOR configuration head", false, setup_bytes(0x80, 6, 0x0200, 0, 9), {}, data(bytes(usb::kConfigurationDescriptor, 9))},
      {"GET_DESCRIPTOR configuration, exactly 64 (no zero-length end)", false, setup_bytes(0x80, 6, 0x0200, 0, 64), {}, data(bytes(usb::kConfigurationDescriptor, 64))},
      {"GET_DESCRIPTOR configuration, wLength 0xFFFF", false, setup_bytes(0x80, 6, 0x0200, 0, 0xffff), {}, data(config)},
      {"GET_DESCRIPTOR configuration, index 1", false, setup_bytes(0x80, 6, 0x0201, 0, 255), {}, kStall},
      {"GET_DESCRIPTOR string 0 (languages)", false, setup_bytes(0x80, 6, 0x0300, 0, 255), {}, data({4, 3, 0x09, 0x04})},
      {"GET_DESCRIPTOR string 1", false, setup_bytes(0x80, 6, 0x0301, 0x0409, 255), {}, data(bytes(usb::kManufacturerString))},
      {"GET_DESCRIPTOR string 2", false, setup_bytes(0x80, 6, 0x0302, 0x0409, 255), {}, data(bytes(usb::kProductString))},
      {"GET_DESCRIPTOR string 3 (serial number)", false, setup_bytes(0x80, 6, 0x0303, 0x0409, 255), {}, data(serial)},
      {"GET_DESCRIPTOR string 4, any language id", false, setup_bytes(0x80, 6, 0x0304, 0, 255), {}, data(bytes(usb::kInterfaceString))},
      {"GET_DESCRIPTOR string 3, 2 asked (length probe)", false, setup_bytes(0x80, 6, 0x0303, 0x0409, 2), {}, data({34, 3})},
      {"GET_DESCRIPTOR string 5 (none)", false, setup_bytes(0x80, 6, 0x0305, 0x0409, 255), {}, kStall},
      {"GET_DESCRIPTOR string 0xEE (MS OS)", false, setup_bytes(0x80, 6, 0x03ee, 0, 18), {}, kStall},
      {"GET_DESCRIPTOR device qualifier (full-speed only)", false, setup_bytes(0x80, 6, 0x0600, 0, 10), {}, kStall},
      {"GET_DESCRIPTOR other-speed configuration", false, setup_bytes(0x80, 6, 0x0700, 0, 9), {}, kStall},
      {"GET_DESCRIPTOR BOS", false, setup_bytes(0x80, 6, 0x0f00, 0, 5), {}, kStall},
      {"GET_DESCRIPTOR as an OUT request", false, setup_bytes(0x00, 6, 0x0100, 0, 0), {}, kStall},
      {"GET_DESCRIPTOR with wLength 0: status only", false, setup_bytes(0x80, 6, 0x0100, 0, 0), {}, kDone},
      {"GET_STATUS device", false, setup_bytes(0x80, 0, 0, 0, 2), {}, data({0, 0})},
      {"GET_STATUS device, wIndex 1", false, setup_bytes(0x80, 0, 0, 1, 2), {}, kStall},
      {"GET_STATUS device, 64 asked", false, setup_bytes(0x80, 0, 0, 0, 64), {}, data({0, 0})},
      {"GET_CONFIGURATION before configuration", false, setup_bytes(0x80, 8, 0, 0, 1), {}, data({0})},
      {"GET_CONFIGURATION once configured", true, setup_bytes(0x80, 8, 0, 0, 1), {}, data({1})},
      {"SET_ADDRESS 127", false, setup_bytes(0x00, 5, 127, 0, 0), {}, kDone},
      {"SET_ADDRESS 128", false, setup_bytes(0x00, 5, 128, 0, 0), {}, kStall},
      {"SET_ADDRESS with wLength 1", false, setup_bytes(0x00, 5, 9, 0, 1), {}, kStall},
      {"SET_ADDRESS with wIndex 1", false, setup_bytes(0x00, 5, 9, 1, 0), {}, kStall},
      {"SET_CONFIGURATION 2 (no such)", false, setup_bytes(0x00, 9, 2, 0, 0), {}, kStall},
      {"SET_CONFIGURATION 0x101", false, setup_bytes(0x00, 9, 0x101, 0, 0), {}, kStall},
      {"SET_CONFIGURATION 0 (back to addressed)", true, setup_bytes(0x00, 9, 0, 0, 0), {}, kDone},
      {"SET_FEATURE remote wake-up (not offered)", false, setup_bytes(0x00, 3, 1, 0, 0), {}, kStall},
      {"SET_FEATURE test mode (high speed only)", false, setup_bytes(0x00, 3, 2, 0x0400, 0), {}, kStall},
      {"CLEAR_FEATURE remote wake-up", false, setup_bytes(0x00, 1, 1, 0, 0), {}, kStall},
      {"SET_DESCRIPTOR", false, setup_bytes(0x00, 7, 0x0100, 0, 18), Bytes(18), kStall},
      {"unknown standard request 13", false, setup_bytes(0x80, 13, 0, 0, 4), {}, kStall},
      {"request to 'other' recipient", false, setup_bytes(0x83, 0, 0, 0, 2), {}, kStall},
      {"vendor request", false, setup_bytes(0xc0, 0x01, 0, 0, 16), {}, kStall},
      {"vendor OUT request with data", false, setup_bytes(0x40, 0x01, 0, 0, 4), Bytes(4), kStall},
      {"reserved request type", false, setup_bytes(0xe0, 0x01, 0, 0, 1), {}, kStall},
      // Standard requests to interfaces and endpoints: only once configured.
      {"GET_STATUS interface 0 before configuration", false, setup_bytes(0x81, 0, 0, 0, 2), {}, kStall},
      {"GET_STATUS interface 0", true, setup_bytes(0x81, 0, 0, 0, 2), {}, data({0, 0})},
      {"GET_STATUS interface 1", true, setup_bytes(0x81, 0, 0, 1, 2), {}, data({0, 0})},
      {"GET_STATUS interface 2 (none)", true, setup_bytes(0x81, 0, 0, 2, 2), {}, kStall},
      {"GET_INTERFACE 1", true, setup_bytes(0x81, 10, 0, 1, 1), {}, data({0})},
      {"SET_INTERFACE 1 alternate 0", true, setup_bytes(0x01, 11, 0, 1, 0), {}, kDone},
      {"SET_INTERFACE 1 alternate 1 (none)", true, setup_bytes(0x01, 11, 1, 1, 0), {}, kStall},
      {"CLEAR_FEATURE on an interface", true, setup_bytes(0x01, 1, 0, 0, 0), {}, kStall},
      {"GET_STATUS endpoint 0", false, setup_bytes(0x82, 0, 0, 0x80, 2), {}, data({0, 0})},
      {"GET_STATUS endpoint 0x82 before configuration", false, setup_bytes(0x82, 0, 0, 0x82, 2), {}, kStall},
      {"GET_STATUS endpoint 0x82", true, setup_bytes(0x82, 0, 0, 0x82, 2), {}, data({0, 0})},
      {"GET_STATUS endpoint 0x83 (none)", true, setup_bytes(0x82, 0, 0, 0x83, 2), {}, kStall},
      {"GET_STATUS endpoint 0x01 (none: 0x81 is IN only)", true, setup_bytes(0x82, 0, 0, 0x01, 2), {}, kStall},
      {"CLEAR_FEATURE ENDPOINT_HALT 0x02", true, setup_bytes(0x02, 1, 0, 0x02, 0), {}, kDone},
      {"CLEAR_FEATURE feature 1 on an endpoint", true, setup_bytes(0x02, 1, 1, 0x02, 0), {}, kStall},
      {"SET_FEATURE ENDPOINT_HALT 0x82", true, setup_bytes(0x02, 3, 0, 0x82, 0), {}, kDone},
      {"SYNCH_FRAME (no isochronous endpoints)", true, setup_bytes(0x82, 12, 0, 0x82, 2), {}, kStall},
      // CDC-ACM class requests.
      {"GET_LINE_CODING before any SET", true, setup_bytes(0xa1, 0x21, 0, 0, 7), {}, data(kDefaultCoding)},
      {"GET_LINE_CODING, 64 asked", true, setup_bytes(0xa1, 0x21, 0, 0, 64), {}, data(kDefaultCoding)},
      {"GET_LINE_CODING, 2 asked", true, setup_bytes(0xa1, 0x21, 0, 0, 2), {}, data({0x00, 0xc2})},
      {"SET_LINE_CODING", true, setup_bytes(0x21, 0x20, 0, 0, 7), kLineCoding9600, kDone},
      {"SET_LINE_CODING, 6 bytes", true, setup_bytes(0x21, 0x20, 0, 0, 6), Bytes(6), kStall},
      {"SET_LINE_CODING, 8 bytes", true, setup_bytes(0x21, 0x20, 0, 0, 8), Bytes(8), kStall},
      {"SET_LINE_CODING, no data stage", true, setup_bytes(0x21, 0x20, 0, 0, 0), {}, kStall},
      {"SET_LINE_CODING to the data interface", true, setup_bytes(0x21, 0x20, 0, 1, 7), kLineCoding9600, kStall},
      {"SET_LINE_CODING before configuration", false, setup_bytes(0x21, 0x20, 0, 0, 7), kLineCoding9600, kStall},
      {"SET_CONTROL_LINE_STATE DTR RTS", true, setup_bytes(0x21, 0x22, 3, 0, 0), {}, kDone},
      {"SET_CONTROL_LINE_STATE with a data stage", true, setup_bytes(0x21, 0x22, 3, 0, 2), Bytes(2), kStall},
      {"SEND_BREAK (not offered)", true, setup_bytes(0x21, 0x23, 0xffff, 0, 0), {}, kStall},
      {"SEND_ENCAPSULATED_COMMAND", true, setup_bytes(0x21, 0x00, 0, 0, 8), Bytes(8), kStall},
      {"class request to interface 2 (none)", true, setup_bytes(0xa1, 0x21, 0, 2, 7), {}, kStall},
      {"class request with a high wIndex byte", true, setup_bytes(0xa1, 0x21, 0, 0x0100, 7), {}, kStall},
      {"class request to an endpoint", true, setup_bytes(0xa2, 0x21, 0, 0x82, 7), {}, kStall},
      {"class request to the device", true, setup_bytes(0xa0, 0x21, 0, 0, 7), {}, kStall},
      {"class IN request with an OUT direction", true, setup_bytes(0x21, 0x21, 0, 0, 7), Bytes(7), kStall},
  };
}

TEST(UsbControlRequests, AnswerOrStall) {
  for (const Row& row : rows()) {
    UsbStack s;
    if (row.configured) s.configure();
    Outcome got = control(s.dev, s.bus, row.setup, row.out);
    EXPECT_EQ(got.error, "") << row.name;
    EXPECT_EQ(got.stalled, row.expected.stalled) << row.name;
    EXPECT_EQ(got.data, row.expected.data) << row.name;
    // Endpoint 0 answers the next request after a STALL (a SETUP clears it).
    Outcome next = s.request(0x80, 6, 0x0100, 0, 18);
    EXPECT_EQ(next.data, bytes(usb::kDeviceDescriptor)) << "after: " << row.name;
  }
}

TEST(UsbControlRequests, AddressTakesEffectAfterTheStatusStage) {
  UsbStack s;
  s.bus.new_setup();
  s.dev.on_setup(setup_bytes(0x00, 5, 42, 0, 0).data());
  EXPECT_EQ(s.bus.address, 0) << "the status stage still goes to address 0";
  ASSERT_EQ(s.bus.in.at(usb::kEp0In), Bytes{});
  s.dev.on_in_done(usb::kEp0In);
  EXPECT_EQ(s.bus.address, 42);
}

TEST(UsbControlRequests, AnAbandonedSetAddressIsNotApplied) {
  UsbStack s;
  s.bus.new_setup();
  s.dev.on_setup(setup_bytes(0x00, 5, 42, 0, 0).data());
  // The host gives up on the status stage and asks something else.
  EXPECT_EQ(s.request(0x80, 6, 0x0100, 0, 18).data, bytes(usb::kDeviceDescriptor));
  EXPECT_EQ(s.bus.address, 0);
}

TEST(UsbControlRequests, ANewSetupReplacesAnUnfinishedTransfer) {
  UsbStack s;
  s.bus.new_setup();
  s.dev.on_setup(setup_bytes(0x80, 6, 0x0200, 0, 255).data());  // 75 bytes: 64 sent, 11 to go
  ASSERT_EQ(s.bus.in.at(usb::kEp0In).size(), 64u);
  s.dev.on_in_done(usb::kEp0In);
  Outcome r = s.request(0x80, 6, 0x0300, 0, 255);
  EXPECT_EQ(r.data, (Bytes{4, 3, 0x09, 0x04}));
  EXPECT_EQ(r.error, "");
}

TEST(UsbControlRequests, BusResetForgetsAddressConfigurationAndPort) {
  UsbStack s;
  s.open_port();
  ASSERT_TRUE(s.cdc.port_open());
  ASSERT_EQ(s.bus.address, 7);
  s.dev.on_bus_reset();
  EXPECT_EQ(s.bus.address, 0);
  EXPECT_EQ(s.dev.configuration(), 0);
  EXPECT_FALSE(s.cdc.port_open());
  EXPECT_TRUE(s.bus.open.empty());
  EXPECT_EQ(s.request(0x80, 8, 0, 0, 1).data, Bytes{0});
}

TEST(UsbConfiguration, OpensTheFunctionsEndpointsAndTakesData) {
  UsbStack s;
  s.configure();
  ASSERT_EQ(s.bus.open.size(), 3u);
  EXPECT_EQ(s.bus.open.at(0x81).type, usb::EpType::kInterrupt);
  EXPECT_EQ(s.bus.open.at(0x81).max_packet, 16);
  EXPECT_EQ(s.bus.open.at(0x02).type, usb::EpType::kBulk);
  EXPECT_EQ(s.bus.open.at(0x82).max_packet, 64);
  EXPECT_TRUE(s.bus.out[0x02]) << "the serial port is ready to receive";
  // Configuring again (or unconfiguring) closes them first.
  s.request(0x00, 9, 1, 0, 0);
  EXPECT_EQ(s.bus.closes, 1);
  s.request(0x00, 9, 0, 0, 0);
  EXPECT_EQ(s.bus.closes, 2);
  EXPECT_TRUE(s.bus.open.empty());
}

TEST(UsbConfiguration, EndpointHaltIsSetReportedAndCleared) {
  UsbStack s;
  s.configure();
  EXPECT_EQ(s.request(0x02, 3, 0, 0x82, 0), kDone);
  EXPECT_TRUE(s.bus.halted[0x82]);
  EXPECT_EQ(s.request(0x82, 0, 0, 0x82, 2).data, (Bytes{1, 0}));
  EXPECT_EQ(s.request(0x82, 0, 0, 0x02, 2).data, (Bytes{0, 0})) << "one direction only";
  EXPECT_EQ(s.request(0x02, 1, 0, 0x82, 0), kDone);
  EXPECT_FALSE(s.bus.halted[0x82]);
  EXPECT_EQ(s.request(0x82, 0, 0, 0x82, 2).data, (Bytes{0, 0}));
  // Halting endpoint 0 is accepted and changes nothing: the next request is answered.
  EXPECT_EQ(s.request(0x02, 3, 0, 0x00, 0), kDone);
  EXPECT_FALSE(s.bus.halted.count(0x00));
  // A new configuration starts with no halts.
  s.request(0x02, 3, 0, 0x02, 0);
  s.request(0x00, 9, 1, 0, 0);
  EXPECT_EQ(s.request(0x82, 0, 0, 0x02, 2).data, (Bytes{0, 0}));
}

TEST(UsbConfiguration, SetInterfaceRestartsItsEndpointsAtData0) {
  UsbStack s;
  s.configure();
  s.bus.halted.clear();
  EXPECT_EQ(s.request(0x01, 11, 0, 1, 0), kDone);
  // ep_set_halt(false) is how the controller is told to begin again with DATA0.
  EXPECT_EQ(s.bus.halted.size(), 2u);
  EXPECT_FALSE(s.bus.halted.at(0x02));
  EXPECT_FALSE(s.bus.halted.at(0x82));
}

// A data stage that ends exactly on a full packet short of wLength ends with a zero-length one.
TEST(UsbControlPipe, ZeroLengthPacketAfterAFullLastPacket) {
  struct Case {
    size_t descriptor_length;
    uint16_t w_length;
    std::vector<size_t> packets;
  };
  const Case cases[] = {
      {64, 255, {64, 0}},
      {128, 255, {64, 64, 0}},
      {64, 64, {64}},        // wLength reached: no end marker
      {100, 255, {64, 36}},  // short packet ends it
      {128, 100, {64, 36}},  // wLength cuts it short
  };
  for (const Case& c : cases) {
    Bytes config(c.descriptor_length, 0xa5);
    config[0] = 9;
    config[1] = 2;
    config[2] = uint8_t(c.descriptor_length);
    config[3] = uint8_t(c.descriptor_length >> 8);
    FakeBus bus;
    usb::CdcBuffers buffers;
    usb::CdcAcm cdc(bus, buffers, 0, 0x82, 0x02, 64, nullptr);
    const uint8_t* strings[] = {usb::kLanguagesDescriptor.data()};
    usb::Descriptors d{usb::kDeviceDescriptor.data(), config.data(), strings, 1, nullptr, 0};
    usb::Device dev(bus, d, cdc);
    dev.on_setup(setup_bytes(0x80, 6, 0x0200, 0, c.w_length).data());
    std::vector<size_t> sizes;
    while (bus.in.count(usb::kEp0In) && sizes.size() < 10) {
      sizes.push_back(bus.in[usb::kEp0In].size());
      bus.in.erase(usb::kEp0In);
      dev.on_in_done(usb::kEp0In);
    }
    EXPECT_EQ(sizes, c.packets) << c.descriptor_length << " bytes, wLength " << c.w_length;
    EXPECT_TRUE(bus.out[usb::kEp0Out]) << "then the status stage";
  }
}

}  // namespace

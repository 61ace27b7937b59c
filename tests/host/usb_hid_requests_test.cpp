// The composite device's control requests as a host sends them: the serial port's interfaces
// (0, 1) and the HID interface (2) behind the device core, with the layer that passes a standard
// GET_DESCRIPTOR of a class descriptor (USB 2.0 9.4.3, HID 1.11 7.1) down to the interface.
#include <gtest/gtest.h>

#include <array>

#include "usb/cdc_acm.h"
#include "usb/composite.h"
#include "usb/hid.h"
#include "usb/hid_descriptors.h"
#include "usb_fake_bus.h"

namespace {

using namespace usb_test;

// A report descriptor that is only a Usage Page item, enough to tell it in the answer.
constexpr uint8_t kReport[] = {0x05, 0x0c};

struct CompositeStack {
  FakeBus bus;
  usb::CdcBuffers buffers;
  usb::CdcAcm cdc{bus, buffers, usb::kCdcCommInterface, usb::kCdcInEp, usb::kCdcOutEp, usb::kCdcBulkMaxPacket,
                  nullptr};
  std::array<uint8_t, usb::kCompositeConfigurationDescriptor.size()> configuration =
      usb::kCompositeConfigurationDescriptor;
  usb::HidState state{};
  usb::Hid hid{bus, state, usb::kHidInterface, usb::kHidInEp, usb::kHidOutEp, usb::kHidMaxPacket,
               configuration.data() + usb::desc::kHidDescriptorOffset};
  usb::Composite functions{cdc, hid, usb::kHidInterface};
  const uint8_t* strings[1] = {usb::kLanguagesDescriptor.data()};
  usb::Descriptors descriptors{usb::kCompositeDeviceDescriptor.data(), configuration.data(), strings, 1,
                               usb::kCompositeEndpoints.data(), usb::kCompositeEndpoints.size()};
  usb::Device dev{bus, descriptors, functions};
  usb::ClassDescriptorRequests events{dev};

  CompositeStack() {
    for (uint8_t b : kReport) state.report_descriptor[state.report_descriptor_length++] = b;
    configuration[usb::desc::kHidDescriptorOffset + 7] = sizeof kReport;
    events.on_bus_reset();
    request(0x00, 5, 7, 0, 0);
    request(0x00, 9, 1, 0, 0);
  }
  Outcome request(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length) {
    return control(events, bus, setup_bytes(type, req, value, index, length));
  }
};

const Outcome kStall = {true, {}, ""};

TEST(UsbHidRequests, ClassDescriptorsOnlyByTheStandardRequestToTheirInterface) {
  CompositeStack s;
  const Bytes hid_descriptor(s.configuration.begin() + usb::desc::kHidDescriptorOffset,
                             s.configuration.begin() + usb::desc::kHidDescriptorOffset + 9);
  struct Row {
    const char* name;
    uint8_t type, request;
    uint16_t value, index;
    Outcome expected;
  };
  const Row rows[] = {
      {"GET_DESCRIPTOR report, interface 2", 0x81, 6, 0x2200, 2, {false, Bytes(kReport, kReport + 2), ""}},
      {"GET_DESCRIPTOR HID, interface 2", 0x81, 6, 0x2100, 2, {false, hid_descriptor, ""}},
      {"GET_DESCRIPTOR report, index 1", 0x81, 6, 0x2201, 2, kStall},
      {"GET_DESCRIPTOR report, the serial port's interface", 0x81, 6, 0x2200, 0, kStall},
      {"GET_DESCRIPTOR report, no interface 3", 0x81, 6, 0x2200, 3, kStall},
      {"GET_DESCRIPTOR report, wIndex high byte set", 0x81, 6, 0x2200, 0x0102, kStall},
      {"GET_DESCRIPTOR report, to the device", 0x80, 6, 0x2200, 0, kStall},
      {"GET_DESCRIPTOR report, to an endpoint", 0x82, 6, 0x2200, 0x83, kStall},
      // Class requests with GET_DESCRIPTOR's bRequest: reserved in HID 1.11 7.2 and CDC 1.2
      // table 19, and not to be taken for the standard one.
      {"class request 0x06 IN, HID interface", 0xa1, 6, 0x2200, 2, kStall},
      {"class request 0x06 IN, HID descriptor", 0xa1, 6, 0x2100, 2, kStall},
      {"class request 0x06 IN, serial port", 0xa1, 6, 0x2200, 0, kStall},
      {"vendor request 0x06 IN, HID interface", 0xc1, 6, 0x2200, 2, kStall},
      // The class's own requests still reach it.
      {"GET_IDLE", 0xa1, 2, 0, 2, {false, {0}, ""}},
      {"GET_PROTOCOL (not a boot device)", 0xa1, 3, 0, 2, kStall},
      {"GET_LINE_CODING, serial port", 0xa1, 0x21, 0, 0, {false, {0x00, 0xc2, 0x01, 0x00, 0, 0, 8}, ""}},
  };
  for (const Row& r : rows) {
    uint16_t length = r.request == 2 ? 1 : r.request == 0x21 ? 7 : 255;
    EXPECT_EQ(s.request(r.type, r.request, r.value, r.index, length), r.expected) << r.name;
    // Each request leaves the pipe ready for the next.
    EXPECT_EQ(s.request(0x80, 0, 0, 0, 2), (Outcome{false, {0, 0}, ""})) << "after " << r.name;
  }
}

}  // namespace

// The board's USB device as the tests drive it: the device core and the CDC-ACM class with the
// board's descriptors, on a fake controller.
#pragma once
#include "usb/cdc_acm.h"
#include "usb/descriptors.h"
#include "usb/device.h"
#include "usb_fake_bus.h"

namespace usb_test {

inline int g_boot_loader_requests = 0;
inline void count_boot_loader_request() { ++g_boot_loader_requests; }

inline constexpr uint8_t kTestId[usb::kUniqueIdBytes] = {0xe6, 0x60, 0x58, 0x38, 0x83, 0x2b, 0x1c, 0x2f};

struct UsbStack {
  FakeBus bus;
  usb::CdcBuffers buffers;
  usb::CdcAcm cdc{bus, buffers, usb::kCdcCommInterface, usb::kCdcInEp, usb::kCdcOutEp, usb::kCdcBulkMaxPacket,
                  count_boot_loader_request};
  uint8_t serial[usb::kSerialStringLength] = {};
  const uint8_t* strings[usb::kStringCount] = {usb::kLanguagesDescriptor.data(), usb::kManufacturerString.data(),
                                               usb::kProductString.data(), serial, usb::kInterfaceString.data()};
  usb::Descriptors descriptors{usb::kDeviceDescriptor.data(), usb::kConfigurationDescriptor.data(), strings,
                               usb::kStringCount, usb::kEndpoints.data(), usb::kEndpoints.size()};
  usb::Device dev{bus, descriptors, cdc};

  UsbStack() {
    usb::make_serial_string(kTestId, serial);
    g_boot_loader_requests = 0;
    dev.on_bus_reset();
  }

  Outcome request(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length, const Bytes& out = {}) {
    return control(dev, bus, setup_bytes(type, req, value, index, length), out);
  }
  void configure() {
    request(0x00, 5, 7, 0, 0);  // SET_ADDRESS 7
    request(0x00, 9, 1, 0, 0);  // SET_CONFIGURATION 1
  }
  void set_line_coding(uint32_t baud) {
    request(0x21, 0x20, 0, 0, 7,
            {uint8_t(baud), uint8_t(baud >> 8), uint8_t(baud >> 16), uint8_t(baud >> 24), 0, 0, 8});
  }
  void set_line_state(uint16_t lines) { request(0x21, 0x22, lines, 0, 0); }
  void open_port() {
    configure();
    set_line_coding(115200);
    set_line_state(3);
  }
};

}  // namespace usb_test

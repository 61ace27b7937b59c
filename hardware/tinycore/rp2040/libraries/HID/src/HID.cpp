// The composite device a sketch with HID runs: the serial port and the HID interface on one
// device core, replacing the serial-only device's serve_bus (core/usb/usb_stack.cpp).
#include "HID.h"

#include <array>

#include "chip/rp2040.h"
#include "drivers/timebase.h"
#include "usb/composite.h"
#include "usb/hid.h"
#include "usb/hid_descriptors.h"
#include "usb/usb_stack.h"

namespace usb {
namespace {

HidState g_hid_state;
// In RAM: the HID descriptor inside it carries the report descriptor's length.
std::array<uint8_t, kCompositeConfigurationDescriptor.size()> g_configuration = kCompositeConfigurationDescriptor;

Hid g_hid(g_controller, g_hid_state, kHidInterface, kHidInEp, kHidOutEp, kHidMaxPacket,
          g_configuration.data() + desc::kHidDescriptorOffset);
Composite g_functions(g_cdc, g_hid, kHidInterface);

constexpr const uint8_t* kStrings[kStringCount] = {
    kLanguagesDescriptor.data(), kManufacturerString.data(), kProductString.data(), g_serial_string,
    kInterfaceString.data(),
};
constexpr Descriptors kDescriptors = {kCompositeDeviceDescriptor.data(), g_configuration.data(), kStrings,
                                      kStringCount, kCompositeEndpoints.data(), kCompositeEndpoints.size()};
Device g_device(g_controller, kDescriptors, g_functions);
ClassDescriptorRequests g_events(g_device);

}  // namespace

void serve_bus() { g_controller.service(g_events); }

}  // namespace usb

namespace {

HID_ g_hid_api;

constexpr uint32_t kReportTimeoutUs = 1000000;
// The last moment a report was handed on: one deadline for all of them, as Serial's writes have.
uint32_t g_last_progress_us;

}  // namespace

HID_& HID() { return g_hid_api; }

int HID_::AppendDescriptor(HIDSubDescriptor* node) {
  usb::HidState& s = usb::g_hid_state;
  if (s.report_descriptor_length + node->length > usb::HidState::kMaxReportDescriptor) return 0;
  uint32_t masked = chip::irq_save();
  const uint8_t* bytes = static_cast<const uint8_t*>(node->data);
  for (uint16_t i = 0; i < node->length; ++i) s.report_descriptor[s.report_descriptor_length++] = bytes[i];
  uint8_t* hid_descriptor = usb::g_configuration.data() + usb::desc::kHidDescriptorOffset;
  hid_descriptor[7] = usb::desc::lo(s.report_descriptor_length);
  hid_descriptor[8] = usb::desc::hi(s.report_descriptor_length);
  chip::irq_restore(masked);
  node->next = nullptr;
  HIDSubDescriptor** tail = &root_;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return 1;
}

int HID_::SendReport(uint8_t id, const void* data, int len) {
  uint8_t packet[usb::kHidMaxPacket];
  uint16_t n = 0;
  if (id) packet[n++] = id;
  for (int i = 0; i < len && n < sizeof packet; ++i) packet[n++] = static_cast<const uint8_t*>(data)[i];
  for (;;) {
    uint32_t masked = chip::irq_save();
    if (!usb::g_hid.ready()) {
      chip::irq_restore(masked);
      return -1;  // nobody is listening: dropped
    }
    if (usb::g_hid.send(packet, n)) {
      g_last_progress_us = core::time_us();
      chip::irq_restore(masked);
      return n;
    }
    if (core::time_us() - g_last_progress_us >= kReportTimeoutUs) {
      chip::irq_restore(masked);
      return -1;  // the host stopped polling: dropped
    }
    usb::wait_and_unmask(masked);
  }
}

int HID_::GetOutputReport(uint8_t id, void* data, int len) {
  uint8_t report[usb::HidReportSlot::kBytes];
  uint32_t masked = chip::irq_save();
  uint8_t n = usb::g_hid.output_report(id, report, sizeof report);
  chip::irq_restore(masked);
  uint8_t skip = id ? 1 : 0;
  int out = 0;
  for (uint8_t i = skip; i < n && out < len; ++i) static_cast<uint8_t*>(data)[out++] = report[i];
  return out;
}

bool HID_::ready() {
  uint32_t masked = chip::irq_save();
  bool r = usb::g_hid.ready();
  chip::irq_restore(masked);
  return r;
}

#include "usb/usb_stack.h"

#include "chip/flash.h"
#include "chip/rom.h"
#include "drivers/timebase.h"
#include "usb/descriptors.h"
#include "usb/device.h"
#include "usb/rp2040_controller.h"

namespace usb {
namespace {

static_assert(kUniqueIdBytes == chip::kFlashUniqueIdBytes, "the serial number is the flash's unique ID");

void restart_into_boot_loader() { chip::rom_reset_usb_boot(0, 0); }

}  // namespace

uint8_t g_serial_string[kSerialStringLength];

namespace {

constexpr const uint8_t* kStrings[kStringCount] = {
    kLanguagesDescriptor.data(), kManufacturerString.data(), kProductString.data(), g_serial_string,
    kInterfaceString.data(),
};
constexpr Descriptors kDescriptors = {kDeviceDescriptor.data(), kConfigurationDescriptor.data(), kStrings,
                                      kStringCount, kEndpoints.data(), kEndpoints.size()};

CdcBuffers g_cdc_buffers;

}  // namespace

Rp2040Controller g_controller;
CdcAcm g_cdc(g_controller, g_cdc_buffers, kCdcCommInterface, kCdcInEp, kCdcOutEp, kCdcBulkMaxPacket, restart_into_boot_loader);

namespace {

Device g_device(g_controller, kDescriptors, g_cdc);

// The 1 ms tick: a packet for bytes that are waiting, should an interrupt have been missed.
void tick() { g_cdc.service(); }

}  // namespace

CdcAcm& serial_port() { return g_cdc; }

// The serial port alone. A sketch that uses HID links a composite device whose serve_bus replaces
// this one (usb/hid_stack.h).
__attribute__((weak)) void serve_bus() { g_controller.service(g_device); }

void serve_now() {
  serve_bus();
  g_cdc.service();
}

}  // namespace usb

void core::usb_start() {
  uint8_t id[chip::kFlashUniqueIdBytes];
  chip::flash_read_unique_id(id);
  usb::make_serial_string(id, usb::g_serial_string);
  core::time_add_tick_hook(usb::tick);
  usb::g_controller.start();
}

extern "C" void isr_usbctrl() { usb::serve_bus(); }

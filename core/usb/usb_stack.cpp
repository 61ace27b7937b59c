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

uint8_t g_serial_string[kSerialStringLength];
constexpr const uint8_t* kStrings[kStringCount] = {
    kLanguagesDescriptor.data(), kManufacturerString.data(), kProductString.data(), g_serial_string,
    kInterfaceString.data(),
};
constexpr Descriptors kDescriptors = {kDeviceDescriptor.data(), kConfigurationDescriptor.data(), kStrings,
                                      kStringCount, kEndpoints.data(), kEndpoints.size()};

Rp2040Controller g_controller;
CdcBuffers g_cdc_buffers;
CdcAcm g_cdc(g_controller, g_cdc_buffers, kCdcCommInterface, kCdcInEp, kCdcOutEp, kCdcBulkMaxPacket, restart_into_boot_loader);
Device g_device(g_controller, kDescriptors, g_cdc);

// The 1 ms tick: a packet for bytes that are waiting, should an interrupt have been missed.
void tick() { g_cdc.service(); }

}  // namespace

CdcAcm& serial_port() { return g_cdc; }

void serve_now() {
  g_controller.service(g_device);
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

extern "C" void isr_usbctrl() { usb::g_controller.service(usb::g_device); }

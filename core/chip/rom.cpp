#include "chip/rom.h"

#include "chip/rp2040.h"

namespace chip {
namespace {

// 16-bit pointers the ROM keeps at fixed addresses.
constexpr uint32_t kRomFuncTablePtr = kRomBase + 0x14;
constexpr uint32_t kRomTableLookupPtr = kRomBase + 0x18;

uint16_t rom_hword(uint32_t addr) {
  // Hidden from the compiler, which takes constant addresses this low for null-pointer slips.
  __asm volatile("" : "+r"(addr));
  return *reinterpret_cast<const volatile uint16_t*>(addr);
}

using RomTableLookup = void* (*)(const uint16_t* table, uint32_t code);
using ResetUsbBoot = void (*)(uint32_t gpio_activity_pin_mask, uint32_t disable_interface_mask);

}  // namespace

void* rom_func_lookup(uint32_t code) {
  auto lookup = reinterpret_cast<RomTableLookup>(static_cast<uintptr_t>(rom_hword(kRomTableLookupPtr)));
  auto table = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(rom_hword(kRomFuncTablePtr)));
  return lookup(table, code);
}

void rom_reset_usb_boot(uint32_t gpio_activity_pin_mask, uint32_t disable_interface_mask) {
  auto fn = reinterpret_cast<ResetUsbBoot>(rom_func_lookup(rom_code('U', 'B')));
  if (fn) fn(gpio_activity_pin_mask, disable_interface_mask);
  for (;;) wfi();
}

}  // namespace chip

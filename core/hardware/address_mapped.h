// Register access for the generated hardware/structs/*.h: the io_* member types and the atomic
// alias helpers. Every APB/AHB register has three aliases 0x1000 apart (datasheet 2.1.2): a
// write at +0x1000 XORs the bits written, at +0x2000 sets them, at +0x3000 clears them, in one
// bus write that no interrupt can split. SIO (0xd0000000) has no aliases; its own SET/CLR/XOR
// registers do that job.
#ifndef HARDWARE_ADDRESS_MAPPED_H
#define HARDWARE_ADDRESS_MAPPED_H

#include <stdint.h>

#include "pico/platform.h"

typedef volatile uint32_t io_rw_32;
typedef const volatile uint32_t io_ro_32;
typedef volatile uint32_t io_wo_32;
typedef volatile uint16_t io_rw_16;
typedef const volatile uint16_t io_ro_16;
typedef volatile uint16_t io_wo_16;
typedef volatile uint8_t io_rw_8;
typedef const volatile uint8_t io_ro_8;
typedef volatile uint8_t io_wo_8;

typedef volatile uint8_t *const ioptr;
typedef ioptr const const_ioptr;

#ifdef __cplusplus
#define hw_static_assert(cond) static_assert(cond, #cond)
#else
#define hw_static_assert(cond) _Static_assert(cond, #cond)
#endif

#define REG_ALIAS_RW_BITS (0x0u << 12u)
#define REG_ALIAS_XOR_BITS (0x1u << 12u)
#define REG_ALIAS_SET_BITS (0x2u << 12u)
#define REG_ALIAS_CLR_BITS (0x3u << 12u)

#define hw_alias_check_addr(addr) ((uintptr_t)(addr))
#define hw_set_alias_untyped(addr) ((void *)(REG_ALIAS_SET_BITS | hw_alias_check_addr(addr)))
#define hw_clear_alias_untyped(addr) ((void *)(REG_ALIAS_CLR_BITS | hw_alias_check_addr(addr)))
#define hw_xor_alias_untyped(addr) ((void *)(REG_ALIAS_XOR_BITS | hw_alias_check_addr(addr)))
#define hw_set_alias(p) ((__typeof__(p))hw_set_alias_untyped(p))
#define hw_clear_alias(p) ((__typeof__(p))hw_clear_alias_untyped(p))
#define hw_xor_alias(p) ((__typeof__(p))hw_xor_alias_untyped(p))

__force_inline static void hw_set_bits(io_rw_32 *addr, uint32_t mask) {
  *(io_rw_32 *)hw_set_alias_untyped((volatile void *)addr) = mask;
}

__force_inline static void hw_clear_bits(io_rw_32 *addr, uint32_t mask) {
  *(io_rw_32 *)hw_clear_alias_untyped((volatile void *)addr) = mask;
}

__force_inline static void hw_xor_bits(io_rw_32 *addr, uint32_t mask) {
  *(io_rw_32 *)hw_xor_alias_untyped((volatile void *)addr) = mask;
}

// Writes `values` into the bits of `write_mask` only, through the XOR alias: the one write
// flips exactly the masked bits that differ. Atomic against other writers of other bits only if
// nothing changes the masked bits between the read and the write.
__force_inline static void hw_write_masked(io_rw_32 *addr, uint32_t values, uint32_t write_mask) {
  hw_xor_bits(addr, (*addr ^ values) & write_mask);
}

#endif

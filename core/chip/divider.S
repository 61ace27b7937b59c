/* 32-bit division on the SIO's hardware divider (8 cycles) instead of the compiler's software
 * routines: smaller and faster. Interrupts are masked while the divider is in use, so an
 * interrupt handler that divides cannot clobber a division in progress. */
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SIO_BASE,          0xd0000000
    .equ DIV_UDIVIDEND,     0x60
    .equ DIV_UDIVISOR,      0x64
    .equ DIV_SDIVIDEND,     0x68
    .equ DIV_SDIVISOR,      0x6c
    .equ DIV_QUOTIENT,      0x70
    .equ DIV_REMAINDER,     0x74
    .equ DIV_CSR,           0x78    /* READY is bit 0 */

    /* r0 = dividend, r1 = divisor -> r0 = quotient, r1 = remainder */
    .macro divide dividend, divisor
    ldr r3, =SIO_BASE
    mrs r2, primask
    cpsid i
    str r0, [r3, #\dividend]
    str r1, [r3, #\divisor]
1:  ldr r0, [r3, #DIV_CSR]
    lsrs r0, r0, #1
    bcc 1b
    ldr r1, [r3, #DIV_REMAINDER]    /* before QUOTIENT: reading that ends the operation */
    ldr r0, [r3, #DIV_QUOTIENT]
    msr primask, r2
    bx lr
    .endm

    .section .text.__aeabi_uidiv, "ax"
    .global __aeabi_uidiv, __aeabi_uidivmod, __udivsi3
    .type __aeabi_uidiv, %function
    .thumb_func
__aeabi_uidiv:
__aeabi_uidivmod:
__udivsi3:
    divide DIV_UDIVIDEND, DIV_UDIVISOR
    .ltorg

    .section .text.__aeabi_idiv, "ax"
    .global __aeabi_idiv, __aeabi_idivmod, __divsi3
    .type __aeabi_idiv, %function
    .thumb_func
__aeabi_idiv:
__aeabi_idivmod:
__divsi3:
    divide DIV_SDIVIDEND, DIV_SDIVISOR
    .ltorg

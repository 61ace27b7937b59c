/* Reset handler, entered from stage 2. Runs from flash: copies the program and its data into
 * SRAM, clears .bss, points VTOR at the SRAM vector table and calls the run-time start-up. */
    .syntax unified
    .cpu cortex-m0plus
    .thumb
    /* Frame information for gdb only, never in the image's loaded sections. */
    .cfi_sections .debug_frame

    .section .boot_text, "ax"
    .global reset_handler
    .type reset_handler, %function
    .thumb_func
reset_handler:
    .cfi_startproc
    /* The outermost frame: nothing called it (lr is what stage 2 left), so a backtrace ends here. */
    .cfi_undefined lr
    cpsid i
    ldr r0, =__text_lma
    ldr r1, =__text_start
    ldr r2, =__text_end
    bl copy_words
    ldr r0, =__data_lma
    ldr r1, =__data_start
    ldr r2, =__data_end
    bl copy_words

    ldr r1, =__bss_start
    ldr r2, =__bss_end
    movs r0, #0
1:  cmp r1, r2
    bhs 2f
    stmia r1!, {r0}
    b 1b
2:
    ldr r0, =__text_start           /* the vector table opens .text */
    ldr r1, =0xe000ed08             /* VTOR */
    str r0, [r1]
    ldr r0, =runtime_start
    blx r0
3:  b 3b
    .cfi_endproc

    /* copy [r1, r2) from r0 */
    .thumb_func
copy_words:
    cmp r1, r2
    bhs 1f
    ldmia r0!, {r3}
    stmia r1!, {r3}
    b copy_words
1:  bx lr

    .ltorg

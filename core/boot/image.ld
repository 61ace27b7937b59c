/* Image layout. Flash holds stage 2, then a copy of everything that runs, then the few words of
 * start-up code that copy it into SRAM. The program then runs from SRAM only: its timing does
 * not depend on the flash cache, and the flash can be sent commands at any time. The last two
 * 4 KB sectors of the 2 MB flash are EEPROM's (drivers/eeprom_store.cpp), never an image's. */
MEMORY {
  FLASH (rx)      : ORIGIN = 0x10000000, LENGTH = 2048K - 8K
  RAM (rwx)       : ORIGIN = 0x20000000, LENGTH = 256K
  SCRATCH_Y (rw)  : ORIGIN = 0x20041000, LENGTH = 4K
}

ENTRY(reset_handler)

SECTIONS {
  .boot2 : {
    KEEP(*(.boot2))
    ASSERT(. == ORIGIN(FLASH) + 256, "stage 2 must be exactly 256 bytes");
  } > FLASH

  /* Runs from SRAM; loaded right after stage 2, so its first words (the vector table's initial
   * SP and reset handler) are what stage 2 finds at 0x10000100. */
  .text : ALIGN(256) {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(4);
  } > RAM AT > FLASH

  /* Static data packed by alignment, widest first: the least padding, whatever order the core's
   * files come in. */
  .data : ALIGN(4) {
    *(SORT_BY_ALIGNMENT(.data*))
    . = ALIGN(4);
  } > RAM AT > FLASH

  /* Runs from flash, before the copy. */
  .boot_text : ALIGN(4) {
    KEEP(*(.boot_text*))
  } > FLASH

  .bss (NOLOAD) : ALIGN(4) {
    __bss_start = .;
    *(SORT_BY_ALIGNMENT(.bss*))
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM

  /* The rest of main SRAM is the heap. */
  __heap_start = ALIGN(__bss_end, 8);
  __heap_end = ORIGIN(RAM) + LENGTH(RAM);

  .stack (NOLOAD) : {
    . = . + LENGTH(SCRATCH_Y);
  } > SCRATCH_Y
  __stack_top = ORIGIN(SCRATCH_Y) + LENGTH(SCRATCH_Y);

  __text_lma = LOADADDR(.text);
  __text_start = ADDR(.text);
  __text_end = ADDR(.text) + SIZEOF(.text);
  __data_lma = LOADADDR(.data);
  __data_start = ADDR(.data);
  __data_end = ADDR(.data) + SIZEOF(.data);

  ASSERT(LOADADDR(.text) == ORIGIN(FLASH) + 256, "vector table must follow stage 2")

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}

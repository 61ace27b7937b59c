/* Stage 2 runs where the boot ROM copies it: the last 256 bytes of SRAM bank 5. */
MEMORY { STAGE2 (rx) : ORIGIN = 0x20041f00, LENGTH = 252 }
SECTIONS {
  .text : { KEEP(*(.text.stage2)) *(.text*) } > STAGE2
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}

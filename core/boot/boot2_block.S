/* The stage 2 block with its CRC, as the build made it. */
    .section .boot2, "ax"
    .incbin BOOT2_BIN

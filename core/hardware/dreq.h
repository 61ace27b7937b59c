// The DMA's transfer request numbers (CHx_CTRL_TRIG TREQ_SEL): the peripherals' DREQs as the
// datasheet's DREQ table numbers them (0x00..0x27), then the four pacing timers and "always".
#pragma once

#define DREQ_PIO0_TX0 0u
#define DREQ_PIO0_TX1 1u
#define DREQ_PIO0_TX2 2u
#define DREQ_PIO0_TX3 3u
#define DREQ_PIO0_RX0 4u
#define DREQ_PIO0_RX1 5u
#define DREQ_PIO0_RX2 6u
#define DREQ_PIO0_RX3 7u
#define DREQ_PIO1_TX0 8u
#define DREQ_PIO1_TX1 9u
#define DREQ_PIO1_TX2 10u
#define DREQ_PIO1_TX3 11u
#define DREQ_PIO1_RX0 12u
#define DREQ_PIO1_RX1 13u
#define DREQ_PIO1_RX2 14u
#define DREQ_PIO1_RX3 15u
#define DREQ_SPI0_TX 16u
#define DREQ_SPI0_RX 17u
#define DREQ_SPI1_TX 18u
#define DREQ_SPI1_RX 19u
#define DREQ_UART0_TX 20u
#define DREQ_UART0_RX 21u
#define DREQ_UART1_TX 22u
#define DREQ_UART1_RX 23u
#define DREQ_PWM_WRAP0 24u
#define DREQ_PWM_WRAP1 25u
#define DREQ_PWM_WRAP2 26u
#define DREQ_PWM_WRAP3 27u
#define DREQ_PWM_WRAP4 28u
#define DREQ_PWM_WRAP5 29u
#define DREQ_PWM_WRAP6 30u
#define DREQ_PWM_WRAP7 31u
#define DREQ_I2C0_TX 32u
#define DREQ_I2C0_RX 33u
#define DREQ_I2C1_TX 34u
#define DREQ_I2C1_RX 35u
#define DREQ_ADC 36u
#define DREQ_XIP_STREAM 37u
#define DREQ_XIP_SSITX 38u
#define DREQ_XIP_SSIRX 39u
// TREQ_SEL's own values (the register map's TIMER0..3 and PERMANENT).
#define DREQ_DMA_TIMER0 59u
#define DREQ_DMA_TIMER1 60u
#define DREQ_DMA_TIMER2 61u
#define DREQ_DMA_TIMER3 62u
#define DREQ_FORCE 63u

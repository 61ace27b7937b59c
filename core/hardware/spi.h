// The two SPI blocks (PL022) through the chip API, as bus masters in Motorola frames of 4 to 16
// bits. Pins reach a block through gpio_set_function(pin, GPIO_FUNC_SPI). The clock divisors are
// the core's SPI driver's (drivers/spi_format.h); the Arduino SPI class drives the same SPI0.
#ifndef HARDWARE_SPI_H
#define HARDWARE_SPI_H

#include "pico.h"
#include "hardware/regs/dreq.h"
#include "hardware/structs/spi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spi_inst spi_inst_t;

#define spi0 ((spi_inst_t *)spi0_hw)
#define spi1 ((spi_inst_t *)spi1_hw)

typedef enum { SPI_CPHA_0 = 0, SPI_CPHA_1 = 1 } spi_cpha_t;
typedef enum { SPI_CPOL_0 = 0, SPI_CPOL_1 = 1 } spi_cpol_t;
// The block shifts the most significant bit first only.
typedef enum { SPI_LSB_FIRST = 0, SPI_MSB_FIRST = 1 } spi_order_t;

static inline spi_hw_t *spi_get_hw(spi_inst_t *spi) { return (spi_hw_t *)spi; }
static inline const spi_hw_t *spi_get_const_hw(const spi_inst_t *spi) { return (const spi_hw_t *)spi; }
static inline uint spi_get_index(const spi_inst_t *spi) { return spi == spi1 ? 1u : 0u; }
static inline spi_inst_t *spi_get_instance(uint num) { return num ? spi1 : spi0; }

// The block out of reset, master, `baudrate` or the nearest below it, 8-bit frames, CPOL 0 and
// CPHA 0, DMA requests on, enabled. Returns the rate set.
uint spi_init(spi_inst_t *spi, uint baudrate);
void spi_deinit(spi_inst_t *spi);
// The nearest rate not above `baudrate` (the SPI clock is clk_peri), returned.
uint spi_set_baudrate(spi_inst_t *spi, uint baudrate);
uint spi_get_baudrate(const spi_inst_t *spi);
// Frame size (4..16 bits), clock polarity and phase; `order` must be SPI_MSB_FIRST. Set with the
// block disabled, so no frame starts half set up.
void spi_set_format(spi_inst_t *spi, uint data_bits, spi_cpol_t cpol, spi_cpha_t cpha, spi_order_t order);
void spi_set_slave(spi_inst_t *spi, bool slave);

static inline bool spi_is_writable(const spi_inst_t *spi) {
  return (spi_get_const_hw(spi)->sr & SPI_SSPSR_TNF_BITS) != 0;
}
static inline bool spi_is_readable(const spi_inst_t *spi) {
  return (spi_get_const_hw(spi)->sr & SPI_SSPSR_RNE_BITS) != 0;
}
static inline bool spi_is_busy(const spi_inst_t *spi) {
  return (spi_get_const_hw(spi)->sr & SPI_SSPSR_BSY_BITS) != 0;
}

// Each returns `len` once the last frame has ended on the pins.
int spi_write_read_blocking(spi_inst_t *spi, const uint8_t *src, uint8_t *dst, size_t len);
int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len);
// Sends `repeated_tx_data` in every frame while it reads.
int spi_read_blocking(spi_inst_t *spi, uint8_t repeated_tx_data, uint8_t *dst, size_t len);
int spi_write16_read16_blocking(spi_inst_t *spi, const uint16_t *src, uint16_t *dst, size_t len);
int spi_write16_blocking(spi_inst_t *spi, const uint16_t *src, size_t len);
int spi_read16_blocking(spi_inst_t *spi, uint16_t repeated_tx_data, uint16_t *dst, size_t len);

static inline uint spi_get_dreq(spi_inst_t *spi, bool is_tx) {
  return (spi_get_index(spi) ? DREQ_SPI1_TX : DREQ_SPI0_TX) + (is_tx ? 0u : 1u);
}

#ifdef __cplusplus
}
#endif

#endif

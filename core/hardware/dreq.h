// The DMA's transfer request numbers (CHx_CTRL_TRIG TREQ_SEL), under the name the DMA and PIO
// calls include: the generated table (the datasheet's DREQ numbers, the pacing timers, "always").
#pragma once

#include "hardware/regs/dreq.h"

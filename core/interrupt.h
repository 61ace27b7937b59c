// Where some cores keep avr/interrupt.h; the same names.
#pragma once
#include "avr/interrupt.h"

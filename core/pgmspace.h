// Where some cores keep avr/pgmspace.h; the same names.
#pragma once
#include "avr/pgmspace.h"

// The reference name of arduino/hardware_serial.h, as libraries include it.
#pragma once
#include "arduino/hardware_serial.h"

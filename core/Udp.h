// The reference name of arduino/udp.h, as libraries include it.
#pragma once
#include "arduino/udp.h"

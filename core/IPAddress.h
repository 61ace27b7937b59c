// The reference name of arduino/ip_address.h, as libraries include it.
#pragma once
#include "arduino/ip_address.h"

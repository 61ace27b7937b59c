// The reference name of arduino/printable.h, as libraries include it.
#pragma once
#include "arduino/printable.h"

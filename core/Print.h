// The reference name of arduino/print.h, as libraries include it.
#pragma once
#include "arduino/print.h"

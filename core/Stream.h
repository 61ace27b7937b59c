// The reference name of arduino/stream.h, as libraries include it.
#pragma once
#include "arduino/stream.h"

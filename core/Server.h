// The reference name of arduino/server.h, as libraries include it.
#pragma once
#include "arduino/server.h"

// The reference name of arduino/client.h, as libraries include it.
#pragma once
#include "arduino/client.h"

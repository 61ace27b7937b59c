// The reference name of arduino/wstring.h, as libraries include it.
#pragma once
#include "arduino/wstring.h"

#pragma once
// Names compared as the configuration compares them (EqualNoCase,
// StartsWithNoCase) live beside the one letter-case folding they use.
#include "common/platform/AsciiLowered.h"

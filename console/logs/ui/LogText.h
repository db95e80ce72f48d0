#pragma once
// Bytes of a log or of the configuration shown in widgets, and text typed in widgets stored:
// the console's one rule (see NameText.h).

#include "console/frame/ui/NameText.h"

// The process-wide configuration trees.

#include "common/config/GodGlobals.h"

GodTree g_god("superusers");
GodTree g_fieldsGod("superusers");

#pragma once
// The shape check of a configuration tree file lives with the configuration store, which says
// where a file it could not read stops looking like a whole one.
#include "common/config/TreeFileShape.h"

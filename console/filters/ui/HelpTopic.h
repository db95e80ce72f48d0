#pragma once
// The dialogs' help topics live with the frame's widgets.
#include "console/frame/ui/HelpTopic.h"

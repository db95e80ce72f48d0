#pragma once
// Whether the logged-in profile may change the configuration as a whole: save it over the
// main file, restore another one, import into it. UI thread.

#include "common/config/GodNode.h"

#include <string>

// True for "superusers", and for another profile that holds Modify (level 2, its own entry)
// on some node of `god` outside the tree of the queries, where every profile may write.
bool ProfileMayChangeConfiguration(const GodNode& god, const std::string& profile);

// When the logged-in profile may not change the configuration (ProfileMayChangeConfiguration
// on g_god): shows `Your profile "<p>" does not allow changes to the configuration.`, records
// Modify Attempt of `item` ("Save", "Restore") under the history module
// "Configuration" and returns true. Returns false, doing nothing, otherwise (and before a
// login). Defined with the application object (PilotdeskGUIApp.cpp).
bool RefuseConfigurationChange(const char* item);

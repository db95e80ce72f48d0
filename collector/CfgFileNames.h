#pragma once
// The names of the collector's files in Cfg/: the configuration the console
// uploads and the collector's own settings. Used by the collector's core only.

const char* const kConfigName = "TessaronConfiguration.gcf";
const char* const kSettingsName = "Gatherholm.gcf";

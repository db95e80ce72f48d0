#pragma once
// The names of the collector's files in Cfg/: the configuration the console
// uploads, the collector's own settings and what runs across a restart. Used by
// the collector's core only.

const char* const kConfigName = "TessaronConfiguration.gcf";
const char* const kSettingsName = "Gatherholm.gcf";
const char* const kRunStateName = "RunningCollects.txt";

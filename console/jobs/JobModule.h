#pragma once
// The console's one job engine, made and freed through the ModuleServices
// hooks (after every configuration load, at log-off and exit), on the
// machine's local clock. UI thread only.

#include "console/logs/ReferenceLogList.h"

#include <functional>

class JobEngine;

// Installs the job engine's ModuleServices hooks and the step hooks this room serves. `places`
// gives the console's folders (InstallPath, ConfigPath, ResultPath) for the reference logs of
// "LOG" sources and the stored ".\" paths; it is called on job threads.
void InstallJobModule(std::function<ReferenceLogPlaces()> places = {});
// The engine of the current configuration; null before the first load and after log-off.
JobEngine* CurrentJobEngine();

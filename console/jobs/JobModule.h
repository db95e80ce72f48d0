#pragma once
// The console's one job engine, made and freed through the ModuleServices
// hooks (after every configuration load, at log-off and exit), on the
// machine's local clock. UI thread only.

class JobEngine;

// Installs the job engine's ModuleServices hooks and the step hooks this room serves.
void InstallJobModule();
// The engine of the current configuration; null before the first load and after log-off.
JobEngine* CurrentJobEngine();

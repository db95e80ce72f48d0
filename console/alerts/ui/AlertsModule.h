#pragma once
// The alerts module's part of the console: the Alerter made at every
// configuration load, the engines' way to it, the popup presenter, and the
// alert checks of analysis runs (ModuleServices hooks). GUI thread only.

namespace AlertsModule {
// Installs the hooks and the Alerter sink; call once at start-up.
void Install();
}

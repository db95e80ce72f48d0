#pragma once
// The Reports module of the console: its navigation view (CMainReportView)
// and the set-up the embedded report browser needs before the application
// object exists.

namespace ReportsModule {

// Before QApplication: shared GL contexts for the browser engine; as root (and only then) the
// engine runs without its sandbox, which refuses to start as root.
void PrepareBrowser();

// Registers the reports view with the navigation tree (UI thread, before the first login).
void Install();

} // namespace ReportsModule

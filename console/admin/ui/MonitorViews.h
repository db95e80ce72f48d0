#pragma once
// Registers the six monitor views under "Monitor" and the DashBoard page with
// the navigation. UI thread only; before the first login.

void RegisterMonitorViews();

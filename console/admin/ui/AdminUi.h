#pragma once
// What the administration views and dialogs share: the administration session
// of the logged-in console, text conversion, the help topics and the
// registration of the module's views and commands. UI thread only.

#include "console/admin/AdminUsers.h"
#include "console/frame/ui/NameText.h"

#include <QString>

#include <string>
#include <string_view>

// The session of the running console (its users tree, login and users-file writer).
AdminSession CurrentAdminSession();
// The accounts file and the main configuration file of the running console.
std::string CurrentUsersFile();
std::string CurrentMainConfigFile();
std::string CurrentConfigFolder();

// File > Import/Export: refused for a login outside "superusers", else the dialog.
void RunImportExport();

// Registers the views of "System", "Admin", "Config" and "Services" and the
// File menu's Import/Export command.
void RegisterAdminViews();

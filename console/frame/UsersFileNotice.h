#pragma once
// What a person is told of the users file that the last LoadUsersFile of an application could
// not read (missing, or not read whole): its file, line and reason, where its bytes are kept and
// the way back. UI thread only, as the application object.

#include <string>

class CPilotdeskGUIApp;

// The notice of `app`'s last users-file read; empty when the file was read whole (or not read yet).
const std::string& UsersFileNotice(const CPilotdeskGUIApp& app);

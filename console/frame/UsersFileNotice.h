#pragma once
// What a person is told of the users file that the last LoadUsersFile of an application could
// not read (missing, or not read whole): its file, line and reason, where its bytes are kept and
// the way back. UI thread only, as the application object.

#include <string>

class CPilotdeskGUIApp;

// The notice of `app`'s last users-file read; empty when the file was read whole (or not read yet).
const std::string& UsersFileNotice(const CPilotdeskGUIApp& app);

// Why the last login check refused its account for its section of the users file (profile
// missing or unknown, section given twice), with the file, line and the way back; empty when
// the last check did not refuse for that.
const std::string& AccountRefusalNotice(const CPilotdeskGUIApp& app);

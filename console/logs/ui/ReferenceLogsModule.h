#pragma once
// Start-up of the reference logs and signatures: the "Files" view, the
// signatures view (and its refill after a log format is deleted) and the hook
// through which the file tools declare the files they write.
// GUI thread, before the first login.

namespace ReferenceLogsModule {
void Install();
}

#pragma once
// Helpers of the offscreen apply suites (the apply dialogs, the result tabs):
// the sshd log they run on and a wait that keeps the event loop turning.

#include "support/TestPaths.h"
#include <QElapsedTimer>
#include <QTest>

#include <filesystem>

namespace apply_test {

inline const std::filesystem::path kAuthLog = std::filesystem::path(TESS_SOURCE_DIR) / "tests/console/filters/data/auth.log";

// Turns the event loop until `done()` holds; false after `ms` milliseconds.
template <class Predicate>
bool WaitFor(Predicate done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(2);
    }
    return true;
}

} // namespace apply_test

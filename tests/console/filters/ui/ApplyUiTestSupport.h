#pragma once
// Helpers of the offscreen apply suites (the apply dialogs, the result tabs):
// the sshd log they run on and a wait that keeps the event loop turning.

#include "support/TestPaths.h"
#include "console/queries/values/ui/CStatementDlg.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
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

// Answers a Statement Edit dialog of a text or decimal field: operator `op`
// ("=", "CONTAINS", ...) and the value `value`, then OK.
inline int AnswerStatement(QDialog& d, const char* op, const char* value)
{
    auto* s = dynamic_cast<CStatementDlg*>(&d);
    if (!s)
        return QDialog::Rejected;
    s->Operators()->setCurrentText(QString::fromLatin1(op));
    s->Text1()->setText(QString::fromUtf8(value));
    s->accept();
    return s->result();
}

} // namespace apply_test

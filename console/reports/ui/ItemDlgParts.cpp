/*
 * Trims and shortens text and wires dialog buttons, keeping no state between calls.
 */
#include "console/reports/ui/ItemDlgParts.h"

#include <QDialog>
#include <QDialogButtonBox>

namespace ItemDlgParts {

std::string Trimmed(const QString& s)
{
    std::string t = s.toStdString();
    // Only spaces count here, so tabs and line breaks at the ends stay.
    const size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

std::string Cut127(const std::string& s)
{
    if (s.size() <= 127)
        return s;
    // s[n] is the first byte dropped: a three-byte character starting at 126 moves the cut back to
    // 126 and goes whole.
    size_t n = 127;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept is virtual, so a dialog's own override runs.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace ItemDlgParts

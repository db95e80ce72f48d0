#pragma once
// Small pieces shared by the report item dialogs (Notes, Picture). UI thread only.

#include "common/config/GodNode.h"

#include <QString>

#include <string>
#include <string_view>

class QDialog;
class QDialogButtonBox;

namespace ItemDlgParts {

// The text without leading and trailing spaces.
std::string Trimmed(const QString& s);
// The first 127 bytes, not cutting a UTF-8 sequence.
std::string Cut127(const std::string& s);
// OK / Cancel buttons wired to the dialog's accept / reject.
QDialogButtonBox* OkCancel(QDialog* dialog);

} // namespace ItemDlgParts

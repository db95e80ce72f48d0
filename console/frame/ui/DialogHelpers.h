#pragma once
// Small helpers that module dialogs share: filling a combo box or list from a
// configuration section or an INI file, the sub-folders of a folder in a
// combo box, the open dialog for a log file, the column count of a list and
// centring a window. Stateless; UI thread only.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QWidget;

// Empties `combo` (or `list`), then appends the entries of `section`: read
// from the top-level tree `source` of g_god when it has one (the keys the
// acting user may see), otherwise from the INI file named `source`. With
// `selectFirst` the first entry becomes the current item. Returns the number
// of entries added; 0 for a null widget.
int FillFromConfigSection(QComboBox* combo, const std::string& source, const std::string& section, bool selectFirst);
int FillFromConfigSection(QListWidget* list, const std::string& source, const std::string& section,
                          bool selectFirst);

// Appends to `combo`, behind its items, the names of the sub-folders of
// `folder` that do not begin with '.'. Returns the number of names added.
int ListFolderFiles(QComboBox* combo, const std::string& folder);

// The open dialog for a log file ("Log File (*.log; *.txt)", then all files;
// the file must exist). The chosen path, or nullopt on Cancel.
std::optional<QString> BrowseLogFile(QWidget* parent);

// Number of columns of the list's header; -1 when it has none (or no model).
int ListCtrlColumnCount(const QAbstractItemView* list);

// Widens (never narrows) column `column` of a table or tree so that its header text and each
// of `texts` (the column's usual content) show whole in the list's fonts. Returns the width.
int WidenColumnForTexts(QAbstractItemView* list, int column, const QStringList& texts = {});

// Moves `window`, size unchanged, so that its centre lies on the centre of its
// parent window, or of the screen when `desktop` is set or it has no parent.
void CenterWindowOnParent(QWidget* window, bool desktop);

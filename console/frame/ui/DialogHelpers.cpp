/*
 * Fills, sizes and places widgets for dialogs. Both FillFromConfigSection overloads take their
 * entries from SectionEntries, which reads a tree of g_god or else an INI file, and convert them
 * with BytesToQString. The two column functions look for a header on a table view first, then on a
 * tree view. No state is kept between calls, and null combos, lists to fill and windows are
 * tolerated.
 */
#include "console/frame/ui/DialogHelpers.h"

#include "common/config/ConfAccess.h"
#include "common/config/GodGlobals.h"
#include "common/platform/ProfileIni.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QDir>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

// Shared by both reads: text asked of the INI reader must fit the buffer it is copied into.
constexpr std::size_t kSectionBufferSize = 2048;

std::vector<std::string> SectionEntries(const std::string& source, const std::string& section)
{
    std::vector<char> buffer(kSectionBufferSize, '\0');
    int count = 0;
    if (g_god.has_key(source)) {
        // Reached by guarded access, so that the tree acts as the logged-in profile.
        GodNode& tree = g_god.get(source);
        // If get hands back g_god itself there is no such tree to read; the count stays 0 and the
        // result is empty.
        if (&tree != &g_god)
            count = conf_GetPrivateProfileSection(section.c_str(), buffer.data(), buffer.size(), tree);
    } else {
        const std::string list = GetPrivateProfileSection(section.c_str(), kSectionBufferSize, source);
        count = static_cast<int>(list.size());
        std::copy(list.begin(), list.end(), buffer.begin());
    }
    if (count <= 0)
        return {};
    // The view carries the count, so NUL bytes inside the text do not cut it short.
    return ListEntries(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
}

} // namespace

int FillFromConfigSection(QComboBox* combo, const std::string& source, const std::string& section, bool selectFirst)
{
    if (!combo)
        return 0;
    // Cleared before the read, so a missing or empty section leaves an empty combo rather than old
    // choices.
    combo->clear();
    const std::vector<std::string> entries = SectionEntries(source, section);
    for (const std::string& entry : entries)
        combo->addItem(BytesToQString(entry));
    if (selectFirst && !entries.empty())
        combo->setCurrentIndex(0);
    return static_cast<int>(entries.size());
}

int FillFromConfigSection(QListWidget* list, const std::string& source, const std::string& section,
                          bool selectFirst)
{
    if (!list)
        return 0;
    list->clear();
    const std::vector<std::string> entries = SectionEntries(source, section);
    for (const std::string& entry : entries)
        list->addItem(BytesToQString(entry));
    // Adding items makes no row current, so without selectFirst the list starts with none.
    if (selectFirst && !entries.empty())
        list->setCurrentRow(0);
    return static_cast<int>(entries.size());
}

int ListFolderFiles(QComboBox* combo, const std::string& folder)
{
    if (!combo)
        return 0;
    int added = 0;
    // Existing items stay and are not counted: a combo holding 2 items that gains 3 names returns
    // 3.
    for (const std::string& name : ListSubfolderNames(folder)) {
        combo->addItem(BytesToQString(name));
        ++added;
    }
    return added;
}

std::optional<QString> BrowseLogFile(QWidget* parent)
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filter = QStringLiteral("Log File (*.log *.txt);;All Files (*)");
    request.folder = QDir::currentPath();   // unless it is the program's own (see ChooseFile)
    auto chosen = ChooseFile(parent, request);
    // An empty path is treated like Cancel, so a returned value is never an empty string.
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

int WidenColumnForTexts(QAbstractItemView* list, int column, const QStringList& texts)
{
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(list))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(list))
        header = tree->header();
    // Views other than tables and trees, and columns out of range, give -1 and change nothing.
    if (!header || column < 0 || column >= header->count())
        return -1;
    // The header's own hint is the starting width, so an empty `texts` still fits the title. With
    // a focus margin of 2, margins is 2 * (2 + 1) + 2 = 8, and a text 90 pixels wide needs 98.
    int need = header->sectionSizeHint(column);
    // A cell's text stands between the focus frame margins on both sides, plus the grid line.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
    const QFontMetrics metrics(list->font());
    for (const QString& text : texts)
        need = std::max(need, metrics.horizontalAdvance(text) + margins);
    if (header->sectionSize(column) < need)
        header->resizeSection(column, need);
    // Read back instead of returning `need`: the column may already have been wider, or the header
    // may limit the size.
    return header->sectionSize(column);
}

int ListCtrlColumnCount(const QAbstractItemView* list)
{
    const QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<const QTableView*>(list))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<const QTreeView*>(list))
        header = tree->header();
    // A header without a model is told apart from a model with no columns, which returns 0.
    if (!header || !header->model())
        return -1;
    return header->count();
}

void CenterWindowOnParent(QWidget* window, bool desktop)
{
    if (!window)
        return;
    QWidget* parent = window->parentWidget();
    QRect reference;  // in global coordinates
    if (!desktop && parent) {
        // mapToGlobal makes the position global even when the parent is itself a child widget.
        reference = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        reference = screen->geometry();
    }
    // A parent at (100, 100) sized 800 x 600 has its centre at (500, 400); a 400 x 300 window then
    // goes to (300, 250).
    QPoint topLeft = reference.topLeft() + QPoint(reference.width() / 2, reference.height() / 2) -
                     QPoint(window->width() / 2, window->height() / 2);
    if (!window->isWindow() && parent)
        topLeft = parent->mapFromGlobal(topLeft);  // a child moves in its parent's coordinates
    window->move(topLeft);
}

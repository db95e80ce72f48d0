// The log file shown on the filter-definition view's Define page: opening
// it, moving through its blocks (long reads behind a wait dialog), going to
// a line, and finding text in it.

#include "console/logs/ui/CLogView.h"

#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/filters/ApplyEndNotes.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/ui/CGotoLineDlg.h"
#include "console/logs/ui/CLogFindDlg.h"
#include "console/logs/ui/CLogViewShared.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/LogText.h"
#include "console/logs/ui/LogWaitDlg.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace log_view;

// ---- the log file -------------------------------------------------------------------------

bool CLogView::OnOpenLogFile(bool noDialog)
{
    std::string last = ReadProgramRegString("FileOpen");
    if (last.size() > 512) last.resize(512);
    const size_t slash = last.find_last_of("/\\");
    // The separator stays in the folder: "/var/log/a.log" gives "/var/log/", and a value without
    // any separator gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
    std::string path;
    if (noDialog) {
        path = last;
    } else {
        FileDialogRequest request;
        request.caption = QStringLiteral("Open");
        request.folder = BytesToQString(folder);
        request.fileName = BytesToQString(last);
        request.filter = QStringLiteral("All Files(*.*) (*)");
        const auto chosen = ChooseFile(this, request);
        if (!chosen) return false;
        path = QStringToBytes(*chosen);
    }
    if (path.empty()) return false;
    // A named pipe, a device or a folder is refused before anything waits on
    // it; the log shown stays, and the path is not remembered.
    std::string refusal;
    // The check stops here just when CanOpen also gives a reason. A failure with an empty reason
    // goes on, so the path is still remembered and set.
    if (!LogBlockReader::CanOpen(path, &refusal) && !refusal.empty()) {
        warn(WithRefusal("Cannot open the file : " + path, refusal));
        return false;
    }
    if (!noDialog) WriteProgramRegString("FileOpen", path);
    if (m_initialised) SelectTab(1);
    m_reader.SetPath(path);
    NoteLogText();
    m_reader.LoadFromStart();
    m_logModel->SetFileHeader(QStringLiteral("Log File Name : %1").arg(BytesToQString(path)));
    ShowBlock(0, false);
    UpdateCommandUI();
    return true;
}

bool CLogView::OpenLogFile(const std::string& path)
{
    std::string refusal;
    if (!LogBlockReader::CanOpen(path, &refusal)) {
        warn(WithRefusal("Cannot open the file : " + path, refusal));
        // The reader still holds its former path here, so the log opened before is read again from
        // its start and shown from the first row.
        if (m_reader.HasLog()) {
            m_reader.LoadFromStart();
            ShowBlock(0, false);
        }
        return false;
    }
    SelectTab(1);
    m_reader.SetPath(path);
    NoteLogText();
    m_reader.LoadFromStart();
    m_logModel->SetFileHeader(QStringLiteral("Log File Name : %1").arg(BytesToQString(path)));
    ShowBlock(0, false);
    UpdateCommandUI();
    // The lines picked in the editor outlive the change of log, so the user decides whether they
    // go. They are cleared on an explicit Yes.
    if (m_editor.IsPicked() &&
        promptQuestion(kCaption, "Do you want to clear the selected line ?", PromptButtons::YesNo, PROMPT_NO) == PROMPT_YES)
        ClearFields(true);
    RedrawPickedLine();
    return true;
}

void CLogView::NoteLogText()
{
    ApplyEndNotes notes;
    const int fd = OpenRegularFileRead(m_reader.Path());
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            NoteLineEnds(fd, static_cast<uint64_t>(st.st_size), notes);
        ::close(fd);
    }
    m_logTextNote = notes.LineEndsBrief();
    m_logTextSentences = notes.LineEndsText();
    // The lines are those the apply reads: the zero byte after the last line feed of a
    // little-endian UTF-16 log is none.
    m_reader.SetNoLine([notes](const char* bytes, uint64_t length, uint64_t offset, uint64_t fileSize) {
        return IsUtf16EndByte(notes, bytes, length, offset, fileSize);
    });
}

void CLogView::SetLogRows()
{
    m_logModel->SetRows(m_reader.Rows());
    m_widestLogLine = 0;  // other rows: measured anew
    FitLogLineColumn();
    const auto& rows = m_reader.Rows();
    std::string loaded = rows.empty() ? std::string()
                                      : LoadedLinesText(rows.front().lineNumber, rows.back().lineNumber,
                                                        m_reader.TotalRows());
    // The note on line ends is added in brackets behind the range, and left out when no rows are
    // loaded, as there is then no range to add it to.
    if (!loaded.empty() && !m_logTextNote.empty())
        loaded += " (" + m_logTextNote + ")";
    m_loadedLines->setText(QString::fromStdString(loaded));
    m_loadedLines->setToolTip(QString::fromStdString(rows.empty() ? std::string() : m_logTextSentences));
}

void CLogView::ShowBlock(int selectRow, bool focus)
{
    SetLogRows();
    // The last hit is a row index within the block, so it may not point past the new rows: a hit
    // at 40 in a block of 10 rows becomes 9, and an empty block gives -1.
    m_lastHit = std::min(m_lastHit, m_logModel->rowCount() - 1);
    SelectLogRow(selectRow, focus);
}

void CLogView::SelectLogRow(int row, bool focus)
{
    // Callers pass -1 for "no row", and a row kept from a longer block may be too high; both clear
    // the selection.
    if (row < 0 || row >= m_logModel->rowCount()) {
        m_logList->clearSelection();
        return;
    }
    const QModelIndex index = m_logModel->index(row, 0);
    m_logList->setCurrentIndex(index);
    m_logList->selectRow(row);
    m_logList->scrollTo(index);
    if (focus) m_logList->setFocus();
}

int CLogView::SelectedLogRow() const
{
    const QModelIndexList rows = m_logList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CLogView::RunLongRead(const QString& title, const std::function<void(std::stop_token, std::atomic<int>&)>& work)
{
    m_busy = true;
    LogWaitDlg wait(title, this);
    const bool cancelled = wait.Run(work);
    m_busy = false;
    return cancelled;
}

void CLogView::GotoFirstBlock()
{
    // The tests run from left to right, so FirstBlock is not reached, and the reader does not
    // move, while a long read is running or no log is set.
    if (m_busy || !m_reader.HasLog() || !m_reader.FirstBlock()) return;
    ShowBlock(0, true);
}

void CLogView::GotoNextBlock(int count)
{
    for (int i = 0; i < std::max(1, count); ++i)
        if (m_busy || !m_reader.HasLog() || !m_reader.NextBlock()) return;
    ShowBlock(0, false);
}

void CLogView::GotoPreviousBlock()
{
    if (m_busy || !m_reader.HasLog()) return;
    // The row is taken before the block changes, because ShowBlock replaces the rows. The same row
    // number is then selected in the previous block, or none if there was no selection.
    const int row = SelectedLogRow();
    if (!m_reader.PreviousBlock()) return;
    ShowBlock(row, false);
}

void CLogView::GotoLastBlock()
{
    // The file is tested before the wait dialog opens, so an unreadable log does not bring it up.
    if (m_busy || !m_reader.HasLog() || !LogBlockReader::CanOpen(m_reader.Path())) return;
    RunLongRead(QStringLiteral("Goto - Please wait"), [this](std::stop_token stop, std::atomic<int>& block) {
        m_reader.LastBlock(stop, [&block](int b) { block = b; });
    });
    // Also reached after a cancel: the list then shows whatever rows the reader holds, with the
    // last one selected. With no rows the index is -1 and the selection is cleared.
    ShowBlock(m_reader.RowCount() - 1, true);
}

void CLogView::OnGotoLine()
{
    if (m_busy) return;
    CGotoLineDlg dialog(this);
    if (RunModal(dialog) != QDialog::Accepted) return;
    const int n = dialog.LineNumber();
    // Line numbers start at 1, so zero and negative values are turned down before the log is
    // looked at.
    if (n < 1) {
        warn("Please enter a valid number");
        return;
    }
    if (!m_reader.HasLog() || !LogBlockReader::CanOpen(m_reader.Path())) return;
    LogBlockReader::LineResult result;
    RunLongRead(QStringLiteral("Goto - Please wait"), [this, n, &result](std::stop_token stop, std::atomic<int>& block) {
        result = m_reader.ReadUpToLine(n, stop, [&block](int b) { block = b; });
    });
    // The rows go into the list before the message, so the list behind it already matches the
    // reader, and result.row is then selected in those same rows.
    SetLogRows();
    if (result.notFound) warn("Line not found");
    SelectLogRow(result.row, true);
}

void CLogView::FocusLogList() { m_logList->setFocus(); }

// ---- find ------------------------------------------------------------------------------------

void CLogView::OnFindInFile()
{
    // One find dialog at a time: an open one is deleted before its successor is made. The dialog
    // calls back with true for the next hit and false for the previous one.
    if (m_findDlg) delete m_findDlg.data();
    m_findDlg = new CLogFindDlg(Criteria(), m_history.get(), [this](bool next) {
        if (next)
            FindNextInFile();
        else
            FindPreviousInFile();
    }, this);
    // No hit yet, so the new search does not go on from the hit of an earlier one.
    m_lastHit = -1;
    m_findDlg->show();
}

void CLogView::ShowFindResult(const FindResult& result, QWidget* owner)
{
    (void)owner;
    // The search may have ended in another block, so the rows are renewed before result.row, an
    // index into them, is selected.
    SetLogRows();
    // A log that can no longer be read ends the search without a message.
    if (!result.found && !result.cancelled && !result.unreadable) warn("Search string not found!");
    SelectLogRow(result.row, false);
    m_logList->viewport()->update();
    m_lastHit = result.row;
}

bool CLogView::FindNextInFile()
{
    FindCriteria& criteria = Criteria();
    if (m_busy || !criteria.active) return false;
    // Read before clearSelection, which would turn it into -1 and lose the starting point of the
    // search.
    const int selected = SelectedLogRow();
    m_logList->clearSelection();
    FindResult result;
    // A search that stays within the loaded block runs directly. One that has to read further
    // blocks runs behind the wait dialog, which can stop it and shows the block reached. If the
    // file cannot be opened, the direct call is used and its result decides what is reported.
    if (FindNextLeavesBlock(m_reader, criteria, selected, m_lastHit) && LogBlockReader::CanOpen(m_reader.Path())) {
        RunLongRead(QStringLiteral("Find"), [&](std::stop_token stop, std::atomic<int>& block) {
            result = FindNextInLog(m_reader, criteria, selected, m_lastHit, stop, [&block](int b) { block = b; });
        });
    } else {
        result = FindNextInLog(m_reader, criteria, selected, m_lastHit);
    }
    ShowFindResult(result, m_findDlg ? static_cast<QWidget*>(m_findDlg.data()) : this);
    return result.found;
}

bool CLogView::FindPreviousInFile()
{
    FindCriteria& criteria = Criteria();
    if (m_busy || !criteria.active) return false;
    const int selected = SelectedLogRow();
    m_logList->clearSelection();
    // FindPreviousInLog is given the selected row but not the last hit, so the row is stored here
    // as the last hit before searching backwards.
    if (selected >= 0) m_lastHit = selected;
    FindResult result;
    if (FindPreviousLeavesBlock(m_reader, criteria, selected) && LogBlockReader::CanOpen(m_reader.Path())) {
        RunLongRead(QStringLiteral("Find"), [&](std::stop_token stop, std::atomic<int>& block) {
            result = FindPreviousInLog(m_reader, criteria, selected, stop, [&block](int b) { block = b; });
        });
    } else {
        result = FindPreviousInLog(m_reader, criteria, selected);
    }
    ShowFindResult(result, m_findDlg ? static_cast<QWidget*>(m_findDlg.data()) : this);
    return result.found;
}

CLogFindDlg* CLogView::FindDialog() const { return m_findDlg.data(); }

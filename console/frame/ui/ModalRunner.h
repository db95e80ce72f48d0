#pragma once
// The few places where the console hands control to the user outside the
// prompt: running a dialog modally, the common file dialogs and opening a
// page in the desktop's browser. Each goes through a replaceable hook so that
// tests can drive them without a display or a person. UI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

// Runs the dialog modally and returns its result (QDialog::exec by default).
int RunModal(QDialog& dialog);
using ModalHook = std::function<int(QDialog&)>;
ModalHook InstallModalHook(ModalHook hook);

struct FileDialogRequest {
    bool save = false;      // save dialog (else open)
    QString caption;
    QString folder;         // starting folder
    QString fileName;       // proposed name ("*.gcf")
    QString filter;         // Qt filter text ("God Files (*.gcf);;All Files (*)")
    QString defaultSuffix;  // "gcf"
};
// The chosen path, nullopt on Cancel. The dialog (and the hook) starts in
// FileDialogStartFolder(request.folder, request.fileName); a chosen file's folder becomes the
// last folder used.
std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request);
// The file dialog ChooseFile shows when no hook is installed (made, not run). A name typed in it
// that no file can take (longer than 255 bytes, where the dialog greys its button out) is said
// under the name field (QLabel "fileNameProblem"), in FileNameLengthText's words.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileDialogRequest& request);
// Why the name in `typed` (its last part) can be no file's name; empty when it can.
QString FileNameLengthText(const QString& typed);
// The question a save dialog asks before it replaces a file that exists, in its words, for a run
// that writes an output a person named (asked before it starts): "<file name> already
// exists.\nDo you want to replace it?" captioned `caption`, Yes / No (No the default). True when
// no regular file is at the name or the answer is Yes.
bool ConfirmReplaceExisting(const std::string& caption, const std::string& file);
// Where every file and folder dialog starts, never in the program's own folder: `asked` as given
// when it names an existing folder other than that; the folder of a file it names; the nearest
// existing folder above one not made yet. Without a folder: the folder of an absolute
// `fileName`, else the last folder used in a dialog this session, else the installation's
// working folder (its result folder).
QString FileDialogStartFolder(const QString& asked, const QString& fileName = {});
// Makes the folder of `chosen` (a file, or a folder itself when `isFolder`) the last folder used;
// an empty `chosen` forgets it.
void RememberDialogFolder(const QString& chosen, bool isFolder = false);
using FileDialogHook = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogHook InstallFileDialogHook(FileDialogHook hook);

// Opens a page in the desktop's browser. When no browser can be started the
// user is told which file (or address) to open by hand (BrowserFailureText).
// The URL hook, when installed, takes the page instead.
void OpenUrl(const QUrl& url);
using UrlHook = std::function<void(const QUrl&)>;
UrlHook InstallUrlHook(UrlHook hook);
// The start of the desktop's browser (QDesktopServices::openUrl by default):
// false when none could be started.
using BrowserStart = std::function<bool(const QUrl&)>;
BrowserStart InstallBrowserStart(BrowserStart start);
// The message shown when no browser could be started for `url`.
std::string BrowserFailureText(const QUrl& url);

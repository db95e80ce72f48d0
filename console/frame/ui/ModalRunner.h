#pragma once
// The few places where the console hands control to the user outside the
// prompt: running a dialog modally, the common file dialogs and opening a
// page in the desktop's browser. Each goes through a replaceable hook so that
// tests can drive them without a display or a person. UI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QDialog;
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
// The chosen path, nullopt on Cancel.
std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request);
using FileDialogHook = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogHook InstallFileDialogHook(FileDialogHook hook);

// Opens a page in the desktop's browser; the result of the start is ignored.
void OpenUrl(const QUrl& url);
using UrlHook = std::function<void(const QUrl&)>;
UrlHook InstallUrlHook(UrlHook hook);

#include "console/frame/ui/ModalRunner.h"

#include "common/platform/Prompt.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

namespace {
ModalHook g_modal;
FileDialogHook g_files;
UrlHook g_url;
BrowserStart g_browser;
} // namespace

int RunModal(QDialog& dialog)
{
    if (g_modal)
        return g_modal(dialog);
    return dialog.exec();
}

ModalHook InstallModalHook(ModalHook hook)
{
    std::swap(hook, g_modal);
    return hook;
}

namespace {

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    if (g_files)
        return g_files(request);
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty() && !request.fileName.contains('*'))
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request)
{
    std::optional<QString> chosen = RunFileDialog(parent, request);
    // A file picked to be read is checked at once: a named pipe, a device, a folder or a socket is
    // refused here, before anything would open it.
    if (!request.save && chosen && !chosen->isEmpty() &&
        promptInputRefusal(InputFileRefusal(std::filesystem::path(chosen->toStdString()))))
        return std::nullopt;
    return chosen;
}

FileDialogHook InstallFileDialogHook(FileDialogHook hook)
{
    std::swap(hook, g_files);
    return hook;
}

void OpenUrl(const QUrl& url)
{
    if (g_url) {
        g_url(url);
        return;
    }
    const bool started = g_browser ? g_browser(url) : QDesktopServices::openUrl(url);
    if (!started)
        promptMessage("Tessaron", BrowserFailureText(url), PromptIcon::Warning);
}

UrlHook InstallUrlHook(UrlHook hook)
{
    std::swap(hook, g_url);
    return hook;
}

BrowserStart InstallBrowserStart(BrowserStart start)
{
    std::swap(start, g_browser);
    return start;
}

std::string BrowserFailureText(const QUrl& url)
{
    if (url.isLocalFile())
        return "No browser could be started to show the page. Open this file by hand:\n" +
               url.toLocalFile().toStdString();
    return "No browser could be started to show the page. Open this address by hand:\n" +
           url.toString().toStdString();
}

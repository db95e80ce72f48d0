#include "console/frame/ui/ModalRunner.h"

#include "common/platform/Prompt.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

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

namespace {

// The title of the heading that `section` names in the HTML page `file` ("Applying a log
// format" for "filtersdefine6"), empty when the page cannot be read or has no such heading.
QString SectionTitle(const QString& file, const QString& section)
{
    QFile page(file);
    if (!QFileInfo(file).isFile() || !page.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(page.read(4 << 20));
    const QRegularExpression heading(QStringLiteral("<h[1-6][^>]*\\bid=\"%1\"[^>]*>(.*?)</h[1-6]>")
                                         .arg(QRegularExpression::escape(section)),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = heading.match(text);
    if (!m.hasMatch())
        return {};
    QString title = m.captured(1);
    title.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QTextDocument decode;
    decode.setHtml(title);
    return decode.toPlainText().simplified();
}

} // namespace

std::string BrowserFailureText(const QUrl& url)
{
    if (url.isLocalFile()) {
        std::string text = "No browser could be started to show the page. Open this file by hand:\n" +
                           url.toLocalFile().toStdString();
        // The page alone would leave the reader at its top: the section meant is named too.
        if (url.hasFragment() && !url.fragment().isEmpty()) {
            const QString title = SectionTitle(url.toLocalFile(), url.fragment());
            text += "\nand go to its section ";
            if (!title.isEmpty())
                text += "\"" + title.toStdString() + "\" ";
            text += "(#" + url.fragment().toStdString() + ")";
        }
        return text;
    }
    return "No browser could be started to show the page. Open this address by hand:\n" +
           url.toString().toStdString();
}

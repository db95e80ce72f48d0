#include "console/frame/ui/ModalRunner.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>

#include <filesystem>
#include <memory>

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

namespace fs = std::filesystem;

fs::path g_lastFolder;   // the folder of the last choice made in a dialog

// True when `folder` exists, is a folder and is not the program's own.
bool UsableFolder(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return false;
    const fs::path program = ProgramFolder();
    return program.empty() || !fs::equivalent(folder, program, ec);
}

} // namespace

QString FileDialogStartFolder(const QString& asked, const QString& fileName)
{
    std::error_code ec;
    if (!asked.isEmpty()) {
        const fs::path path(asked.toStdString());
        if (fs::is_directory(path, ec))
            return UsableFolder(path) ? asked : FileDialogStartFolder({}, {});
        // A file gives its folder; a folder not made yet its nearest existing parent.
        fs::path folder = fs::exists(path, ec) ? path.parent_path() : fs::absolute(path, ec).parent_path();
        while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.root_path())
            folder = folder.parent_path();
        if (folder != folder.root_path() && UsableFolder(folder))
            return QString::fromStdString(folder.string());
        return FileDialogStartFolder({}, {});
    }
    if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('*'))) {
        const fs::path file(fileName.toStdString());
        if (file.is_absolute() && UsableFolder(file.parent_path()))
            return QString::fromStdString(file.parent_path().string());
    }
    if (UsableFolder(g_lastFolder))
        return QString::fromStdString(g_lastFolder.string());
    if (HasApp() && UsableFolder(theApp().ResultPath))
        return QString::fromStdString(theApp().ResultPath);
    return QDir::homePath();
}

void RememberDialogFolder(const QString& chosen, bool isFolder)
{
    if (chosen.isEmpty()) {
        g_lastFolder.clear();
        return;
    }
    const fs::path path(chosen.toStdString());
    g_lastFolder = isFolder ? path : path.parent_path();
}

QString FileNameLengthText(const QString& typed)
{
    // The name typed is the last part of what the field holds (a path may be typed there too).
    const QString name = typed.section(QLatin1Char('/'), -1);
    const qsizetype bytes = name.toUtf8().size();
    constexpr qsizetype kMost = 255;
    if (bytes <= kMost && name.size() <= kMost)
        return {};
    return QStringLiteral("The name has %1 bytes; a file name can have at most %2, so it cannot be saved. "
                          "Shorten it.")
        .arg(bytes)
        .arg(kMost);
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.caption, request.folder, request.filter);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog asks before it replaces a file (ConfirmReplaceExisting asks in its words).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty() && !request.fileName.contains('*'))
        dialog->selectFile(request.fileName);
    // The dialog greys its button out, without a word, for a name no file can take: the words are
    // said under the name.
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (nameField && grid) {
        auto* why = new QLabel(dialog.get());
        why->setObjectName(QStringLiteral("fileNameProblem"));
        why->setWordWrap(true);
        why->setVisible(false);
        grid->addWidget(why, grid->rowCount(), 0, 1, grid->columnCount());
        const auto show = [why](const QString& typed) {
            const QString text = FileNameLengthText(typed);
            why->setText(text);
            why->setVisible(!text.isEmpty());
        };
        QObject::connect(nameField, &QLineEdit::textChanged, why, show);
        show(nameField->text());
    }
    return dialog;
}

namespace {

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& asked)
{
    FileDialogRequest request = asked;
    request.folder = FileDialogStartFolder(asked.folder, asked.fileName);
    // A file given as the place to start is proposed as the name.
    std::error_code ec;
    if (request.fileName.isEmpty() && !asked.folder.isEmpty() &&
        fs::is_regular_file(fs::path(asked.folder.toStdString()), ec))
        request.fileName = asked.folder;
    if (g_files)
        return g_files(request);
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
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
    if (chosen)
        RememberDialogFolder(*chosen);
    return chosen;
}

bool ConfirmReplaceExisting(const std::string& caption, const std::string& file)
{
    // Only a file that would be replaced is asked about: a link, a folder or a device at the name
    // is refused by the writer itself, with its words.
    ReplaceQuestion question(caption);
    return question.AskReplace({fs::path(file)});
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

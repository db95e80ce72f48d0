#include "console/frame/ui/ConfigArchive.h"

#include "common/config/ConfigFileKind.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/frame/AppFolders.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SuperuserLogin.h"
#include "console/frame/ui/ModalRunner.h"

#include <QApplication>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Whether NotMainConfigurationReason names another kind of file (the users file, one tree's file,
// a file holding none of the trees), not a configuration lacking some of its trees.
bool IsOtherKind(const std::string& reason)
{
    return reason.rfind("it lacks", 0) != 0 && reason.rfind("its tree", 0) != 0;
}

} // namespace

ConfigArchive::ConfigArchive(CPilotdeskGUIApp& app, QWidget* parent)
    : m_app(app)
    , m_parent(parent)
    , m_folder(JoinFolder(app.ConfigPath, "arc") + "/")
{
}

void ConfigArchive::MakeFolder() const
{
    std::error_code ec;
    fs::create_directories(m_folder, ec);  // an existing folder or a failure is ignored
}

bool ConfigArchive::IsSuperuser(const char* refusal) const
{
    if (IsSuperuserLogin(m_app.m_usersTree, m_app.m_login))
        return true;
    promptMessage(m_app.m_appName, refusal, PromptIcon::Warning);
    return false;
}

bool ConfigArchive::ReadRestoreFile(GodNode& loaded)
{
    if (!IsSuperuser("Only a superuser is allowed to Restore the file!") || !m_app.m_configSet)
        return false;
    MakeFolder();
    FileDialogRequest r;
    r.caption = QStringLiteral("Open");
    r.folder = QString::fromStdString(m_folder);
    r.fileName = QStringLiteral("*.gcf");
    r.filter = QStringLiteral("God Files (*.gcf);;Previous God Configuration Files (*.pgcf);;All Files (*)");
    r.defaultSuffix = QStringLiteral("gcf");
    auto chosen = ChooseFile(m_parent, r);
    if (!chosen)
        return false;
    // Only a file read whole replaces the configuration in use; a damaged one is said with
    // its line and reason, and nothing is touched.
    const std::string path = chosen->toStdString();
    loaded.clear();
    GodLoadResult result;
    {
        ConfigWaitCursor wait;
        result = god_load_report(path, loaded);
    }
    std::string reason;
    if (!result.clean()) {
        // A file of another kind may not read on its own (one tree's file whose links name the
        // other trees): what it was read as says its kind, before what the reader said.
        if (result.syntaxErrors == 0 && result.repeated.empty())
            if (const std::string kind = NotMainConfigurationReason(loaded); !kind.empty() && IsOtherKind(kind))
                reason = "\"" + path + "\" is not a configuration to restore: " + kind + ".\n";
        reason += LoadFailureReason(path, result.messages);
    } else if (const std::string kind = NotMainConfigurationReason(loaded); !kind.empty()) {
        // Read whole, but not a configuration to restore: the users file, one tree's file, ...
        // would leave every tree it lacks empty, and each tree's file written so.
        reason = "\"" + path + "\" is not a configuration to restore: " + kind + ".\n";
    } else {
        m_restoreFile = path;
        return true;
    }
    loaded.clear();
    promptMessage(m_app.m_appName,
                  "Error loading configuration.\n" + reason +
                      "Nothing was restored: the configuration in use is kept as it is.",
                  PromptIcon::Error);
    return false;
}

bool ConfigArchive::ArchiveConfiguration()
{
    // Refused in the command table's words, recorded once, before anything is made.
    if (!IsSuperuserLogin(m_app.m_usersTree, m_app.m_login)) {
        if (const auto refusal = CommandRefusalOf(cmd::ID_ARCHIVE_CONFIGURATION, std::string(),
                                                         LoginGroup(m_app.m_usersTree, m_app.m_login))) {
            if (m_app.m_history)
                m_app.m_history->AddEntry(refusal->attempt, refusal->module.c_str(), "Archive");
            promptMessage(m_app.m_appName, refusal->text, PromptIcon::Warning);
        }
        return false;
    }
    if (!m_app.m_configSet)
        return false;
    MakeFolder();
    FileDialogRequest r;
    r.save = true;
    r.caption = QStringLiteral("Save As");
    r.folder = QString::fromStdString(m_folder);
    r.fileName = QStringLiteral("*.gcf");
    r.filter = QStringLiteral("God Files (*.gcf);;All Files (*)");
    r.defaultSuffix = QStringLiteral("gcf");
    auto chosen = ChooseFile(m_parent, r);
    if (!chosen)
        return true;
    WaitCursor wait;
    SyncHold lock(m_app.m_godlock);
    std::ostringstream text;
    g_god.write(text);
    std::error_code ec;
    // A link, a folder, a pipe or a device at the name is refused, never written through; an
    // archive that could not be written is said so with its path and why: the user counts on it.
    AtomicFileWriter writer(chosen->toStdString(), 0644);
    writer.namedOutput();
    if (!writer.open(ec) || !writer.write(text.str(), ec) || !writer.commit(ec)) {
        writer.abort();
        promptMessage(m_app.m_appName, "Error: " + writer.failureText(ec), PromptIcon::Error);
    }
    return true;
}

bool ConfigArchive::ArchiveHistory()
{
    // Refused before anything is made, and recorded once under the history's name.
    if (!IsSuperuserLogin(m_app.m_usersTree, m_app.m_login)) {
        if (m_app.m_history)
            m_app.m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Configuration", "History");
        // Worded as every other refusal of the console: the profile the check read (the
        // account's group), and what it does not allow.
        promptMessage(m_app.m_appName,
                      "Your profile \"" + LoginGroup(m_app.m_usersTree, m_app.m_login) +
                          "\" does not allow archiving the history.",
                      PromptIcon::Warning);
        return false;
    }
    MakeFolder();
    FileDialogRequest r;
    r.save = true;
    r.caption = QStringLiteral("Save As");
    r.folder = QString::fromStdString(m_app.ResultPath);
    r.fileName = QStringLiteral("*.log");
    r.filter = QStringLiteral("Log Files (*.log);;All Files (*)");
    r.defaultSuffix = QStringLiteral("log");
    auto chosen = ChooseFile(m_parent, r);
    if (!chosen)
        return true;
    WaitCursor wait;
    // The history is copied whole into a temporary file beside the chosen one, renamed over it
    // only when all was written: a full disk leaves nothing, and a file the person agreed to
    // replace is replaced. A link, a pipe, a device or a folder at the name is refused, and so is
    // the history itself.
    const std::string history = JoinFolder(m_app.ResultPath, "history.log");
    const std::string target = chosen->toStdString();
    RunInputs inputs;
    inputs.add(history);
    AtomicFileWriter writer(target, 0644);
    writer.namedOutput(&inputs);
    std::error_code ec;
    if (!writer.open(ec)) {
        promptMessage(m_app.m_appName, "Error: " + writer.failureText(ec), PromptIcon::Error);
        return true;
    }
    std::string refusal;
    const auto content = ReadInputFileBytes(history, ec, &refusal);
    if (!content) {
        writer.abort();
        promptMessage(m_app.m_appName,
                      "Error: cannot read " + history + " (" + (refusal.empty() ? ec.message() : refusal) + ")",
                      PromptIcon::Error);
        return true;
    }
    if (!writer.write(*content, ec) || !writer.commit(ec)) {
        writer.abort();
        promptMessage(m_app.m_appName, "Error: " + writer.failureText(ec), PromptIcon::Error);
    }
    return true;
}

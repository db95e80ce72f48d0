// The load of a configuration file with its recovery dialogue: the previous copy, an empty
// configuration, another file.

#include "common/config/ConfigSet.h"
#include "common/config/ConfigFilesDetail.h"
#include "common/config/DamagedCopies.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/config/TreeFileShape.h"
#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/Prompt.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

using confdetail::load_clean;

namespace {

bool readable_file(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

// Replaces `target` with the bytes of `source`; false (ec set) when either fails.
bool copy_file_atomically(const fs::path& source, const fs::path& target, std::error_code& ec)
{
    auto bytes = ReadFileBytes(source, ec);
    if (!bytes)
        return false;
    return AtomicReplaceFile(target, *bytes, ec);
}

}  // namespace

// Loads a file into the cleared tree; anything short of a clean read leaves it empty and
// puts in `reason` what the reader said (its first messages, one a line), for the user.
// Only regular files are read: a folder or a pipe at the path is a failed load, never an
// exception out of the reader or a read that waits for ever.
bool confdetail::load_clean(const fs::path& file, GodNode& tree, std::string* reason)
{
    tree.clear();
    if (reason)
        reason->clear();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        if (reason && fs::exists(file, ec))
            *reason = file.string() + ": not a regular file\n";
        return false;
    }
    GodLoadResult result;
    try {
        result = god_load_report(file.string(), tree);
        if (result.clean())
            return true;
    } catch (const std::exception& e) {
        // an error while reading the file: a failed load like any other
        result.messages.push_back(file.string() + ": " + e.what());
    }
    tree.clear();
    if (reason) {
        // Said at the first line that differs from a whole file's shape when the reader stopped
        // further down.
        std::error_code readError;
        const auto bytes = ReadFileBytes(file, readError);
        *reason = bytes ? LoadDamageReason(file.string(), *bytes, result.messages)
                        : LoadFailureReason(file, result.messages);
    }
    return false;
}


bool confdetail::FileLoadsWhole(const fs::path& file)
{
    GodNode tree;
    const bool whole = load_clean(file, tree);
    tree.clear();
    return whole;
}

// ---- loading ------------------------------------------------------------------

namespace {

// The previous copy has loaded cleanly in place of the damaged main file: the damaged file is
// kept aside and the previous copy takes its place, so that the next save's previous copy is
// a good one. A failure is reported; the loaded tree stands either way.
void restore_main_from_previous(const fs::path& main, const fs::path& previous)
{
    std::error_code ec;
    bool ok = KeepDamagedCopy(main, ec);
    if (ok)
        ok = copy_file_atomically(previous, main, ec);
    if (!ok)
        promptMessage("Backup configuration file copy", "Error: " + ec.message(), PromptIcon::Warning);
}

}  // namespace

namespace {

// The main file is written over by the next save (after Blank or Browse) or by its previous
// copy (Yes), the fields list by a repaired copy: what did not load is kept aside first, so that
// nothing of it is lost, and the person is told where.
bool is_own_file(const ConfigSet* set, const fs::path& file)
{
    return set && (file == set->mainFilePath() || file == set->fieldsFilePath());
}

// The text of a failed load of `file`: the reader's reason when there was a file to read, and
// for a file of the console's own, where its damaged bytes are kept.
std::string load_failure_text(const ConfigSet* set, const fs::path& file, const std::string& reason)
{
    std::string message = "Error loading configuration.\n";
    if (reason.empty()) {
        // No file to read: the main file missing is said, as a damage is (its last whole copy is
        // offered next, and an empty start keeps it).
        std::error_code probe;
        if (set && file == set->mainFilePath() &&
            fs::symlink_status(file, probe).type() == fs::file_type::not_found)
            message += "The configuration file \"" + file.string() + "\" is missing.\n";
        return message;
    }
    message += reason;
    std::error_code ec;
    if (is_own_file(set, file) && fs::is_regular_file(file, ec)) {
        fs::path kept;
        if (KeepDamagedCopy(file, ec, &kept))
            message += "The file is kept as \"" + kept.string() + "\".\n";
        else
            message += "The file could not be kept as \"" + DamagedCopyPath(file).string() + "\": " +
                       ec.message() + "\n";
    }
    return message;
}

}  // namespace

std::string FileDateText(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    std::tm local {};
    if (!::localtime_r(&st.st_mtime, &local))
        return {};
    char text[80];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace {

// The question that offers the previous copy, with the date it was saved on.
std::string backup_question(const fs::path& previous)
{
    std::string question;
    if (const std::string date = FileDateText(previous); !date.empty())
        question = "The backup configuration \"" + previous.string() + "\" was saved on " + date + ".\n";
    return question + "Load backup configuration?";
}

}  // namespace

fs::path conf_LoadConfigFile(const fs::path& file, GodNode& tree)
{
    return conf_LoadConfigFile(file, tree, nullptr);
}

fs::path conf_LoadConfigFile(const fs::path& file, GodNode& tree, ConfigLoadOutcome* outcome)
{
    auto out = [outcome](ConfigLoadOutcome how) {
        if (outcome)
            *outcome = how;
    };
    out(ConfigLoadOutcome::None);
    static const char* const kFilter =
        "God Configuration Files (*.gcf)|*.gcf|Previous God Configuration Files (*.pgcf)|*.pgcf|"
        "All Files (*.*)|*.*||";
    fs::path current = file;
    for (;;) {
        std::string reason;
        if (load_clean(current, tree, &reason)) {
            out(current == file ? ConfigLoadOutcome::Read : ConfigLoadOutcome::Other);
            return current;
        }

        confSetWaitCursor(false);
        const ConfigSet* set = installedConfigSet();
        std::string message = load_failure_text(set, current, reason);
        if (set && current == set->mainFilePath()) {
            const fs::path previous = PreviousCopyPath(current);
            if (readable_file(previous)) {
                const int answer = promptQuestion("Tessaron", message + "\n" + backup_question(previous),
                                                  PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question);
                if (answer == PROMPT_YES) {
                    confSetWaitCursor(true);
                    if (load_clean(previous, tree, &reason)) {
                        restore_main_from_previous(current, previous);
                        out(ConfigLoadOutcome::Backup);
                        return previous;
                    }
                    // The previous copy is damaged too: the choice is about it now.
                    confSetWaitCursor(false);
                    current = previous;
                    message = load_failure_text(set, current, reason);
                } else {
                    // The file and the reason stay said: the choice that follows is about them.
                    message += "\nLoad other configuration.";
                }
            }
        }

        PromptRequest choice;
        choice.caption = "Tessaron";
        choice.text = message;
        choice.icon = PromptIcon::Warning;
        choice.buttons = PromptButtons::Custom;
        choice.labels = {"Blank", "Browse", "Cancel"};
        choice.defaultAnswer = 2;
        const int answer = currentPrompt().ask(choice);
        if (answer == 0) {
            out(ConfigLoadOutcome::Blank);
            return current;  // an empty configuration, saved to this path by the next save
        }
        if (answer != 1)
            return {};
        const fs::path folder = set ? set->folder() : current.parent_path();
        std::optional<std::string> chosen = promptChooseInputFile("Open", kFilter, folder.string());
        if (!chosen || chosen->empty())
            return {};
        confSetWaitCursor(true);
        current = *chosen;
    }
}

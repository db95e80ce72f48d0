// The main configuration file's one writer: the stores' put of their trees in it, and the
// replacement of the file as a whole with its last whole copy (".pgcf").

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigFilesDetail.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/ConfInternal.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/config/SavedTrees.h"
#include "common/config/TreeFileShape.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

using confdetail::ChangedFileNotice;
using confdetail::ChangedSinceKnown;
using confdetail::FileLoadsWhole;
using confdetail::KeptCopies;
using confdetail::MainFilePut;
using confdetail::NoteKnown;
using confdetail::SignatureOf;

namespace {

std::mutex g_mainFileWrittenMutex;
std::function<void()> g_mainFileWritten;
// Serialises the read-change-write of the main file by the stores.
std::mutex g_mainFileMutex;

void NotifyMainFileWritten()
{
    std::function<void()> listener;
    {
        std::lock_guard lock(g_mainFileWrittenMutex);
        listener = g_mainFileWritten;
    }
    if (listener)
        listener();
}

// While set on this thread, the stores leave the main file to the open change (ConfChange).
thread_local bool t_mainFileDeferred = false;

MainFilePut PutTreesInMainFileOnce(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights);

// Why the main file could not be read or replaced, for a person: what stands at its name when
// that is no file (a named pipe, a folder, ...), else the system's reason.
std::string MainFileWriteReason(const fs::path& main, const std::error_code& ec)
{
    std::error_code probe;
    const char* what = nullptr;
    switch (fs::symlink_status(main, probe).type()) {
    case fs::file_type::fifo: what = "a named pipe (FIFO)"; break;
    case fs::file_type::directory: what = "a folder"; break;
    case fs::file_type::socket: what = "a socket"; break;
    case fs::file_type::block:
    case fs::file_type::character: what = "a device"; break;
    case fs::file_type::symlink: what = "a symbolic link"; break;
    default: break;
    }
    if (!what)
        return ec.message();
    return std::string(what) + " stands at the configuration file's name, where a file is expected; move it away "
                               "and save again";
}

}  // namespace

// Puts the top-level trees `trees` of g_god in the installed ConfigSet's main file in place of
// the trees of their names, the rest of the file as it was. A file that would not change is
// not written. A main file that does not read (damaged on disk while the console runs, or the
// damaged file of a session started empty) is kept aside first (KeepDamagedCopy) and the whole
// of g_god written in its place, so that the next start loads everything this session shows,
// never a change left only in a tree file; a new kept copy is said. A main file changed on disk
// since the console read or wrote it is kept aside too ("<file>.changed") and said, and the trees
// put in it as it is now. A copy that cannot be kept writes nothing (Failed).
MainFilePut confdetail::PutTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    const MainFilePut put = PutTreesInMainFileOnce(trees, rootRights);
    if (put == MainFilePut::Failed)
        if (const ConfigSet* set = installedConfigSet())
            confdetail::FailedFile() = set->mainFilePath();
    return put;
}

namespace {

MainFilePut PutTreesInMainFileOnce(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    const ConfigSet* set = installedConfigSet();
    if (!set)
        return MainFilePut::Failed;
    const fs::path& main = set->mainFilePath();
    MainFilePut result = MainFilePut::Failed;
    std::string notice;
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        if (fs::symlink_status(main, ec).type() == fs::file_type::not_found) {
            // No main file (a session started empty after it was found missing): the whole
            // configuration in use is written there, so that what the store reports done is what
            // the next start loads, never a change left only in a tree file.
            std::ostringstream out;
            if (!g_god.write(out))
                return MainFilePut::Failed;
            ec.clear();
            if (!AtomicReplaceFile(main, out.view(), ec, 0644))
                return MainFilePut::Failed;
            NoteKnown(main, out.view());
            conf_NoteAllWritten(g_god);
            result = MainFilePut::Written;
        }
    }
    if (result == MainFilePut::Written) {
        NotifyMainFileWritten();
        return result;
    }
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        const auto current = ReadFileBytes(main, ec);
        if (!current)
            return MainFilePut::Failed;
        GodNode whole;
        std::ostringstream out;
        GodLoadResult read = god_load_text(*current, whole, main.string());
        if (!read.clean()) {
            whole.clear();
            const std::vector<fs::path> before = KeptCopies(main);
            fs::path kept;
            if (!KeepDamagedCopy(main, ec, &kept))
                return MainFilePut::Failed;
            if (!kept.empty() && std::find(before.begin(), before.end(), kept) == before.end())
                notice = "The configuration file \"" + main.string() + "\" could not be read:\n" +
                         LoadDamageReason(main.string(), *current, read.messages) + "It is kept as \"" + kept.string() +
                         "\", and the configuration in use is written in its place.";
            if (!g_god.write(out))
                return MainFilePut::Failed;
        } else {
            for (const GodNode* tree : trees) {
                const std::string name(tree->key_in_parent().second);
                whole.erase(name);
                whole[name].assign(*tree);
            }
            if (rootRights)
                whole.rights() = *rootRights;
            const bool written = whole.write(out);
            whole.clear();
            if (!written)
                return MainFilePut::Failed;
            if (*current != out.view() && ChangedSinceKnown(main, *current)) {
                fs::path kept;
                if (!KeepCopyAs(main, "changed", ec, &kept))
                    return MainFilePut::Failed;
                notice = ChangedFileNotice(main, kept);
                // What it was written with, and what of it stays.
                std::string names;
                for (const GodNode* tree : trees)
                    names += (names.empty() ? "\"" : ", \"") + std::string(tree->key_in_parent().second) + "\"";
                if (rootRights)
                    names += std::string(names.empty() ? "" : ", ") + "the levels of the whole configuration";
                notice += "\nOnly " + names + " of this console are written in it; the rest of what it holds is kept "
                          "in it as it is.";
            }
        }
        if (*current == out.view()) {
            result = MainFilePut::Unchanged;
        } else if (ec.clear(); AtomicReplaceFile(main, out.view(), ec)) {
            result = MainFilePut::Written;
            NoteKnown(main, out.view());
        }
        if (result != MainFilePut::Failed) {
            if (read.clean())
                conf_NoteTreesSaved(trees, rootRights);
            else
                conf_NoteAllWritten(g_god);  // the whole configuration in use was written
        }
    }
    if (result == MainFilePut::Written)
        NotifyMainFileWritten();
    if (!notice.empty() && result == MainFilePut::Written)
        promptMessage("Tessaron", notice, PromptIcon::Warning);
    return result;
}
}  // namespace

// A top-level tree of g_god that has a file of its own: what its store writes goes to the
// main file too.
bool confdetail::IsStoredTree(const GodNode& node)
{
    const ConfigSet* set = installedConfigSet();
    return set && node.parent() == &g_god && set->treeFiles().forTree(node.key_in_parent().second) != nullptr;
}

// The store's write of `trees` into the main file: false when it cannot be written. While a
// change is open on this thread (ConfChange) the main file is left to it: it puts every tree
// it changed there in one write.
bool confdetail::StoreTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    if (trees.empty() && !rootRights)
        return true;
    if (t_mainFileDeferred)
        return true;
    return PutTreesInMainFile(trees, rootRights) != MainFilePut::Failed;
}

void conf_OnMainFileWritten(std::function<void()> listener)
{
    std::lock_guard lock(g_mainFileWrittenMutex);
    g_mainFileWritten = std::move(listener);
}

ConfigBytesSignature conf_BytesSignature(std::string_view bytes)
{
    return SignatureOf(bytes);
}

void conf_NoteMainFileRead(std::string_view bytes)
{
    if (const ConfigSet* set = installedConfigSet())
        NoteKnown(set->mainFilePath(), bytes);
}

namespace {

fs::path MainFileOr(const fs::path& file)
{
    if (!file.empty())
        return file;
    const ConfigSet* set = installedConfigSet();
    return set ? set->mainFilePath() : fs::path();
}

}  // namespace

LastWholeCopyAnswer conf_AskLastWholeCopy(const fs::path& file)
{
    const fs::path main = MainFileOr(file);
    if (main.empty())
        return LastWholeCopyAnswer::NotAsked;
    const fs::path previous = PreviousCopyPath(main);
    // Due only while the note is there, the last whole copy loads, and the main file on disk
    // would take its place (it reads whole).
    if (!ReadStartedEmptyNote(main) || !FileLoadsWhole(previous) || !FileLoadsWhole(main))
        return LastWholeCopyAnswer::NotAsked;
    std::string question = "The configuration in use was started empty, after \"" + main.string() +
                           "\" did not load.\nThis save would replace the last whole copy \"" + previous.string() + "\"";
    if (const std::string date = FileDateText(previous); !date.empty())
        question += " (saved on " + date + ")";
    question += " with the file saved before.\nReplace the last whole copy \"" + previous.string() + "\"?";
    return promptQuestion("Warning", question, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES
               ? LastWholeCopyAnswer::Replace
               : LastWholeCopyAnswer::Keep;
}

MainFileReplaced conf_ReplaceMainFile(std::string_view text, const MainFileReplace& how)
{
    MainFileReplaced result;
    const fs::path main = MainFileOr(how.file);
    if (main.empty()) {
        result.failure = "The configuration file could not be written: no configuration folder is in use.";
        return result;
    }
    const fs::path previous = PreviousCopyPath(main);
    const LastWholeCopyAnswer answer = how.lastWholeCopy ? *how.lastWholeCopy : conf_AskLastWholeCopy(main);
    auto unwritten = [&main](const std::string& why) {
        return "The configuration file could not be written: " + main.string() + " (" + why + ")";
    };
    auto say = [&result](const std::string& line) {
        result.said += (result.said.empty() ? "" : "\n") + line;
    };
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        std::optional<std::string> current;
        if (fs::symlink_status(main, ec).type() != fs::file_type::not_found) {
            current = ReadFileBytes(main, ec);
            if (!current) {
                result.failure = unwritten(MainFileWriteReason(main, ec));
                return result;
            }
        }
        bool whole = false;
        if (current) {
            GodNode read;
            const GodLoadResult loaded = god_load_text(*current, read, main.string());
            read.clear();
            whole = loaded.clean();
            if (!whole) {
                // What did not read is kept before it is written over.
                const std::vector<fs::path> before = KeptCopies(main);
                fs::path kept;
                if (!KeepDamagedCopy(main, ec, &kept)) {
                    result.failure = "Error: \"" + main.string() + "\" does not load and could not be kept as \"" +
                                     DamagedCopyPath(main).string() + "\" (" + ec.message() + ").";
                    return result;
                }
                if (!kept.empty() && std::find(before.begin(), before.end(), kept) == before.end())
                    say("The configuration file \"" + main.string() + "\" could not be read:\n" +
                        LoadDamageReason(main.string(), *current, loaded.messages) + "It is kept as \"" + kept.string() + "\".");
            } else if (*current != text) {
                // Changed since it was read: kept beside it, and said.
                bool changed = false;
                if (how.readAs)
                    changed = *how.readAs != SignatureOf(*current);
                else
                    changed = ChangedSinceKnown(main, *current);
                if (changed) {
                    fs::path kept;
                    if (!KeepCopyAs(main, "changed", ec, &kept)) {
                        result.failure = unwritten("it was changed on disk since it was read, and could not be kept "
                                                   "as \"" + KeptCopyPath(main, "changed", 1).string() + "\": " +
                                                   ec.message());
                        return result;
                    }
                    say(ChangedFileNotice(main, kept));
                }
            }
        }
        // The main file first: a save that cannot replace it leaves the last whole copy as it was.
        ec.clear();
        if (!AtomicReplaceFile(main, text, ec, 0644)) {
            result.failure = unwritten(MainFileWriteReason(main, ec));
            return result;
        }
        // Once the new file is in place, the file it replaced becomes the last whole copy, only
        // when it read whole (and, while a session started empty keeps it, only on Yes).
        if (whole && answer != LastWholeCopyAnswer::Keep) {
            bool mayReplace = true;
            if (fs::symlink_status(previous, ec).type() != fs::file_type::not_found && !FileLoadsWhole(previous)) {
                // A last copy that does not load is kept aside before it is replaced.
                if (!KeepDamagedCopy(previous, ec)) {
                    mayReplace = false;
                    say("\"" + previous.string() + "\" does not load and could not be kept as \"" +
                        DamagedCopyPath(previous).string() + "\" (" + ec.message() + "); it is left as it is.");
                }
            }
            if (mayReplace) {
                ec.clear();
                if (!AtomicReplaceFile(previous, *current, ec, 0644))
                    say("The last whole copy \"" + previous.string() + "\" could not be written (" + ec.message() +
                        "); it is left as it was.");
                else if (answer == LastWholeCopyAnswer::Replace)
                    RemoveStartedEmptyNote(main);  // the administrator chose: the configuration from before is gone
            }
        }
        if (how.running)
            NoteKnown(main, text);
        result.written = true;
    }
    if (how.running)
        NotifyMainFileWritten();
    return result;
}

bool confdetail::defer_main_file(bool deferred)
{
    const bool previous = t_mainFileDeferred;
    t_mainFileDeferred = deferred;
    return previous;
}

std::string conf_SaveTextOverMainFile(const GodNode& root, std::string* said)
{
    if (said)
        said->clear();
    const fs::path main = MainFileOr({});
    std::error_code ec;
    std::optional<std::string> current;
    if (!main.empty() && fs::is_regular_file(main, ec))
        current = ReadFileBytes(main, ec);
    GodNode disk;
    if (!current || !god_load_text(*current, disk, main.string()).clean()) {
        disk.clear();
        std::ostringstream out;
        root.write(out);
        return std::move(out).str();
    }
    const std::vector<std::string> elsewhere = conf_ChangedElsewhere(root, disk);
    std::string text = conf_TextKeepingChangesElsewhere(root, disk, elsewhere);
    disk.clear();
    if (said)
        *said = conf_KeptElsewhereText(main.string(), elsewhere);
    return text;
}

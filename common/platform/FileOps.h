#pragma once
// File and folder operations the system relies on: atomic replacement of a
// file's content, a rename that never overwrites, birth times, folder creation
// and safe emptying, whole-file reads and the program's own folder.
// All functions are thread-safe (they keep no state); failures are reported
// through their result and, where given, an error_code.

#include <ctime>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <vector>

// The files no output a person or a job step names may ever replace, whatever command writes it:
// the files the console has open, shows or reads for something under way (the log of each result
// tab, the sources of a running apply, query, job or tool, the files of an import, an archive
// being read) and the installation's own files (its configuration, users file, history, kept
// results), which only their own stores write (through AtomicReplaceFile, never as a named
// output). Each is known by device and inode (read again at each check, as a store may have put a
// new file at its name) and by canonical path, so that neither a hard link, a symbolic link nor
// another spelling of the name leads to one; a folder protects every file under it. One registry
// for the process, consulted by every AtomicFileWriter made a namedOutput(). Thread-safe.
class ProtectedFiles {
public:
    // Why a protected file is refused as an output: in use, or the installation's own.
    enum class Kind { InUse, Installation };
    // What a command would do to the file: write over it, or delete it.
    enum class Use { Write, Remove };

    // Keeps its file or folder protected while it lives; movable, released when it ends.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : m_id(other.m_id) { other.m_id = 0; }
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release();
        bool held() const { return m_id != 0; }

    private:
        friend class ProtectedFiles;
        explicit Hold(unsigned long long id) : m_id(id) {}
        unsigned long long m_id = 0;
    };

    // The file `path` names (links followed; one that does not exist yet is known by its path);
    // `what` says what it is, for the refusal ("the log shown in a result tab").
    static Hold Protect(const std::filesystem::path& path, std::string what, Kind kind = Kind::InUse);
    // A file already open (fstat of its descriptor), named `path`.
    static Hold Protect(const struct stat& st, const std::filesystem::path& path, std::string what,
                        Kind kind = Kind::InUse);
    // Every file under `folder`, at any depth, or with `subfolders` false only the files directly in
    // it (its sub-folders may hold what a person saves there).
    static Hold ProtectFolder(const std::filesystem::path& folder, std::string what, Kind kind = Kind::Installation,
                              bool subfolders = true);

    // The refusal of `target` as an output: empty when it is none of the protected files, else
    // "<what>, which is never written over" (or "..., which only its own store writes" for the
    // installation's), led by "the same file as <path>, " when another name leads to it. With
    // Use::Remove, the refusal of deleting it: "..., which is never deleted" (or "..., which only
    // its own store writes or deletes").
    static std::string Refusal(const std::filesystem::path& target, Use use = Use::Write);
    // The paths protected now (files and folders), for a look at the registry.
    static std::vector<std::string> Paths();
};

// The files one run reads (the log shown, the archives of an unzip, a tool's inputs), known by
// device and inode, so that no output of the run is ever written over one of them, whatever name
// or link leads to it. Each is also one of the ProtectedFiles while this object lives, so that no
// output of another command replaces it while the run reads it. Not thread-safe; read-only once
// filled.
class RunInputs {
public:
    // Adds the file `path` names (links followed); a path that names nothing is left out.
    void add(const std::filesystem::path& path);
    // Adds a file already examined (fstat of an open input); `path` may be words that name it
    // ("the log being shown").
    void add(const struct stat& st, std::string path);
    // The input that `path` (links followed) is, or nullptr when it is none of them or names nothing.
    const std::string* find(const std::filesystem::path& path) const;
    bool empty() const { return m_inputs.empty(); }

private:
    struct Input {
        dev_t dev;
        ino_t ino;
        std::string path;
    };
    std::vector<Input> m_inputs;
    std::vector<ProtectedFiles::Hold> m_holds;
};

// The question the one writer of named outputs asks before it replaces or deletes an existing
// file: through the installed Prompt (from any thread), Yes / No with No the default, naming the
// files. Each file agreed to is remembered by device and inode with its path, so that it is asked
// about once, and another file put at its name since is asked about again. A command a person
// starts holds one for its run; a run with none (a job's step: nobody to ask) replaces and
// deletes as it was set up to. Thread-safe.
class ReplaceQuestion {
public:
    // `caption`: the caption of the questions about replacing ("Save file to").
    explicit ReplaceQuestion(std::string caption = "Save file to") : m_caption(std::move(caption)) {}

    // Asks in one question about the regular files of `paths` not agreed to yet (links, folders
    // and the like are left to the writer's refusal): "<name> already exists.\nDo you want to
    // replace it?" for one, "These <n> files already exist:\n<path>\n...\nDo you want to replace
    // them?" for more. True when none is to be asked about or the answer is Yes.
    bool AskReplace(const std::vector<std::filesystem::path>& paths);
    // Asks in one question, captioned `caption`, about deleting the files of `paths` not agreed
    // to yet: "<path> will be deleted <when>.\nDo you want to delete it?" ("These <n> files will be
    // deleted <when>:\n<path>\n...\nDo you want to delete them?"). True when none is to be asked
    // about or the answer is Yes.
    bool AskRemove(const std::string& caption, const std::vector<std::filesystem::path>& paths,
                   const std::string& when);
    // Whether the file now at `path` was agreed to be replaced (or, with `remove`, deleted).
    bool Agreed(const std::filesystem::path& path, bool remove = false) const;

private:
    struct Answer {
        dev_t dev;
        ino_t ino;
        bool remove;
    };
    // The files of `paths` that are regular files not agreed to yet, with their stat.
    std::vector<std::pair<std::filesystem::path, struct stat>> Unanswered(
        const std::vector<std::filesystem::path>& paths, bool remove) const;
    void Remember(const std::vector<std::pair<std::filesystem::path, struct stat>>& files, bool remove);

    std::string m_caption;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
};

// Writes a new content for `target` under a temporary name beside it and renames it over the
// target on commit(), so readers see either the old or the new file, never a part.
// Not thread-safe (one writer per object). Without commit() the temporary file is removed.
// The one writer of the outputs a person names: with namedOutput() set, a link, a folder, a pipe,
// a device or a socket at the target's name is refused, and so is a target that is one of the
// run's inputs or one of the ProtectedFiles; both are checked at open() and again at commit().
// refusal() then says why, and failureText() gives the path and the reason, refusal or system
// error, for the person. Given a ReplaceQuestion, it asks before it replaces an existing file
// not agreed to yet (at open() and again at commit()); No refuses the target. With keepReplaced(),
// the file it replaces keeps a second name beside it (kept()), so that the caller can put it
// back (PutBackKept) when its run does not go through.
class AtomicFileWriter {
public:
    // `newFileMode` (less the umask) applies when the target does not exist; an existing target's
    // permission bits are kept.
    explicit AtomicFileWriter(std::filesystem::path target, mode_t newFileMode = 0666);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false (ec set) when the folder does not allow it.
    bool open(std::error_code& ec);
    // Appends bytes; false (ec set) on a write failure, after which commit() fails.
    bool write(std::string_view data, std::error_code& ec);
    // Flushes to disk, renames over the target and syncs the folder; false (ec set) leaves the
    // target as it was and removes the temporary file.
    bool commit(std::error_code& ec);
    // Drops the temporary file; the target is untouched.
    void abort();
    // Flushes and closes the temporary file, which stays whole under its temporary name and holds
    // no descriptor until commit() puts it in place (checking the target again) or abort() drops
    // it; false (ec set) drops it. For runs that make many outputs and put them in place together.
    bool finish(std::error_code& ec);
    // After finish(): hands the temporary file to the caller and forgets it (nothing is removed
    // when this writer ends). The caller puts it in place through adoptFinished() on a writer of
    // the same target, or removes it.
    std::filesystem::path releaseFinished();
    // Takes over `temp`, a temporary file that finish() made whole for this same target and
    // releaseFinished() handed over: commit() then checks the target and renames, abort() drops it.
    void adoptFinished(std::filesystem::path temp);
    const std::filesystem::path& target() const { return m_target; }

    // Makes this the writer of an output a person named (see the class); `inputs` (may be null,
    // kept by pointer) are the files of the run the output may never replace.
    // `question` (may be null, kept by pointer) is asked before an existing file is replaced.
    void namedOutput(const RunInputs* inputs = nullptr, ReplaceQuestion* question = nullptr)
    {
        m_named = true;
        m_inputs = inputs;
        m_question = question;
    }
    // The regular file commit() replaces gets a second name beside it first (see kept()).
    void keepReplaced() { m_keepReplaced = true; }
    // After a commit() with keepReplaced(): the second name of the file the output replaced
    // (empty when there was none). The caller removes it, or puts the file back (PutBackKept).
    const std::filesystem::path& kept() const { return m_kept; }
    // Why open() or commit() refused the target ("a link, which is never followed", "it is the
    // input <path> of this run"); empty when nothing was refused.
    const std::string& refusal() const { return m_refusal; }
    // "<target> (<refusal or the text of ec>)": what a failed open(), write() or commit() says.
    std::string failureText(const std::error_code& ec) const;
    // The temporary file's descriptor while open (for block copies); -1 otherwise. A write made
    // through it that fails must be followed by abort().
    int fd() const { return m_fd; }
    // The temporary file's path while open.
    const std::filesystem::path& temporary() const { return m_temp; }

private:
    // The refusal of the target as it is now, for an output a person named; empty when none.
    // Asks the question, when there is one, about an existing file not agreed to yet.
    std::string namedRefusal() const;

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    mode_t m_mode;
    int m_fd = -1;
    bool m_failed = false;
    bool m_finished = false;  // the temporary file is whole and closed (finish() or adoptFinished())
    bool m_named = false;
    const RunInputs* m_inputs = nullptr;
    ReplaceQuestion* m_question = nullptr;
    bool m_keepReplaced = false;
    std::filesystem::path m_kept;
    std::string m_refusal;
};

// The refusal a writer gives for an existing file the person said No to replacing.
inline constexpr const char* kNotToReplace = "an existing file, which was not to be replaced";

// Gives the regular file at `path`, when there is one, a second name beside it (a hard link), so
// that it outlives its replacement; `kept` gets that name (empty when nothing is at `path`).
// False (why in `why`) when the file cannot be kept so.
bool KeepAside(const std::filesystem::path& path, std::filesystem::path& kept, std::string& why);
// Puts the file kept aside as `kept` back at `path` (whatever the run put there goes). False
// (ec set) when it cannot be; `kept` then stays.
bool PutBackKept(const std::filesystem::path& kept, const std::filesystem::path& path, std::error_code& ec);

// Why `path` may not be deleted as a file a command was told to delete (see RemoveNamedFile):
// a link, what is not a regular file, one of the ProtectedFiles; empty when it may be, or when
// nothing is at the name.
std::string RemovalRefusal(const std::filesystem::path& path);

// Deletes `path`, a file a command was told to delete (a tool's source once processed), through
// the rules of the one writer of named outputs: only a regular file is deleted, never one of the
// ProtectedFiles (by whatever name), nor one of `inputs` (may be null); with a question (may be
// null) it is asked about first unless agreed to already, and No keeps it. True when it was
// deleted (or was gone already); false with why it was kept in `why`.
bool RemoveNamedFile(const std::filesystem::path& path, std::string& why, ReplaceQuestion* question = nullptr,
                     const std::string& questionCaption = {}, const std::string& when = {});

// Replaces the content of `target` atomically (see AtomicFileWriter). False (ec set) on failure,
// the old file then being left as it was.
bool AtomicReplaceFile(const std::filesystem::path& target, std::string_view content, std::error_code& ec,
                       mode_t newFileMode = 0666);

// The check of the one writer of named outputs (AtomicFileWriter::namedOutput()), for a run that
// puts its outputs in place itself: what is at the name (OutputNameRefusal; with `byRename` a
// regular file may be replaced), an input of the run (`inputs`, may be null), a protected file.
// Empty when `target` may be written; else why not.
std::string NamedOutputRefusal(const std::filesystem::path& target, const RunInputs* inputs = nullptr,
                               bool byRename = true);

// Writes `content` as an output a person or a job step named (an AtomicFileWriter made a
// namedOutput(inputs)): false leaves the target as it was, `failure` then saying
// "<target> (<refusal or system error>)".
bool WriteNamedOutput(const std::filesystem::path& target, std::string_view content, std::string& failure,
                      const RunInputs* inputs = nullptr, mode_t newFileMode = 0666);

// Renames `from` to `to` only when `to` does not exist (ec = file_exists otherwise). Atomic where
// the file system supports RENAME_NOREPLACE or hard links; otherwise checks first.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Flushes the file or folder at `path` to disk. False (ec set) when it cannot be opened, or
// when a file cannot be synced; a folder whose file system refuses to sync it counts as synced.
bool SyncToDisk(const std::filesystem::path& path, std::error_code& ec);

// Puts the file `from` in the place of `to` so that a power cut cannot lose both: `from` is
// synced first, then renamed over `to`, then the folder of `to` is synced. False (ec set) when
// the sync or the rename fails; `from` is then left where it was.
bool DurableRename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// The file's birth time in seconds since 1970; its modification time where the file system keeps
// no birth time; nullopt when the file cannot be examined.
std::optional<std::time_t> FileBirthTime(const std::filesystem::path& path);

// The whole content of a file; nullopt (ec set) when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, std::error_code& ec);

// Creates every missing folder along `path`; true when the final folder exists and is writable.
bool CreateFolderPath(const std::filesystem::path& path);

enum class FolderEmptying {
    FilesOnly,   // removes the entries that are not folders (files, links, ...); sub-folders stay
    Everything,  // removes every entry, sub-folders with their content (links are never followed)
};

// Removes the content of `folder`, which stays. Refuses (false, ec = invalid_argument or
// no_such_file_or_directory / not_a_directory) an empty or relative path, the root folder or
// what resolves to it, and a path that is not an existing folder. Failures of single entries
// are skipped; the result is then false with the first error in ec.
bool EmptyFolder(const std::filesystem::path& folder, FolderEmptying mode, std::error_code& ec);

// Path of the running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();
// Folder of the running program; empty when it cannot be read.
std::filesystem::path ProgramFolder();

#pragma once
// ZipExtractor: extracts the entries of ".zip" archives (through libzip, which
// reads ZIP64 archives as Info-ZIP and other tools write them) into one folder,
// flattening the folders stored in the archive. Each entry is written to a
// temporary file in the output folder and renamed over its target only after
// its CRC has been checked, so a corrupt entry leaves no file; a link (or a
// folder, a pipe, a device) at the target's name is refused, never followed
// nor replaced. Every entry that holds data is kept: one named "a/.." or "b/."
// or like a folder ("dir/", "/"), or whose name holds a control byte or a
// '\', is kept under a name a file can take ("#056#056", "dir#057",
// "ctl#033name.log", "back#134slash.log"). Entries whose flattened names meet
// (a/x.log and b/x.log) are all kept: a file this extractor wrote is never
// replaced, the later entry takes the first name "x (2).log", "x (3).log", ...
// that it has not written. Renamed() lists every entry kept under another name
// than its own last part, and every entry whose name leads out of the folder
// ("x/../../y", "/tmp/y"). An entry that cannot be written (no name a file can
// take, a CRC fault, a refused output, ...) is listed in Failed() with why, and
// the extraction goes on with the next entry. An entry is refused before
// anything is written when its declared size exceeds the free space of the
// folder's file system, and stopped as soon as its data outgrow that size.
// Not thread-safe: one extractor per run (it remembers the files of the run).

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ReplaceQuestion;
class RunInputs;

class ZipExtractor {
public:
    // `keepGoing` (may be empty) is asked between blocks; false stops the extraction as a failure.
    explicit ZipExtractor(std::function<bool()> keepGoing = {});
    virtual ~ZipExtractor();
    ZipExtractor(const ZipExtractor&) = delete;
    ZipExtractor& operator=(const ZipExtractor&) = delete;

    // Called (may be empty) between blocks and after each entry with the bytes of the archive
    // handled so far and the bytes all its entries declare, so that progress moves within a
    // large entry.
    using ProgressFunction = std::function<void(std::uint64_t done, std::uint64_t total)>;
    void SetProgress(ProgressFunction progress) { m_progress = std::move(progress); }

    // Extracts every entry of `archive` into `folder` (created when missing, one level) and
    // appends the written paths to `produced`. An entry whose flattened name no file can take
    // ("." or ".." holding data, a name that ends with '/' holding data, a control byte or a '\'
    // in the name) is written under that name with the dots, the ending '/', the control bytes
    // and '\' written '#' and three octal digits ("#056#056", "dir#057", "ctl#033name.log") and
    // listed in Renamed(); an empty name, and a name ending with '/' or whose last part is "." or
    // ".." declaring no data, are folder entries and skipped (one that holds data all the same is
    // listed in Failed()). An entry that cannot be written is
    // listed in Failed() and the next entry is extracted. False when the archive cannot be opened
    // or read, the folder cannot be made, or on a stop; Error() then says what failed (empty for
    // a stop).
    bool Extract(const std::string& archive, const std::string& folder, std::vector<std::string>& produced);

    // What made the last Extract fail, for the user; empty after a success or a stop.
    const std::string& Error() const { return m_error; }

    // An entry kept under another name than its flattened one, because an earlier entry of the
    // run had taken that name, or because no file can take that name, or an entry whose name
    // leads out of the folder and that was kept under its last part.
    struct Renaming {
        enum class Reason {
            SameName,       // an earlier entry of the run had the name
            UnsafeName,     // "." or "..", a '/' at the end, a control byte or a '\' in the name
            LeavesFolder,   // an absolute name, or ".." parts that climb out of the folder
        };
        std::string entry;  // the entry's name in its archive ("b/x.log"), its own bytes
        std::string path;   // where it was written ("<folder>/x (2).log")
        Reason reason = Reason::SameName;
    };
    // The entries of every Extract of this extractor that were kept under another name, in order.
    const std::vector<Renaming>& Renamed() const { return m_renamed; }

    // An entry that holds data and was not written.
    struct Failure {
        std::string entry;   // the entry's name in its archive, its own bytes
        std::string reason;  // what follows the name: "has no name a file can take", ...
    };
    // The entries of every Extract of this extractor that were not written, in order.
    const std::vector<Failure>& Failed() const { return m_failed; }
    // How many entries every Extract of this extractor wrote.
    std::size_t WrittenCount() const { return m_written.size(); }
    // The files that were in the output folder before the run and that an entry replaced, in order.
    const std::vector<std::string>& Replaced() const { return m_replaced; }

    // The question asked before an entry replaces an existing file not agreed to yet (may be null:
    // nobody to ask; kept by pointer).
    void SetReplaceQuestion(ReplaceQuestion* question) { m_question = question; }
    // Every file an entry replaced keeps a second name beside it until the run ends. After a run
    // that went through, DropKept() removes those names (and says how many there were); after one
    // that did not, PutBackReplaced() puts each file back at its name and says what it did.
    std::size_t DropKept();
    // How many files entries of this extractor replaced and keep aside now.
    std::size_t KeptCount() const { return m_kept.size(); }
    std::string PutBackReplaced();

    // The files an Extract of `archive` into `folder` would write, as far as the archive's central
    // directory tells, appended to `targets`; `names` holds the names of the run's earlier
    // archives and gets these. An archive that cannot be read adds none.
    static void Foresee(const std::string& archive, const std::string& folder, std::set<std::string>& names,
                        std::vector<std::string>& targets);

    // The archives of the whole run (may be null, kept by pointer): no entry is ever written over
    // one of them, the archive being read or one still to come; such an entry is listed in
    // Failed(), so that its archive is not deleted.
    void SetRunInputs(const RunInputs* inputs) { m_inputs = inputs; }

    // The file name an entry name gives: the text after its last '/' (a '\' is part of the
    // name, never a separator).
    static std::string FlatName(const std::string& entryName);
    // Whether an entry name leads out of the folder it is extracted into: an absolute name, or
    // ".." parts that climb above its start.
    static bool LeavesFolder(const std::string& entryName);

private:
    bool ExtractAll(void* zip, const std::string& folder, std::vector<std::string>& produced);
    // False only for a stop; an entry that cannot be written is added to m_failed.
    bool ExtractEntry(void* zip, std::uint64_t index, const std::string& folder, std::vector<std::string>& produced);
    void Fail(const std::string& rawName, std::string reason);
    // A folder entry (it declares no data): listed in Failed() when it holds data all the same.
    void CheckFolderEntry(void* zip, std::uint64_t index, const std::string& rawName);
    void ReportProgress();
    // Whether an entry is a folder entry: it declares no data, and its name is empty, ends with
    // '/' or its last part is "." or "..".
    static bool IsFolderEntry(const std::string& rawName, std::uint64_t declared);
    // The file an entry that holds data is written to in `folder` (ending with '/'), the names of
    // `written` taken already; empty, with what follows the entry's name in `why`, when it has
    // none. `unsafe`: kept under a name a file can take; `taken`: an earlier entry had its name.
    static std::string TargetName(const std::string& rawName, const std::string& folder,
                                  const std::set<std::string>& written, bool& unsafe, bool& taken, std::string& why);

    std::function<bool()> m_keepGoing;
    ProgressFunction m_progress;
    std::string m_error;
    std::set<std::string> m_written;     // the files this extractor wrote
    std::vector<Renaming> m_renamed;
    std::vector<Failure> m_failed;
    std::vector<std::string> m_replaced;
    const RunInputs* m_inputs = nullptr;
    ReplaceQuestion* m_question = nullptr;
    std::vector<std::pair<std::string, std::string>> m_kept;   // {target, second name of the file it replaced}
    std::uint64_t m_done = 0;            // bytes of the current archive handled
    std::uint64_t m_total = 0;           // bytes the current archive's entries declare
};

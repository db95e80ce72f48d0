#pragma once
// ZipExtractor: extracts the entries of ".zip" archives (through libzip, which
// reads ZIP64 archives as Info-ZIP and other tools write them) into one folder,
// flattening the folders stored in the archive. Each entry is written to a
// temporary file in the output folder and renamed over its target only after
// its CRC has been checked, so a corrupt entry leaves no file; a link (or a
// folder, a pipe, a device) at the target's name is refused, never followed
// nor replaced. An entry named "a/.." or "b/." that holds data, or whose name
// holds a control byte, is kept under a name a file can take ("#056#056",
// "ctl#033name.log"). Entries whose flattened names meet (a/x.log and b/x.log)
// are all kept: a file this extractor wrote is never replaced, the later entry
// takes the first name "x (2).log", "x (3).log", ... that it has not written.
// Renamed() lists every entry kept under another name. An entry is refused
// before anything is written when its declared size exceeds the free space of
// the folder's file system, and stopped as soon as its data outgrow that size.
// Not thread-safe: one extractor per run (it remembers the files of the run).

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class ZipExtractor {
public:
    // `keepGoing` (may be empty) is asked between blocks; false stops the extraction as a failure.
    explicit ZipExtractor(std::function<bool()> keepGoing = {});
    virtual ~ZipExtractor();
    ZipExtractor(const ZipExtractor&) = delete;
    ZipExtractor& operator=(const ZipExtractor&) = delete;

    // Extracts every entry of `archive` into `folder` (created when missing, one level) and
    // appends the written paths to `produced`. An entry whose flattened name no file can take
    // ("." or ".." holding data, a control byte or a '\\' in the name) is written under that name
    // with the dots, control bytes and '\\' written '#' and three octal digits ("#056#056",
    // "ctl#033name.log") and listed in Renamed(); an empty name, and "." or ".." holding no data,
    // are folder entries and skipped. False on the first failing entry: an archive that
    // cannot be opened or read, an entry whose safe name is longer than a path component, a
    // link, a folder, a pipe or a device at the
    // name an entry is written to, an entry larger than the free space or whose
    // data do not match its declared size, a CRC or write failure, or a stop. Error() then says
    // what failed (empty for a stop).
    bool Extract(const std::string& archive, const std::string& folder, std::vector<std::string>& produced);

    // What made the last Extract fail, for the user; empty after a success or a stop.
    const std::string& Error() const { return m_error; }

    // An entry kept under another name than its flattened one, because an earlier entry of the
    // run had taken that name, or because no file can take that name.
    struct Renaming {
        enum class Reason {
            SameName,     // an earlier entry of the run had the name
            UnsafeName,   // "." or "..", or a control byte or a '\\' in the name
        };
        std::string entry;  // the entry's name in its archive ("b/x.log"), its own bytes
        std::string path;   // where it was written ("<folder>/x (2).log")
        Reason reason = Reason::SameName;
    };
    // The entries of every Extract of this extractor that were kept under another name, in order.
    const std::vector<Renaming>& Renamed() const { return m_renamed; }

    // The file name an entry name gives: the text after its last '/', or after its last '\'
    // when it has no '/'.
    static std::string FlatName(const std::string& entryName);

private:
    bool ExtractAll(void* zip, const std::string& folder, std::vector<std::string>& produced);
    bool ExtractEntry(void* zip, std::uint64_t index, const std::string& folder, std::vector<std::string>& produced);

    std::function<bool()> m_keepGoing;
    std::string m_error;
    std::set<std::string> m_written;     // the files this extractor wrote
    std::vector<Renaming> m_renamed;
};

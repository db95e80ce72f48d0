#pragma once
// ZipExtractor: extracts the entries of ".zip" archives (through minizip) into
// one folder, flattening the folders stored in the archive. Each entry is
// written to a temporary file in the output folder and renamed over its target
// only after its CRC has been checked, so a corrupt entry leaves no file and a
// link planted at the target is replaced, never followed.
// Not thread-safe: one extractor per run.

#include <functional>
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
    // appends the written paths to `produced`. False on the first failing entry: an archive that
    // cannot be opened or read, an entry whose flattened name is not one path component (names
    // "", "." and ".." are skipped like folders), a CRC or write failure, or a stop.
    bool Extract(const std::string& archive, const std::string& folder, std::vector<std::string>& produced);

    // The file name an entry name gives: the text after its last '/', or after its last '\'
    // when it has no '/'.
    static std::string FlatName(const std::string& entryName);

private:
    bool ExtractAll(void* zip, const std::string& folder, std::vector<std::string>& produced);
    bool ExtractEntry(void* zip, const std::string& folder, std::vector<std::string>& produced);

    std::function<bool()> m_keepGoing;
};

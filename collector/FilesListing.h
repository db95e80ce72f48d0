#pragma once
// The FILES reply: the files of a folder (Logs/) that DOWNLOAD sends, one record
// "name,size,created,modified;" each (common/net/FilesRecords.h: a ',', ';' or '%' of a name
// goes escaped), made as the console reads it. Only what DOWNLOAD and LOGCRC serve is listed:
// a regular file directly in the folder, with no other name, that the collector may read, whose
// name holds no control byte; sub-folders, links, files kept from the collector and the rest
// are left out.
// A listing that fits in one page is the one message "FILES:" and its
// records; a longer one goes in pages of about kPageBytes, each cut between
// two records: "FILES+:" and its records for every page but the last, then
// "FILES:" and the last records, so that a console that reads pages gathers
// them until the "FILES:" one, and a message never outgrows what a console
// takes at once, whatever the folder holds.
// Not thread-safe: one thread takes the pages (ReplySource).

#include <cstddef>
#include <filesystem>
#include <string>

#include "collector/CollectorMessage.h"

class FilesListing : public ReplySource {
public:
    static constexpr std::size_t kPageBytes = 256 * 1024;

    explicit FilesListing(std::filesystem::path folder, std::size_t pageBytes = kPageBytes);
    bool Next(std::string& message) override;

private:
    // The next file's record; false once the walk has ended.
    bool NextRecord(std::string& record);

    std::filesystem::path m_folder;
    std::size_t m_pageBytes;
    bool m_started = false;
    bool m_done = false;
    std::filesystem::directory_iterator m_walk;   // the folder being walked
    std::string m_ahead;   // the first record of the next page, read to know whether it exists
    bool m_haveAhead = false;
};

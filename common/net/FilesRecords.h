#pragma once
// The records of the collector's FILES reply, as the collector writes them and the console reads
// them: "name,size,created,modified;" each. A ',' ends a field and a ';' a record, so a file
// name carries them escaped: '%' as "%25", ',' as "%2C" and ';' as "%3B" (nothing else is
// escaped; a name holds no control byte, and a NUL ends the message). The reader undoes exactly
// these three escapes, so that a name sent by a collector that escaped nothing reads as sent.
// Every FILES reader and writer goes through these functions.

#include <string>
#include <string_view>
#include <vector>

struct FilesRecord {
    std::string name, size, created, modified;
};

// The name as a record carries it.
std::string EscapeFilesName(std::string_view name);
// The name a record carries, its escapes undone.
std::string UnescapeFilesName(std::string_view name);
// One record, its ';' included.
std::string FilesRecordText(std::string_view name, std::string_view size, std::string_view created,
                            std::string_view modified);
// The records of the text after "FILES:" (or "FILES+:"), names unescaped; a record of other than
// four fields, or with an empty name, is skipped.
std::vector<FilesRecord> ParseFilesRecordText(std::string_view list);

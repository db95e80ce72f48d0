/*
 * Turns file names and their attributes into the text of a FILES reply and back again. Writing
 * escapes the name alone and joins the four fields; reading splits on the raw ';' and ',' first
 * and unescapes the name last, so an escaped separator cannot split a record. Size and times pass
 * through unescaped and must hold neither separator.
 */
#include "common/net/FilesRecords.h"

std::string EscapeFilesName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '%')
            out += "%25";
        else if (c == ',')
            out += "%2C";
        else if (c == ';')
            out += "%3B";
        else
            out += c;
    }
    return out;
}

std::string UnescapeFilesName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Two characters must follow the '%'; nearer the end it is copied as it stands.
        if (name[i] == '%' && i + 2 < name.size()) {
            const char high = name[i + 1];
            const char low = static_cast<char>(name[i + 2] | 0x20);   // either case
            const char decoded = high == '2' && low == '5'   ? '%'
                                 : high == '2' && low == 'c' ? ','
                                 : high == '3' && low == 'b' ? ';'
                                                             : 0;
            // Zero means none of the three escapes, so "%41" stays "%41". Decoded text is not
            // scanned again: "%252C" gives "%2C", not a comma.
            if (decoded != 0) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::string FilesRecordText(std::string_view name, std::string_view size, std::string_view created,
                            std::string_view modified)
{
    std::string record = EscapeFilesName(name);
    record += ',';
    record += size;
    record += ',';
    record += created;
    record += ',';
    record += modified;
    record += ';';
    return record;
}

std::vector<FilesRecord> ParseFilesRecordText(std::string_view list)
{
    std::vector<FilesRecord> records;
    while (!list.empty()) {
        const auto end = list.find(';');
        const std::string_view record = list.substr(0, end);
        // A last record without its ';' is still read.
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        std::string_view fields[4];
        std::size_t count = 0;
        std::string_view rest = record;
        for (;;) {
            const auto comma = rest.find(',');
            // Counting goes on past the fourth field so that "a,b,1,2,3" counts five and is
            // skipped, not cut to four.
            if (count < 4)
                fields[count] = rest.substr(0, comma);
            ++count;
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
        }
        if (count != 4 || fields[0].empty())
            continue;
        records.push_back({UnescapeFilesName(fields[0]), std::string(fields[1]), std::string(fields[2]),
                           std::string(fields[3])});
    }
    return records;
}

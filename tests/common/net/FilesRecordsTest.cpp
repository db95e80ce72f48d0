#include <gtest/gtest.h>

#include "common/net/FilesRecords.h"

// Any file name goes through a record and back as it was, whatever separators it holds, and the
// records around it keep their fields.
TEST(FilesRecords, EveryNameComesBackAsItWas)
{
    const std::string names[] = {"fw1_org.log", "odd,comma.log", "odd;semicolon.log", "50%.log", "%2C.log",
                                 "a%3bb.log",   ",;%,;%.log",    "my fw.log",         "x:y.log"};
    std::string list;
    for (const std::string& name : names)
        list += FilesRecordText(name, "      1 KB", "2026/12/17 10:00:00", "2026/12/17 11:00:00");
    const std::vector<FilesRecord> records = ParseFilesRecordText(list);
    ASSERT_EQ(records.size(), std::size(names)) << list;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name, names[i]);
        EXPECT_EQ(records[i].size, "      1 KB") << names[i];
        EXPECT_EQ(records[i].created, "2026/12/17 10:00:00") << names[i];
        EXPECT_EQ(records[i].modified, "2026/12/17 11:00:00") << names[i];
    }
    // A record's separators never appear unescaped in its name.
    EXPECT_EQ(FilesRecordText("odd,comma;x%.log", "s", "c", "m"), "odd%2Ccomma%3Bx%25.log,s,c,m;");
}

// What a collector that escapes nothing sends reads as sent: a '%' not followed by one of the
// three escapes stays; a record of other than four fields (a bare comma in its name) is skipped.
TEST(FilesRecords, UnescapedNamesAndBadRecords)
{
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"50%.log,s,c,m;", {"50%.log"}},
        {"a%41.log,s,c,m;a%2.log,s,c,m;a%.log,s,c,m;", {"a%41.log", "a%2.log", "a%.log"}},
        {"with,comma.log,s,c,m;b.log,s,c,m;", {"b.log"}},
        {"short,s;,s,c,m;;c.log,s,c,m", {"c.log"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const FilesRecord& r : ParseFilesRecordText(c.list))
            names.push_back(r.name);
        EXPECT_EQ(names, c.names) << c.list;
    }
}

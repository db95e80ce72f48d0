// Every place in the sources that creates, replaces or renames a file, found by what writes files
// (std::ofstream, fopen for writing, O_CREAT, AtomicReplaceFile, rename, copy_file, a Qt file
// opened for writing) and by the one writer of named outputs (namedOutput, WriteNamedOutput,
// NamedOutputRefusal): each is listed here with what it writes. An output a person or a job
// step names goes through the one writer; the others write a store's own file or a file of a
// run under way that no person names. A writer added, moved or removed makes this test fail
// until it is listed with what it writes.

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sort follows the file being written, not the call that writes it. O_CREAT appears in the
// table under all four values, while the rows for namedOutput, WriteNamedOutput and
// NamedOutputRefusal all carry NamedOutput.
enum class Writes {
    NamedOutput,   // a file a person or a job step names: through the one writer
    Store,         // a store's own file (configuration, users, history, kept results, settings)
    RunScratch,    // a file of a run under way, under the result folder's tmp or beside its target
    Collector,     // the collector's own files
};

// One row of the table. File and kind together form the key that is looked up against the scan,
// and count is the number the scan has to reach for that key.
struct Site {
    // Path from the top of the sources, with forward slashes and starting at common, console or
    // collector. It has to equal the path the walk builds, character for character, or the row
    // counts as not found.
    const char* file;
    // Has to be spelled exactly as a name in kKinds. A row with another spelling matches nothing
    // in the scan and is reported as listed but not writing.
    const char* kind;
    // Counts matches of the pattern, not files written. A declaration or a definition matches like
    // a call, which is why FileOps.h has rows of its own with count 1.
    int count;
    // Belongs to the row, not to the source file. AlertLog.cpp has one row as NamedOutput for its
    // export and another as Store for the log it appends to.
    Writes writes;
    const char* what;
};

// The writers, file by file; `count` is how many times the file holds the kind.
const Site kSites[] = {
    // The one writer of named outputs and its check.
    {"common/platform/FileOps.cpp", "namedOutput", 1, Writes::NamedOutput, "WriteNamedOutput's writer"},
    {"common/platform/FileOps.cpp", "WriteNamedOutput", 1, Writes::NamedOutput, "its definition"},
    {"common/platform/FileOps.cpp", "NamedOutputRefusal", 2, Writes::NamedOutput, "the check and its use"},
    {"common/platform/FileOps.cpp", "O_CREAT", 1, Writes::NamedOutput, "the writer's temporary file"},
    {"common/platform/FileOps.cpp", "rename", 4, Writes::NamedOutput,
     "commit, DurableRename, RenameNoReplace, PutBackKept (a file a run replaced put back at its name)"},
    {"common/platform/FileOps.cpp", "AtomicReplaceFile", 1, Writes::Store, "its definition"},
    {"common/platform/FileOps.h", "AtomicReplaceFile", 1, Writes::Store, "its declaration"},
    {"common/platform/FileOps.h", "WriteNamedOutput", 1, Writes::NamedOutput, "its declaration"},
    {"common/platform/FileOps.h", "NamedOutputRefusal", 1, Writes::NamedOutput, "its declaration"},
    // Named outputs.
    {"console/logs/HitLineList.cpp", "namedOutput", 1, Writes::NamedOutput, "Filter Result > Save (lines)"},
    {"console/results/ResultGridExport.cpp", "namedOutput", 1, Writes::NamedOutput, "a result grid's export"},
    {"console/results/FieldValuesFile.cpp", "namedOutput", 1, Writes::NamedOutput,
     "Save Fields to File (the field values a Data Mapping tab shows)"},
    {"console/frame/ui/ConfigArchive.cpp", "namedOutput", 2, Writes::NamedOutput,
     "File > Archive > Configuration and > History"},
    {"console/admin/ImportExportModel.cpp", "WriteNamedOutput", 1, Writes::NamedOutput, "Import/Export Save As"},
    {"console/tools/ToolWork.cpp", "namedOutput", 3, Writes::NamedOutput, "merge output, split parts (two)"},
    {"console/tools/ToolWork.cpp", "rename", 1, Writes::NamedOutput,
     "a failed split's rollback: the file a part replaced put back at its name"},
    {"console/tools/ZipExtractor.cpp", "namedOutput", 1, Writes::NamedOutput, "unzipped entries"},
    {"console/alerts/AlertLog.cpp", "namedOutput", 1, Writes::NamedOutput, "the alerts log's export"},
    {"console/charts/BookmarkText.cpp", "namedOutput", 1, Writes::NamedOutput, "bookmarks export"},
    {"console/frame/ui/PrintedFile.cpp", "namedOutput", 1, Writes::NamedOutput,
     "Print to File (PDF): Environment > Print and a report's print"},
    {"console/frame/ui/PrintedFile.cpp", "NamedOutputRefusal", 1, Writes::NamedOutput,
     "the printed file's name checked before anything is printed"},
    {"console/tools/ToolWork.cpp", "NamedOutputRefusal", 1, Writes::NamedOutput,
     "what a tool's run would replace, foreseen to be asked about before it starts"},
    {"console/logs/NetworkDownload.cpp", "namedOutput", 1, Writes::NamedOutput, "a collector file downloaded"},
    {"console/reports/ReportList.cpp", "NamedOutputRefusal", 2, Writes::NamedOutput,
     "a report archived to a folder: checked before and at the rename"},
    {"console/reports/ReportList.cpp", "O_CREAT", 1, Writes::NamedOutput, "the archive's temporary files"},
    {"console/reports/ReportList.cpp", "rename", 1, Writes::NamedOutput, "the archive's files put in place"},
    // Stores.
    {"common/config/ConfigSet.cpp", "AtomicReplaceFile", 2, Writes::Store,
     "the one writer of the configuration: a tree file, and the files a failed save put back as they were"},
    {"common/config/ConfigMainFile.cpp", "AtomicReplaceFile", 4, Writes::Store,
     "the main file (written whole when missing, a store's part, and Save, Restore and Import/Export as a "
     "whole) and its last whole copy"},
    {"common/config/ConfigLoad.cpp", "AtomicReplaceFile", 1, Writes::Store,
     "the last whole copy put in place of a damaged main file"},
    {"common/config/StartedEmptyNote.cpp", "AtomicReplaceFile", 1, Writes::Store, "the note of an empty start"},
    {"common/config/KeptCopies.cpp", "O_CREAT", 1, Writes::Store,
     "a damaged or changed configuration file's kept copy, put in place without replacing one"},
    {"common/config/GodExtract.cpp", "AtomicReplaceFile", 1, Writes::Store,
     "WriteGodTreeFile: charts, saved summaries, collector configurations"},
    {"common/platform/ProfileIni.cpp", "AtomicReplaceFile", 1, Writes::Store, "an ini profile"},
    {"common/platform/SettingsStore.cpp", "AtomicReplaceFile", 2, Writes::Store, "the settings files"},
    {"common/platform/SettingsStore.cpp", "O_CREAT", 1, Writes::Store, "the settings lock"},
    {"common/platform/SingleInstance.cpp", "O_CREAT", 1, Writes::Store, "the single-instance lock"},
    {"common/platform/RegularFile.cpp", "O_CREAT", 1, Writes::Store,
     "OpenRegularFileWrite, which no output uses"},
    {"console/admin/ServicesCatalog.cpp", "AtomicReplaceFile", 1, Writes::Store, "the services catalog"},
    {"console/charts/BookmarkStore.cpp", "AtomicReplaceFile", 1, Writes::Store, "a chart's bookmarks"},
    {"console/charts/ChartFile.cpp", "copy_file", 1, Writes::Store, "a damaged chart's copy"},
    {"console/charts/ChartFile.cpp", "ofstream", 1, Writes::Store, "a chart's marker file"},
    {"console/frame/HistoryManager.cpp", "AtomicReplaceFile", 1, Writes::Store, "history.gcf"},
    {"console/frame/HistoryManager.cpp", "ofstream", 1, Writes::Store, "history.log, appended"},
    {"console/frame/PilotdeskGUIApp.cpp", "AtomicReplaceFile", 2, Writes::Store,
     "users file and its previous copy"},
    {"console/frame/SaveLeftovers.cpp", "rename", 1, Writes::Store, "a report put back at start-up"},
    {"console/jobs/JobSummary.cpp", "copy_file", 1, Writes::Store, "a job's saved summary"},
    {"console/results/SummaryFolder.cpp", "copy_file", 1, Writes::Store, "a saved summary's files"},
    {"console/results/SummaryFolder.cpp", "rename", 2, Writes::Store,
     "a deleted summary's files moved aside before they are removed, and moved back when that fails"},
    {"console/collectors/CollectorConf.cpp", "AtomicReplaceFile", 2, Writes::Store,
     "a collector's generated configuration, made and followed when the configuration changes"},
    {"console/logs/ReferenceLogList.cpp", "AtomicReplaceFile", 1, Writes::Store, "the reference logs list"},
    {"console/pilotdesk_setup.cpp", "AtomicReplaceFile", 1, Writes::Store, "the installation's first files"},
    {"console/pilotdesk_setup.cpp", "ofstream", 1, Writes::Store, "the machine settings"},
    {"console/reports/ReportGeneration.cpp", "AtomicReplaceFile", 1, Writes::Store, "a report's pictures"},
    {"console/reports/ReportGeneration.cpp", "ofstream", 1, Writes::Store, "a report's pages"},
    {"console/reports/ReportGeneration.cpp", "rename", 3, Writes::Store, "a report's folder put in place"},
    {"console/reports/ReportGeneration.h", "ofstream", 1, Writes::Store, "a report's index"},
    {"console/reports/ReportBubble.cpp", "ofstream", 1, Writes::Store, "a report's frame page"},
    {"console/reports/ReportBubble.cpp", "rename", 1, Writes::Store, "a report's flat page"},
    // Files of runs under way.
    {"common/net/DwlUpl.cpp", "O_CREAT", 1, Writes::RunScratch, "a transfer's scratch file"},
    {"common/net/DwlUpl.cpp", "rename", 1, Writes::RunScratch, "the scratch to the download's partial file"},
    {"console/alerts/AlertLog.cpp", "fopen-write", 3, Writes::Store, "the alerts log, appended"},
    {"console/collectors/LiveCollects.cpp", "fopen-write", 1, Writes::RunScratch, "a live collect's source"},
    {"console/datamapping/CountReaggregation.cpp", "fopen-write", 1, Writes::RunScratch, "a count's spill"},
    {"console/datamapping/DataMappingJob.cpp", "copy_file", 5, Writes::RunScratch, "mapped result files"},
    {"console/datamapping/DataMappingJob.cpp", "fopen-write", 1, Writes::RunScratch, "a mapped tuple file"},
    {"console/datamapping/DataMappingJob.cpp", "ofstream", 3, Writes::RunScratch, "mapped graph and value files"},
    {"console/filters/SelectLog.cpp", "O_CREAT", 1, Writes::RunScratch, "a selection's log"},
    {"console/logs/HitLineFiles.cpp", "O_CREAT", 1, Writes::RunScratch, "hit-line files"},
    {"console/logs/HitLineFiles.cpp", "rename", 1, Writes::RunScratch, "hit-line files"},
    {"console/results/CaptureAnalyzer.cpp", "fopen-write", 1, Writes::RunScratch, "a summary's result files"},
    {"console/results/CaptureFile.cpp", "O_CREAT", 1, Writes::RunScratch, "capture files"},
    {"console/results/CaptureMarks.cpp", "ofstream", 1, Writes::RunScratch, "a capture's held list"},
    {"console/results/ResultGridSort.cpp", "O_CREAT", 1, Writes::RunScratch, "a sorted order"},
    {"console/results/ResultGridSort.cpp", "rename", 1, Writes::RunScratch, "a sorted order"},
    {"console/results/StringDictionary.cpp", "O_CREAT", 1, Writes::RunScratch, "a dictionary's cut values"},
    // The collector.
    {"collector/CollectLogFile.cpp", "O_CREAT", 2, Writes::Collector, "collected logs"},
    {"collector/CollectorCore.cpp", "AtomicReplaceFile", 1, Writes::Collector, "its run state"},
    {"collector/CollectorSettings.cpp", "AtomicReplaceFile", 1, Writes::Collector, "its settings"},
};

// Each kind's name and the pattern that finds it within one line. namedOutput needs a dot or an
// arrow before it, so only member calls match. The fopen pattern wants a quoted mode holding w or
// a: "ab" matches, "rb" does not. rename needs one of the listed qualifiers with no letter or
// underscore before it: fs::rename( counts, while a bare rename( or a member such as Foo::rename(
// does not. The \b keeps a longer name that merely ends in AtomicReplaceFile from matching.
// Qt-write has no rows in the table, because the test accepts no match of it.
const std::pair<const char*, const char*> kKinds[] = {
    {"namedOutput", R"((\.|->)namedOutput\()"},
    {"WriteNamedOutput", R"(\bWriteNamedOutput\()"},
    {"NamedOutputRefusal", R"(\bNamedOutputRefusal\()"},
    {"ofstream", R"(std::ofstream)"},
    {"fopen-write", R"(fopen\([^;]*"[rwa+be]*[wa][rwa+be]*")"},
    {"O_CREAT", R"(O_CREAT)"},
    {"AtomicReplaceFile", R"(\bAtomicReplaceFile\()"},
    {"rename", R"((^|[^A-Za-z_])(fs::|std::filesystem::|::|std::)rename\()"},
    {"copy_file", R"(copy_file\()"},
    {"Qt-write", R"(WriteOnly|QIODevice::Append|QSaveFile)"},
};

// Counts the matches of each kind in each source file, then compares the result with the table in
// both directions: what was found must be listed with the same count, and what is listed must
// still be found. The checks are EXPECTs, so one run reports every difference instead of stopping
// at the first.
TEST(OutputWriters, EveryWriterOfTheSourcesIsListedWithWhatItWrites)
{
    const fs::path top = tess_test::sourceDir();
    std::map<std::pair<std::string, std::string>, int> found;
    // The patterns are compiled once here, since building a std::regex is costly and the loops
    // below use each one on every line scanned.
    std::vector<std::pair<std::string, std::regex>> kinds;
    for (const auto& [name, pattern] : kKinds)
        kinds.emplace_back(name, std::regex(pattern));
    // Only these three trees are walked. This test lies under tests, so its own table and
    // patterns, which spell the same words, are not counted as writers.
    for (const char* room : {"common", "console", "collector"}) {
        // This constructor throws when the folder does not exist, so a tree that was moved or
        // renamed makes the test fail here rather than go unread.
        for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
            const std::string ext = entry.path().extension().string();
            // The extension is compared exactly, so a source with another ending, such as .hpp or
            // .cc, is not scanned until it is added here.
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            // Made relative to the top so that the key does not depend on where the sources are
            // checked out and matches the paths written in the table.
            const std::string file = entry.path().lexically_relative(top).string();
            std::ifstream in(entry.path());
            // Patterns are matched one line at a time, so an fopen is counted when its mode string
            // stands on the same line as the call.
            for (std::string line; std::getline(in, line);) {
                const size_t text = line.find_first_not_of(" \t");
                // Blank lines have to be ruled out first, because compare throws when its start
                // position is npos. Only lines that begin with // are skipped as comments: a
                // writer's name in a comment after code, or inside a block comment, is still
                // counted.
                if (text == std::string::npos || line.compare(text, 2, "//") == 0)
                    continue;
                // Every kind is tried on every line, so one line can add to several kinds.
                for (const auto& [name, re] : kinds) {
                    // Counts the matches that do not overlap, not the matching lines: a line with
                    // two AtomicReplaceFile( calls adds 2.
                    const auto n = std::distance(std::sregex_iterator(line.begin(), line.end(), re),
                                                 std::sregex_iterator());
                    // A key must enter the map only when something matched. Storing zeros would
                    // create a key for every kind in every scanned file, so the check for rows
                    // that write no more would miss them, and the Qt check at the end would fail
                    // for each file.
                    if (n > 0)
                        found[{file, name}] += static_cast<int>(n);
                }
            }
        }
    }
    // Keyed by std::string like the map above, so that the table's char pointers are compared by
    // their text and not by address.
    std::map<std::pair<std::string, std::string>, int> listed;
    // Rows with the same file and kind add up, so a site may be split over two rows with a
    // description each.
    for (const Site& s : kSites)
        listed[{s.file, s.kind}] += s.count;
    // Catches new writers and changed counts. With ToolWork.cpp listed at 3 for namedOutput, a
    // fourth call compares 3 with 4. A site with no row compares 0 with its count, and asking
    // count first keeps the lookup from adding that site to the listed map.
    for (const auto& [site, n] : found)
        EXPECT_EQ(listed.count(site) ? listed[site] : 0, n)
            << site.first << " " << site.second << ": a writer not listed here (what does it write? a file a person "
            << "or a job step names goes through AtomicFileWriter::namedOutput or WriteNamedOutput)";
    // The loop above walks only what was found, so it cannot see a row whose last match is gone. A
    // drop from 2 to 1 is caught there, a drop from 1 to none here.
    for (const auto& [site, n] : listed)
        EXPECT_TRUE(found.count(site)) << site.first << " " << site.second << " is listed but writes no more";
    // No Qt file is written at all: the console writes through the platform functions.
    for (const auto& [site, n] : found)
        EXPECT_NE(site.second, "Qt-write") << site.first;
}

}  // namespace

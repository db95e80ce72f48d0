/*
 * Checks the rows of the report list and the copying of a finished report to an archive folder.
 * Rows come from two sources: definitions held in a GodNode, then folders under Reports that are
 * read through their report.ini. The fixture gives each test its own temporary directory and
 * removes it afterwards, so the tests can plant files, links and pipes there freely. The archive
 * tests compare the returned outcome with what is really on disk.
 */
#include "ReportTestSupport.h"
#include "common/platform/ProfileIni.h"
#include "console/reports/ReportList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <sys/stat.h>

using namespace report_test;
namespace fs = std::filesystem;

namespace {

// Adds one definition under its name, with an item for each entry of types, keyed from 0 upwards.
// A null items pointer leaves out nb_item, which is how a test gets a definition whose item count
// is missing.
void AddDefinition(GodNode& list, const std::string& name, const std::vector<std::string>& types,
                   const char* items, const std::string& date, const std::string& comment)
{
    GodNode& def = list[name];
    def["name"].set_str(name);
    def["last_modif"].set_str(date);
    if (items)
        def["nb_item"].set_str(items);
    def["comment"].set_str(comment);
    GodNode& list_items = def["report_item"];
    list_items.make_imp();
    int32_t key = 0;
    for (const std::string& t : types)
        list_items[key++]["type"].set_str(t);
}

// Creates the folder with its parents and writes the text in binary mode, so that the line ends
// reach the file exactly as the test gives them.
void WriteIni(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder);
    std::ofstream(folder / "report.ini", std::ios::binary) << text;
}

class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_F(ReportListTest, DefinitionRowsCountItemsByKind)
{
    struct Case {
        std::vector<std::string> types;
        const char* items;
        std::string content;
        std::string itemText;
    };
    const std::vector<Case> cases = {
        {{"Diagram - Pie", "Notes", "Table", "Diagram - Bar", "Notes", "Notes"}, "6", "2 Diagrams, 3 Notes, 1 Table", "6"},
        {{"Notes", "Picture"}, "2", "1 Note, 1 Picture", "2"},
        {{"Table"}, nullptr, "1 Table", "???"},
        {{}, "0", "", "0"},
    };
    for (const Case& c : cases) {
        GodNode list;
        list.make_smp();
        AddDefinition(list, "R", c.types, c.items, "2026/01/02 10:00:00", "note");
        const auto rows = ReadReportListRows(list, dir);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].type, "Definition");
        EXPECT_EQ(rows[0].content, c.content);
        EXPECT_EQ(rows[0].items, c.itemText);
        EXPECT_EQ(rows[0].date, "2026/01/02 10:00:00");
        EXPECT_EQ(rows[0].comment, "note");
    }
}

TEST_F(ReportListTest, DefinitionsInNameOrderThenFoldersReadThroughTheirIni)
{
    GodNode list;
    // Added in reverse order, so that the expected Alpha before Zeta proves the sorting.
    AddDefinition(list, "Zeta", {"Notes"}, "1", "d1", "");
    AddDefinition(list, "Alpha", {"Notes"}, "1", "d2", "");
    WriteIni(dir / "Reports" / "Sales",
             "[Profile]\r\nlast_gen=2026/03/04 05:06:07\r\nnb_Item=3\r\nContent=1 Note, 2 Tables\r\nComment=monthly\r\n");
    // Without last_gen the folder is still listed, but as Unknown with two filled columns, and its
    // nb_Item of 9 is not shown.
    WriteIni(dir / "Reports" / "Broken", "[Profile]\r\nnb_Item=9\r\n");   // no generation date
    fs::create_directories(dir / "Reports" / ".hidden");
    std::ofstream(dir / "Reports" / "file.txt") << "x";
    WriteIni(dir / "Reports" / "Long", "[Profile]\nlast_gen=" + std::string(400, 'd') + "\n");

    auto rows = ReadReportListRows(list, dir);
    // Two definitions plus the folders Sales, Broken and Long make five; the hidden folder and the
    // plain file give no row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].name, "Alpha");
    EXPECT_EQ(rows[1].name, "Zeta");
    // Directory iteration has no fixed order, so the folder rows are looked up by name and not by
    // position.
    std::map<std::string, ReportListRow> folders;
    for (size_t i = 2; i < rows.size(); ++i)
        folders[rows[i].name] = rows[i];
    ASSERT_EQ(folders.size(), 3u);
    const ReportListRow& sales = folders["Sales"];
    EXPECT_EQ(sales.type, "Result");
    EXPECT_EQ(sales.date, "2026/03/04 05:06:07");
    EXPECT_EQ(sales.items, "3");
    EXPECT_EQ(sales.content, "1 Note, 2 Tables");
    EXPECT_EQ(sales.comment, "monthly");
    const ReportListRow& broken = folders["Broken"];
    EXPECT_EQ(broken.type, "Unknown");
    EXPECT_EQ(broken.items, "");
    EXPECT_EQ(broken.filledColumns, 2);
    // The 400 characters written as the date are cut to 255.
    EXPECT_EQ(folders["Long"].date.size(), 255u);
}

TEST_F(ReportListTest, MissingReportsFolderGivesDefinitionRowsOnly)
{
    GodNode list;
    AddDefinition(list, "A", {}, "0", "", "");
    // A missing folder is no error: the definition row is still returned.
    EXPECT_EQ(ReadReportListRows(list, dir / "absent").size(), 1u);
}

TEST(ReportList, RememberedRowAfterFill)
{
    // The remembered row is held within the rows now present: 7 of 3 rows becomes the last index
    // 2, an empty list gives -1, and -1 with rows present becomes 0.
    EXPECT_EQ(RememberedRowAfterFill(7, 3), 2);
    EXPECT_EQ(RememberedRowAfterFill(1, 3), 1);
    EXPECT_EQ(RememberedRowAfterFill(0, 0), -1);
    EXPECT_EQ(RememberedRowAfterFill(-1, 4), 0);
}

TEST_F(ReportListTest, ArchiveCopiesEveryFileIntoChosenFolderUnderTheName)
{
    const fs::path report = dir / "res" / "Reports" / "Sales";
    fs::create_directories(report / "img");
    std::ofstream(report / "index_1.html") << "<html>1</html>";
    std::ofstream(report / "img" / "chart.png") << "PNG";
    const fs::path outside = dir / "secret.txt";
    std::ofstream(outside) << "secret";
    // The link leads outside the report, so following it would put the content of the outside file
    // into the archive.
    fs::create_symlink(outside, report / "link.txt");
    const fs::path chosen = dir / "archive";
    fs::create_directories(chosen / "Sales");   // an existing target is fine

    fs::path target;
    EXPECT_EQ(ArchiveReport(dir / "res", "Sales", chosen, target), ArchiveOutcome::Copied);
    EXPECT_EQ(target, chosen / "Sales");
    EXPECT_EQ(ReadAll(target / "index_1.html"), "<html>1</html>");
    EXPECT_EQ(ReadAll(target / "img" / "chart.png"), "PNG");
    EXPECT_TRUE(fs::is_symlink(target / "link.txt"));   // copied as a link, not followed
}

TEST_F(ReportListTest, ArchiveRefusesBadNamesAndReportsFailures)
{
    fs::create_directories(dir / "res" / "Reports" / "Sales");
    fs::path target;
    // An empty name, a parent reference or a name with a slash could lead out of the Reports
    // folder or name no single report. They are turned down before the output folder is created,
    // which the check after the loop confirms.
    for (const char* bad : {"", "..", "a/b", "../res"})
        EXPECT_EQ(ArchiveReport(dir / "res", bad, dir / "out", target), ArchiveOutcome::BadName) << bad;
    EXPECT_FALSE(fs::exists(dir / "out"));

    std::ofstream(dir / "plain") << "x";   // a file where the folder should go
    EXPECT_EQ(ArchiveReport(dir / "res", "Sales", dir / "plain", target), ArchiveOutcome::CannotCreate);
    // The name is well formed here but no such report exists, so the failure shows up as
    // CopyFailed and not as BadName.
    EXPECT_EQ(ArchiveReport(dir / "res", "Missing", dir / "out", target), ArchiveOutcome::CopyFailed);
}

// Each thing planted at an output name is refused before anything is written, with the path and
// what it is; the victim keeps its bytes, and the output folder holds only what was planted.
TEST_F(ReportListTest, ArchiveRefusesWhatIsPlantedAtAnOutputNameAndWritesNothing)
{
    const fs::path report = dir / "res" / "Reports" / "rep1";
    fs::create_directories(report / "img");
    for (const char* name : {"index.html", "report.ini", "report.pdf", "img/chart.png"})
        std::ofstream(report / name) << "content of " << name;
    const fs::path victim = dir / "victim.txt";
    struct Case {
        const char* what;
        // Returns void because the ASSERT_EQ in the named pipe case can be used just in functions
        // without a return value.
        std::function<void(const fs::path& rep)> plant;   // given <chosen>/rep1
        std::string at;                                     // below <chosen>
        const char* found;
    };
    const Case cases[] = {
        {"link to the victim", [&](const fs::path& rep) { fs::create_symlink(victim, rep / "report.pdf"); },
         "rep1/report.pdf", "a link, which is never followed"},
        {"hard link", [&](const fs::path& rep) { fs::create_hard_link(victim, rep / "index.html"); },
         "rep1/index.html", "a file with other names (hard links), which is never written through"},
        {"sub-folder a link", [&](const fs::path& rep) { fs::create_directory_symlink(dir, rep / "img"); },
         "rep1/img", "a link, which is never followed"},
        {"dangling link", [&](const fs::path& rep) { fs::create_symlink(dir / "made.png", rep / "img" / "chart.png"); },
         "rep1/img/chart.png", "a link, which is never followed"},
        {"folder at a file's name", [&](const fs::path& rep) { fs::create_directories(rep / "report.ini"); },
         "rep1/report.ini", "a folder, not a regular file"},
        {"named pipe", [&](const fs::path& rep) { ASSERT_EQ(::mkfifo((rep / "index.html").c_str(), 0600), 0); },
         "rep1/index.html", "a named pipe, not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before planting, since a hard link needs an existing file, and written anew for
        // each case so that damage in one cannot show up in the next.
        std::ofstream(victim, std::ios::trunc) << "victim bytes\n";
        // A fresh output folder for each case keeps earlier plants out of the way.
        const fs::path chosen = dir / ("out" + std::to_string(n++));
        fs::create_directories(chosen / "rep1");
        // This link sits inside img, so that folder must exist first. It cannot be made for all
        // cases, because another one plants a link under the name img itself.
        if (std::string(c.what) == "dangling link")
            fs::create_directories(chosen / "rep1" / "img");
        c.plant(chosen / "rep1");
        std::vector<std::string> before;
        // The iterator does not descend into linked folders by default. That matters for the img
        // link, which points to a folder that contains this one.
        for (const auto& e : fs::recursive_directory_iterator(chosen))
            before.push_back(e.path().string());
        // Sorted because two walks of a directory need not give the same order.
        std::sort(before.begin(), before.end());
        fs::path target;
        std::string detail;
        EXPECT_EQ(ArchiveReport(dir / "res", "rep1", chosen, target, &detail), ArchiveOutcome::Refused);
        EXPECT_EQ(detail, (chosen / c.at).string() + " (" + c.found + ")");
        std::vector<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(chosen))
            after.push_back(e.path().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        EXPECT_EQ(ReadAll(victim), "victim bytes\n");
        // This is the target of the dangling link; a copy written through the link would have
        // created it.
        EXPECT_FALSE(fs::exists(dir / "made.png"));
    }
}

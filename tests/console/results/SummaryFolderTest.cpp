/*
 * Checks how result grids are saved as summary folders under "Summaries", reopened, overwritten
 * and deleted. The fixture builds one small COUNT grid in a folder of its own; the tests save it,
 * or write a summary folder by hand, and read the outcome back from the files or through
 * OpenSavedSummary and a second ResultGrid, which needs AddSource and then Reload before its cells
 * are compared. A save builds a staging folder and renames it into place. Two canary files, one
 * inside the fixture's folder and one beside it, must outlive each test.
 */
#include <gtest/gtest.h>

#include "ResultGridTestSupport.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/results/SummaryFolder.h"
#include "support/SyncRecorder.h"

using grid_test::GridFixture;
namespace fs = std::filesystem;

namespace {

class SummaryFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinUtc();
        // A text key, an IP key and a Fixed String field; a COUNT tuple by text and IP.
        f.Make({{"[Filter event]", 21}, {"client", 0, {"b.example", "a.example"}}, {"ip", 3},
                {"fx", 20, {}, true, "CONST"}},
               {1, 2}, "COUNT", {{1, summary_test::Address(10, 0, 0, 2), 4, 100, 200},
                                 {2, summary_test::Address(10, 0, 0, 1), 6, 300, 400}});
        // Inside the fixture's folder but outside "Summaries": a delete or a swap that reached one
        // level too high would take it away.
        canary = f.folder.path() / "canary";
        summary_test::WriteAll(canary.string(), "keep");
        parentCanary = f.folder.path().parent_path() / (f.folder.path().filename().string() + "-canary");
        summary_test::WriteAll(parentCanary.string(), "keep");
    }
    void TearDown() override
    {
        // Runs after each test, so tests that never mention the canaries are covered too.
        // Comparing the text also notices a file that was rewritten.
        EXPECT_EQ(summary_test::ReadAll(canary), "keep");
        EXPECT_EQ(summary_test::ReadAll(parentCanary), "keep");
        fs::remove(parentCanary);
    }
    // Takes the cells as shown text, so two grids compare equal when they show the same, whatever
    // files stand behind them.
    std::vector<std::vector<std::string>> Cells(ResultGrid& grid)
    {
        std::vector<std::vector<std::string>> rows;
        for (int64_t r = 0; r < grid.RowCount(); ++r) {
            rows.emplace_back();
            for (int32_t c = 0; c < grid.ColumnCount(); ++c)
                rows.back().push_back(grid.GetCellText(r, c));
        }
        return rows;
    }

    // The order of these members matters: guard is built from prompt, so prompt must come first,
    // and is then destroyed after it.
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    GridFixture f;
    fs::path canary, parentCanary;
};

TEST_F(SummaryFolderTest, SavedFolderReopensWithTheSameCells)
{
    // Taken before the save, so a save that disturbed the shown grid could not change the expected
    // cells along with it.
    const auto before = Cells(f.grid);
    std::string error;
    ASSERT_TRUE(SaveAsSummary(f.grid, f.folder.path().string(), "daily", "my comment", &error)) << error;
    const fs::path folder = f.folder.path() / "Summaries" / "daily";
    EXPECT_TRUE(fs::exists(folder / "1_0.bin"));
    EXPECT_TRUE(fs::exists(folder / "1_1.idx"));
    EXPECT_TRUE(fs::exists(folder / "1_1.str"));
    EXPECT_FALSE(fs::exists(folder / "1_2.idx")) << "numeric fields keep no dictionary";

    SummaryDescription d;
    ASSERT_TRUE(ReadSummaryDescription(folder / "sum.gcf", d));
    EXPECT_EQ(d.comment, "my comment");
    EXPECT_EQ(d.srcName, "/var/log/test.log");
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(d.viewIndex, 7);
    ASSERT_EQ(d.fields.size(), 4u);
    EXPECT_EQ(d.fields[3].fixedValue, "CONST");
    // Paths are stored relative to the grid's folder and with backslashes; the field's path has no
    // extension because its .idx and .str files share it.
    EXPECT_EQ(d.fields[1].path, ".\\Summaries\\daily\\1_1");
    ASSERT_EQ(d.tuples.size(), 1u);
    EXPECT_EQ(d.tuples[0].tuplePath, ".\\Summaries\\daily\\1_0.bin");
    EXPECT_EQ(d.tuples[0].fieldsIdx, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(d.tuples[0].nbLine, 2);  // 40 bytes / 16

    ResultGrid reopened(f.folder.path());
    auto source = OpenSavedSummary(f.folder.path(), "daily");
    ASSERT_NE(source, nullptr);
    reopened.AddSource(std::move(source));
    reopened.Reload();
    EXPECT_EQ(Cells(reopened), before);
    // A value of type 20 is shown as a blank, since the text belongs to the field and not to the
    // row; it comes back in fixedText.
    EXPECT_EQ(reopened.FormatValue(5, 20, -1), " ");
    EXPECT_EQ(reopened.CurrentSource()->fields[3]->fixedText, "CONST");
    EXPECT_FALSE(fs::exists(f.folder.path() / "Summaries" / ".daily.saving"));
}

// Every file of a saved summary, and the staging folder that holds them, reach the disk before
// the folder is swapped into place, and the swap itself is made durable: a power cut right
// after the save loses neither the new nor the old summary.
TEST_F(SummaryFolderTest, SavedFilesReachTheDiskBeforeTheFolderIsSwappedIn)
{
    // The first round has no folder to replace, the second replaces the one the first left; the
    // order of the syncs must hold for both.
    for (const char* round : {"new summary", "summary replaced"}) {
        SCOPED_TRACE(round);
        // Both rounds use the same paths, so without this the syncs of the first would satisfy the
        // checks of the second.
        tess_test::ClearSyncEvents();
        ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", round, nullptr));
        // fs::path compares as text, so the folder is resolved to match the recorded paths.
        // canonical needs an existing path and therefore follows the save.
        const fs::path summaries = fs::canonical(f.folder.path() / "Summaries");
        const fs::path staging = summaries / ".daily.saving";
        const auto events = tess_test::SyncEvents();
        const auto swap = std::find_if(events.begin(), events.end(), [&](const tess_test::SyncEvent& e) {
            return e.kind == tess_test::SyncEvent::Rename && fs::path(e.path) == staging &&
                   fs::path(e.to) == summaries / "daily";
        });
        ASSERT_NE(swap, events.end());
        auto syncedBefore = [&](const fs::path& path) {
            // Searches only up to the swap; a sync recorded after the rename does not count.
            return std::any_of(events.begin(), swap, [&](const tess_test::SyncEvent& e) {
                return e.kind == tess_test::SyncEvent::Sync && fs::path(e.path) == path;
            });
        };
        // The files now lie under the final name but were synced under the staging one, so each
        // file name is put behind the staging folder again.
        for (const auto& entry : fs::directory_iterator(summaries / "daily"))
            EXPECT_TRUE(syncedBefore(staging / entry.path().filename())) << entry.path().filename();
        EXPECT_TRUE(syncedBefore(staging));
        // A rename changes the entries of the parent folder, so it lasts only once "Summaries"
        // itself is synced afterwards.
        EXPECT_TRUE(std::any_of(swap, events.end(), [&](const tess_test::SyncEvent& e) {
            return e.kind == tess_test::SyncEvent::Sync && fs::path(e.path) == summaries;
        }));
    }
}

TEST_F(SummaryFolderTest, UnsafeNamesAreRefusedBeforeAnythingIsTouched)
{
    fs::create_directories(f.folder.path() / "Summaries");
    fs::create_directory(f.folder.path() / "outside");
    summary_test::WriteAll((f.folder.path() / "outside" / "file").string(), "x");
    // "link" has no separator or dots in it, yet leads out of "Summaries"; a delete that followed
    // it would remove outside/file.
    fs::create_directory_symlink(f.folder.path() / "outside", f.folder.path() / "Summaries" / "link");
    // The literal is split because a hexadecimal escape takes in all hex digits that follow:
    // "\x01b" would be the single character 0x1b. The empty name would stand for "Summaries"
    // itself.
    for (const std::string& name : std::vector<std::string>{"..", ".", "a/b", std::string("a\x01") + "b", "link", ""}) {
        EXPECT_FALSE(SummaryFolderPath(f.folder.path(), name).has_value()) << name;
        EXPECT_FALSE(SaveAsSummary(f.grid, "", name, "", nullptr)) << name;
        EXPECT_FALSE(DeleteSummaryResult(f.folder.path(), name)) << name;
        EXPECT_FALSE(SummaryFolderExists(f.folder.path(), name)) << name;
    }
    EXPECT_TRUE(fs::exists(f.folder.path() / "outside" / "file"));
    // From "Summaries", the name ".." leads to this folder, so its tmp would be gone had a delete
    // followed it.
    EXPECT_TRUE(fs::exists(f.folder.path() / "tmp"));
}

// A delete says whether a saved summary went away: a name without a folder
// (never saved, or deleted already) deletes nothing and answers false.
TEST_F(SummaryFolderTest, DeleteAnswersTrueOnlyWhenAFolderWasDeleted)
{
    ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", "", nullptr));
    summary_test::WriteAll((f.folder.path() / "Summaries" / "plain-file").string(), "not a summary");
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {
        {"daily", true},        // saved: its folder goes
        {"daily", false},       // the same name again: nothing left to delete
        {"never-saved", false},
        {"plain-file", false},  // a file of that name is no summary folder
    };
    // The cases depend on their order: the second "daily" finds nothing because the first one
    // deleted it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeleteSummaryResult(f.folder.path(), c.name), c.deleted);
        EXPECT_FALSE(SummaryFolderExists(f.folder.path(), c.name));
    }
    EXPECT_TRUE(fs::exists(f.folder.path() / "Summaries" / "plain-file"));
}

TEST_F(SummaryFolderTest, OverwriteReplacesTheFolderOnlyWhenTheNewOneIsComplete)
{
    ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", "first", nullptr));
    const fs::path folder = f.folder.path() / "Summaries" / "daily";
    // A file the save does not write: it would stay if files were copied into the old folder, and
    // goes only when the folder is replaced as a whole.
    summary_test::WriteAll((folder / "1_9.bin").string(), "old surplus");

    // A copy that fails (its source is a folder): the old summary stays as it was.
    SummaryDescription d;
    d.comment = "second";
    std::string error;
    EXPECT_FALSE(WriteSummaryFolder(f.folder.path(), "daily", d, {{f.folder.path() / "tmp", "1_0.bin"}}, false,
                                    &error));
    EXPECT_FALSE(error.empty());
    SummaryDescription read;
    ASSERT_TRUE(ReadSummaryDescription(folder / "sum.gcf", read));
    EXPECT_EQ(read.comment, "first");
    EXPECT_FALSE(fs::exists(f.folder.path() / "Summaries" / ".daily.saving"));

    // A complete save replaces the folder as a whole.
    ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", "third", nullptr));
    ASSERT_TRUE(ReadSummaryDescription(folder / "sum.gcf", read));
    EXPECT_EQ(read.comment, "third");
    EXPECT_FALSE(fs::exists(folder / "1_9.bin"));

    ASSERT_TRUE(SummaryFolderExists(f.folder.path(), "daily"));
    EXPECT_TRUE(DeleteSummaryResult(f.folder.path(), "daily"));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SummaryFolderTest, SaveAsOntoTheShownSummaryRewritesOnlyItsDescription)
{
    ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", "first", nullptr));
    ResultGrid shown(f.folder.path());
    shown.AddSource(OpenSavedSummary(f.folder.path(), "daily"));
    shown.Reload();
    // The order is changed and kept before the bytes are read below, so the comparison starts from
    // the file as the open grid has left it.
    ASSERT_TRUE(shown.Sort(3, ResultGrid::kSortSigned));
    ASSERT_TRUE(shown.KeepSortOrder());
    const std::string bin = summary_test::ReadAll(f.folder.path() / "Summaries" / "daily" / "1_0.bin");
    // Source and target are the same folder here, so the rows need no copy: 1_0.bin must keep its
    // bytes while the comment changes, and the grid goes on showing them.
    ASSERT_TRUE(SaveAsSummary(shown, "", "daily", "again", nullptr));
    SummaryDescription read;
    ASSERT_TRUE(ReadSummaryDescription(f.folder.path() / "Summaries" / "daily" / "sum.gcf", read));
    EXPECT_EQ(read.comment, "again");
    EXPECT_EQ(summary_test::ReadAll(f.folder.path() / "Summaries" / "daily" / "1_0.bin"), bin);
    EXPECT_EQ(shown.GetCellText(0, 1), "b.example");

    // Save As of a saved summary under another name copies its files.
    ASSERT_TRUE(SaveAsSummary(shown, "", "copy", "", nullptr));
    EXPECT_EQ(summary_test::ReadAll(f.folder.path() / "Summaries" / "copy" / "1_0.bin"), bin);
    EXPECT_TRUE(fs::exists(f.folder.path() / "Summaries" / "copy" / "1_1.str"));
}

// Saving the shown summary onto itself rewrites its description from what the grid read: a
// description that did not read whole is kept as "sum.gcf.damaged" first.
TEST_F(SummaryFolderTest, SaveOntoItselfKeepsADescriptionThatDidNotReadWhole)
{
    ASSERT_TRUE(SaveAsSummary(f.grid, "", "daily", "first", nullptr));
    const fs::path file = f.folder.path() / "Summaries" / "daily" / "sum.gcf";
    const std::string whole = summary_test::ReadAll(file);
    const size_t comment = whole.find("str( \"comment\"");
    ASSERT_NE(comment, std::string::npos);
    // An int entry with a quoted text as its value is put in front of the comment, so the bad line
    // has good entries on both sides of it.
    const std::string damaged = whole.substr(0, comment) + "int( \"x\", 0 ) = \"y\"\r\n\t" + whole.substr(comment);
    summary_test::WriteAll(file.string(), damaged);

    ResultGrid shown(f.folder.path());
    auto source = OpenSavedSummary(f.folder.path(), "daily");
    ASSERT_NE(source, nullptr);
    shown.AddSource(std::move(source));
    shown.Reload();
    std::string error;
    ASSERT_TRUE(SaveAsSummary(shown, "", "daily", "second", &error)) << error;
    // The copy must match byte for byte, bad line included, because the rewritten description
    // holds only what the grid could read.
    EXPECT_EQ(summary_test::ReadAll(fs::path(file.string() + ".damaged")), damaged);
    GodNode reread;
    EXPECT_TRUE(god_load_report(file.string(), reread).clean());
    reread.clear();
    SummaryDescription d;
    ASSERT_TRUE(ReadSummaryDescription(file, d));
    EXPECT_EQ(d.comment, "second");

    // A whole description is rewritten without a copy.
    fs::remove(file.string() + ".damaged");
    ASSERT_TRUE(SaveAsSummary(shown, "", "daily", "third", &error)) << error;
    // The earlier copy was removed before this save, so a file of that name could only have come
    // from it.
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
}

TEST_F(SummaryFolderTest, DescriptionsWithMissingKeysTakeDefaults)
{
    const fs::path folder = f.folder.path() / "Summaries" / "odd";
    fs::create_directories(folder);
    summary_test::WriteAll((folder / "sum.gcf").string(),
R"(smp( "__root__", 0 ) {
	vec( "field_param", 0 ) {
		smp( 0, 0 ) {
			str( "field_name", 0 ) = "n"
			int( "type", 0 ) = 1
			int( "field_ID", 0 ) = 1
		}
	}
	vec( "tuple_list", 0 ) {
		smp( 0, 0 ) {
			vec( "fields_idx", 0 ) {
				int( 0, 0 ) = 0
			}
		}
		smp( 1, 0 ) {
			vec( "fields_idx", 0 ) {
			}
		}
		smp( 2, 0 ) {
			vec( "fields_idx", 0 ) {
				int( 0, 0 ) = 5
			}
			str( "function_name", 0 ) = "MIN"
		}
	}
}
)");
    std::string bytes;
    // One record of four words: key 9, count 2 and both times 0.
    for (int32_t w : {9, 2, 0, 0})
        summary_test::PutLE32(bytes, w);
    summary_test::WriteAll((folder / "1_0.bin").string(), bytes);
    // Tuple 2 gets a file as well, so its missing descriptor is due to field 5, which does not
    // exist, and not to an absent file.
    summary_test::WriteAll((folder / "1_2.bin").string(), bytes);
    SummaryDescription d;
    ASSERT_TRUE(ReadSummaryDescription(folder / "sum.gcf", d)) << summary_test::ReadAll(folder / "sum.gcf");
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_FALSE(d.isMapped);
    auto source = OpenSavedSummary(f.folder.path(), "odd");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->tuples.size(), 3u);
    EXPECT_EQ(source->tuples[0]->functionName, "COUNT");
    EXPECT_GE(source->tuples[0]->fd, 0);
    // A tuple that cannot be opened stays in the list with a negative fd, so the tuples after it
    // keep their numbers.
    EXPECT_LT(source->tuples[1]->fd, 0);
    EXPECT_LT(source->tuples[2]->fd, 0) << "a key outside field_param leaves the tuple without file";
    ResultGrid grid(f.folder.path());
    grid.AddSource(std::move(source));
    grid.Reload();
    EXPECT_EQ(grid.GetCellText(0, 1), "9");
    grid.SetCurrentTuple(2);
    // The newly chosen tuple is read by this Reload; having no file, it shows no rows instead of
    // failing.
    grid.Reload();
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(OpenSavedSummary(f.folder.path(), "missing"), nullptr);
}

TEST_F(SummaryFolderTest, MappedSummaryReadsOnlyItsMappedFiles)
{
    const fs::path folder = f.folder.path() / "Summaries" / "m";
    fs::create_directories(folder);
    SummaryDescription d;
    // Both sets of files are written, the mapped ones with "_x" in their names. Their texts and
    // counts differ, so reading a dictionary or the rows from the wrong set would show in the
    // cells.
    d.isMapped = true;
    d.fields.push_back({"host", 0, "", 1, " "});
    d.tuples.push_back({"", 0, {0}, "COUNT", {}});
    ASSERT_TRUE(WriteSummaryDescription(folder / "sum.gcf", d));
    summary_test::TestDictionary mappedTexts, plainTexts;
    // This is the first text of its dictionary, as "plain" is of the other, so the key word 1 in
    // both records means "mapped" with one set and "plain" with the other.
    mappedTexts.Id("mapped");
    plainTexts.Id("plain");
    mappedTexts.Write((folder / "1_1_x").string());
    plainTexts.Write((folder / "1_1").string());
    std::string mapped, plain;
    for (int32_t w : {1, 3, 0, 0})
        summary_test::PutLE32(mapped, w);
    for (int32_t w : {1, 8, 0, 0})
        summary_test::PutLE32(plain, w);
    summary_test::WriteAll((folder / "1_0_x.bin").string(), mapped);
    summary_test::WriteAll((folder / "1_0.bin").string(), plain);
    ResultGrid grid(f.folder.path());
    grid.AddSource(OpenSavedSummary(f.folder.path(), "m"));
    grid.Reload();
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.GetCellText(0, 1), "mapped");
    EXPECT_EQ(grid.GetCellText(0, 2), "3");
}

}  // namespace

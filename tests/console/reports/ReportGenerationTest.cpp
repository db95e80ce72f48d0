/*
 * Drives whole report generations and checks what they leave behind: the pages, the pictures,
 * report.ini, the PDF, the messages and the outcome. A test fills the definition held by the
 * Generation fixture, runs it through Start, IsFinished and Finish of ReportGenerator (or through
 * RunJob for a job step), then reads the pages back as text. Report pages count from 1, and
 * index_0.html is the list of contents. Tests that need to hold a generation at a known point,
 * make it fail or look at its drawings install a PDF converter or an image factory; these hooks
 * outlive the test, so nullptr is put back afterwards.
 */
#include "ReportTestSupport.h"
#include "console/charts/RecordingCanvas.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"
#include "console/results/CaptureMarks.h"
#include "console/results/SummaryFunction.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <array>
#include <map>
#include <regex>
#include <set>

using namespace report_test;

namespace {

// Holds one definition and the temporary directory that receives both its summary files and its
// Reports folder. The directory goes away with the object, so pages must be read while it lives.
struct Generation {
    std::filesystem::path dir = MakeTempDir();
    GodNode def;
    explicit Generation(const std::string& name = "R") { def["name"].set_str(name); }
    ~Generation() { std::filesystem::remove_all(dir); }
    // The report's name is its folder name. The child is used without a check, which holds because
    // the constructor sets the name.
    std::filesystem::path Folder() const { return dir / "Reports" / def.find_child("name")->str_value(); }
    std::string Page(int n) const { return ReadAll(Folder() / ("index_" + std::to_string(n) + ".html")); }

    // Runs the definition to its end and gives the outcome. A refused Start is recorded as a test
    // failure and returns Removed without touching *messages. The generator is local, so calling
    // Run again on one fixture generates over the earlier result with a fresh generator.
    ReportGenerator::Outcome Run(std::vector<std::string>* messages = nullptr)
    {
        ReportGenerator gen;
        std::string message;
        ReportGenerator::Options o;
        o.resultPath = dir;
        // The brackets let the tests see that the login is escaped too.
        o.login = "op<er>";
        const bool started = gen.Start(def, o, message);
        EXPECT_TRUE(started) << message;
        if (!started)
            return ReportGenerator::Outcome::Removed;
        // The work goes on in another thread. End::Finished is passed only after IsFinished says
        // so, whereas the stop and cancel test calls Finish in the middle of the work.
        while (!gen.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> m;
        auto outcome = gen.Finish(ReportGenerator::End::Finished, m);
        // Assigned, not appended: a caller that reuses one vector sees the messages of the last
        // run alone.
        if (messages)
            *messages = m;
        return outcome;
    }
};

// Counts occurrences, overlapping ones included, because the search resumes one byte after the
// last hit: "aa" is found twice in "aaa".
size_t Count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

} // namespace

TEST(ReportGeneration, OneNotePageHasNoNavigation)
{
    Generation g;
    // The text exercises three conversions at once: the space becomes &nbsp;, the CR LF pair one
    // <br>, and the brackets entities.
    AddNote(g.def, "a b\r\n<c>");
    g.Run();
    const std::string index = g.Page(0);
    EXPECT_EQ(Count(index, "<li><a href=\"index_1.html\" target=\"_top\">Page 1</a></li>"), 1u);
    EXPECT_NE(index.find("Generated on"), std::string::npos);   // closed with the foot
    const std::string page = g.Page(1);
    EXPECT_NE(page.find("<span class=\"notecontent\">a&nbsp;b<br>&lt;c&gt;</span>"), std::string::npos);
    // With a single page there is nowhere to go, so the page number, the Home link and the next
    // link are all left out.
    EXPECT_EQ(page.find("Page #"), std::string::npos);
    EXPECT_EQ(page.find("Home"), std::string::npos);
    EXPECT_EQ(page.find("Next page"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(g.Folder() / "tessaron.gif"));
    EXPECT_NE(ReadAll(g.Folder() / "report.ini").find("Content=1 Note"), std::string::npos);
    // The report list reads the generation time as "yyyy/MM/dd" and the time (tests run in C.UTF-8).
    const std::regex stamp("last_gen=\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\r?\n");
    EXPECT_TRUE(std::regex_search(ReadAll(g.Folder() / "report.ini"), stamp)) << ReadAll(g.Folder() / "report.ini");
    // The foot's date and time in the user's formats, day first.
    EXPECT_TRUE(std::regex_search(index, std::regex("Generated on \\d{2}/\\d{2}/\\d{4} at \\d{2}:\\d{2}:\\d{2}")))
        << index.substr(index.find("Generated"), 120);
}

TEST(ReportGeneration, ThreePagesNavigateAndALogoStartsTheLaterPages)
{
    Generation g;
    const auto pic = g.dir / "logo.PNG";
    // The eight signature bytes are enough for the file to be taken as a picture; what follows
    // need not decode. The length is given so that exactly those bytes are written.
    std::ofstream(pic, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "rest";
    AddNote(g.def, "one");
    // A logo makes no page of its own. It is the second item, hence img002, and it applies from
    // the next page on: four items give three pages, and page 1 does not show it.
    GodNode& logo = AddItem(g.def, "Logo");
    logo["source"].set_str(pic.string());
    logo["align"].set_str("center");
    AddNote(g.def, "two");
    AddNote(g.def, "three");
    g.Run();
    const std::string p1 = g.Page(1), p2 = g.Page(2), p3 = g.Page(3);
    EXPECT_NE(p1.find("Previous page"), std::string::npos);
    EXPECT_NE(p1.find("href=\"index_0.html\" target=\"_top\">Previous"), std::string::npos);
    EXPECT_NE(p1.find("Next page"), std::string::npos);
    EXPECT_EQ(p3.find("Next page"), std::string::npos);
    EXPECT_EQ(p1.find("img002"), std::string::npos);
    // Offset 0 means that the logo comes before the html tag, at the very start of the page.
    EXPECT_EQ(p2.find("<p align=\"center\"><img src=\"img002.PNG\" border=0><p>\n<html>"), 0u);
    EXPECT_TRUE(std::filesystem::exists(g.Folder() / "img002.PNG"));
    EXPECT_EQ(Count(g.Page(0), "<li>"), 3u);
}

TEST(ReportGeneration, HostileTextIsEscapedEverywhere)
{
    // Each hostile text below aims at a different place of the output: the report name at titles,
    // the font name at the style block, the comment at report.ini, the note and its title at the
    // body.
    Generation g("A&B'><script>x");
    g.def["Appearance Settings"]["Fonts"].make_vec();
    // Unescaped, this would close the CSS string and rule, then the style block, and open a
    // script.
    g.def["Appearance Settings"]["Fonts"].push_back()["Name"].set_str("x'}</style><script>y</script>");
    // Line ends kept as they are would start a section of their own in report.ini.
    g.def["comment"].set_str("line1\r\n[Evil]\r\nkey=1");
    GodNode& note = AddNote(g.def, "</style>\");alert(1);//");
    note["name"].set_str("<img src=x onerror=alert(1)>");
    std::vector<std::string> messages;
    // The name holds no separator, so it is a valid folder name.
    g.Run(&messages);
    const std::string page = g.Page(1);
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(g.Folder() / "index_1.html"));
    EXPECT_EQ(page.find("<script>y"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("</style>\""), std::string::npos);
    EXPECT_NE(page.find("Report A&amp;B&#39;&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("by op&lt;er&gt;"), std::string::npos);
    const std::string ini = ReadAll(g.Folder() / "report.ini");
    // The search includes the line break, because the word itself may stay in the file as long as
    // it does not start a line.
    EXPECT_EQ(ini.find("\n[Evil]"), std::string::npos);
}

// Values holding ESC and BEL (a colour sequence and a bell in request paths), a note and an
// item title holding them too: no page holds a raw control byte (but line ends and tabs); the
// values are kept cut at the byte (marked, with a digest), the note and the title show it as the
// collector writes it, "#033" and "#007", in the text and in the map areas.
TEST(ReportGeneration, ControlBytesAreWrittenVisiblyOnEveryPage)
{
    Generation g;
    const std::vector<std::pair<std::string, uint32_t>> rows = {
        {"/p\x1b[31mred", 40}, {"/be\x07ll", 25}, {"/plain", 9}};
    for (const char* kind : {"Table", "Diagram - Pie", "Diagram - 2D Vertical Bar"}) {
        GodNode& item = AddItem(g.def, kind);
        // The item has already been added when the size is read, so the files are named s1, s2 and
        // s3 and the three summaries do not overwrite one another.
        WriteTextSummary(g.dir, std::string("s") + std::to_string(g.def["report_item"].size()), rows,
                         item["summary"], "path");
        item["sel_type"].set_str("All");
        item["name"].set_str(std::string("Paths \x1b[1m") + kind);
        item["source"].set_str("COUNT(path) from nginx");
        item["var"].set_str("COUNT(path)");
        PieAdvancedSettings pie;
        pie.colors = {0xFF0000, 0x0000FF};
        pie.labelValue = true;
        pie.Write(item);
    }
    AddNote(g.def, "ring\x07 the bell");
    std::vector<std::string> messages;
    ASSERT_EQ(g.Run(&messages), ReportGenerator::Outcome::Shown);
    EXPECT_TRUE(messages.empty());
    // Page 0 is the list of contents, pages 1 to 3 hold the table and the two diagrams, and page 4
    // the note.
    for (int n = 0; n <= 4; ++n) {
        const std::string page = g.Page(n);
        ASSERT_FALSE(page.empty()) << n;
        for (char c : page) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || c == '\r' || c == '\n' || c == '\t') << "page " << n << ": byte " << int(b);
            // One failure per page is enough; without the break a bad page would report every such
            // byte.
            if (!(b >= 0x20 || c == '\r' || c == '\n' || c == '\t'))
                break;
        }
    }
    // A value with a control byte is kept cut there, marked, with its digest.
    EXPECT_NE(g.Page(1).find("/p\xE2\x80\xA6["), std::string::npos) << g.Page(1);
    // The three bytes E2 80 A6 are the UTF-8 ellipsis that marks the cut, and the bracket after it
    // opens the digest.
    EXPECT_NE(g.Page(1).find("/be\xE2\x80\xA6["), std::string::npos);
    EXPECT_NE(g.Page(4).find("ring#007"), std::string::npos);
    // ESC is 27, which is 033 in octal. The [1m after it is ordinary text and stays.
    EXPECT_NE(g.Page(2).find("Paths&nbsp;#033[1mDiagram"), std::string::npos);
}

TEST(ReportGeneration, OnlyLogosIsNothingToDoAndRemovesTheFolder)
{
    Generation g;
    // The picture does not exist either, yet the only message is that there is nothing to do: a
    // logo alone never gives a page to put it on.
    AddItem(g.def, "Logo")["source"].set_str("/nonexistent.gif");
    std::vector<std::string> messages;
    EXPECT_EQ(g.Run(&messages), ReportGenerator::Outcome::Removed);
    EXPECT_EQ(messages, std::vector<std::string>{"Nothing to do in this report !"});
    EXPECT_FALSE(std::filesystem::exists(g.Folder()));
    // The path key is written to the definition for a result that exists, so it must be absent
    // here.
    EXPECT_FALSE(g.def.has_key("path"));
}

TEST(ReportGeneration, PicturesMustBeSmallRegularImages)
{
    const auto dir = MakeTempDir();
    const auto fifo = dir / "fifo.gif";
    // A plain open for reading would wait until somebody writes to the pipe, and the test would
    // hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CopyReportPicture(fifo, dir / "a"));
    // This device never reaches an end of file, so a copy without a limit would not return.
    EXPECT_FALSE(CopyReportPicture("/dev/zero", dir / "b"));
    // The contents decide and not the extension: this .gif is refused, while the next one passes
    // on its first bytes although the rest is no picture.
    std::ofstream(dir / "text.gif") << "not an image at all";
    EXPECT_FALSE(CopyReportPicture(dir / "text.gif", dir / "c"));
    std::ofstream(dir / "ok.gif") << "GIF89a....";
    EXPECT_TRUE(CopyReportPicture(dir / "ok.gif", dir / "d"));
    std::filesystem::remove_all(dir);
}

// A picture item whose file has become a named pipe, or is gone: the generation says so with the
// path and why, and the page says the report is incomplete where the picture goes.
TEST(ReportGeneration, APictureThatCannotBeReadIsSaidAndMarksTheReportIncomplete)
{
    Generation g;
    const auto fifo = g.dir / "img.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto gone = g.dir / "gone.png";
    // The pipe comes first, so it belongs to page 1 and to the first message, the missing file to
    // page 2 and the second.
    for (const auto& path : {fifo, gone}) {
        GodNode& item = AddItem(g.def, "Picture");
        item["source"].set_str(path.string());
        item["align"].set_str("left");
    }
    std::vector<std::string> messages;
    // Unlike a summary that cannot be loaded, an unreadable picture does not fail the generation:
    // the report is shown with its gaps marked.
    ASSERT_EQ(g.Run(&messages), ReportGenerator::Outcome::Shown);
    const std::string fifoWhy = "The picture " + fifo.string() + " cannot be read (a named pipe, not a regular file)";
    const std::string goneWhy = "The picture " + gone.string() + " cannot be read (No such file or directory)";
    EXPECT_EQ(messages, (std::vector<std::string>{fifoWhy + ": the report is incomplete.",
                                                  goneWhy + ": the report is incomplete."}));
    // The message holds a path, so the page carries it in escaped form while the messages above
    // have it plain.
    EXPECT_NE(g.Page(1).find("[" + EscapeHtml(fifoWhy) + ": this report is incomplete]"), std::string::npos)
        << g.Page(1);
    EXPECT_NE(g.Page(2).find("[" + EscapeHtml(goneWhy) + ": this report is incomplete]"), std::string::npos)
        << g.Page(2);
    // No image tag may remain, since no file was copied for it to show.
    EXPECT_EQ(g.Page(1).find("<img src=\"img"), std::string::npos);
}

// A table page's words count the rows it lists, and say how many it leaves
// out for their result 0: All over results 0 and 4 lists one row and says
// "1 value", never "2 values" over one row.
TEST(ReportGeneration, TablePageCountsTheRowsItListsEscaped)
{
    // One table page: its summary rows, the selection with its count (which matters for Top only),
    // the words expected above the table, and the values expected in it by descending result.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> rows;
        const char* selection;
        int32_t count;
        std::string words;
        std::vector<std::string> listed;   // in order
    } cases[] = {
        {"all over 0 and 4", {{"none", 0}, {"four", 4}}, "All", 0, "Select : All (1 value; 1 with result 0 not listed)",
         {"four"}},
        {"top beyond the rows", {{"a<b", 7}, {"zero", 0}, {"c", 3}}, "Top", 5,
         "Select : Top (2 values; 1 with result 0 not listed)", {"a&lt;b", "c"}},
        {"top of the rows", {{"a<b", 7}, {"c", 3}, {"d", 1}}, "Top", 2, "Select : Top (2 values)", {"a&lt;b", "c"}},
        {"all without zero", {{"x", 2}, {"y", 9}}, "All", 0, "Select : All (2 values)", {"y", "x"}},
    };
    // In the case "top beyond the rows", Top 5 over results 7, 0 and 3 lists two rows, so the
    // words say 2 values and 1 left out. In "top of the rows", Top 2 drops the result 1 because of
    // the limit and not for being 0, so nothing is said of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Generation g;
        GodNode& t = AddItem(g.def, "Table");
        WriteTextSummary(g.dir, "sum", c.rows, t["summary"]);
        t["sel_type"].set_str(c.selection);
        t["sel_count"].set_int(c.count);
        t["sum"].set_str("Logins");
        t["var"].set_str("COUNT(user)");
        g.Run();
        const std::string page = g.Page(1);
        EXPECT_NE(page.find(c.words), std::string::npos) << page;
        std::vector<std::string> listed;
        // Each listed row starts with a tr tag followed by a tab. The first content cell after it
        // holds the value, so its text is cut out between the opening span and the closing one.
        for (size_t at = page.find("<tr>\t"); at != std::string::npos; at = page.find("<tr>\t", at + 1)) {
            const std::string open = "<span class=\"tablecontent\">&nbsp;";
            const size_t from = page.find(open, at);
            const size_t to = page.find("</span>", from);
            // If the opening span is missing, from is npos and this search fails as well, so the
            // one check covers both.
            ASSERT_NE(to, std::string::npos);
            listed.push_back(page.substr(from + open.size(), to - from - open.size()));
        }
        EXPECT_EQ(listed, c.listed);
        // The value named zero has result 0 and must not be listed; the words above the table
        // write the digit, so they do not match.
        EXPECT_EQ(page.find("zero"), std::string::npos);
        // The column header takes the function's name alone from "COUNT(user)".
        EXPECT_NE(page.find("<span class=\"tableheader\">COUNT</span>"), std::string::npos);
    }
}

TEST(ReportGeneration, VerticalBarsPageByThirtyWithEscapedMapAreas)
{
    Generation g;
    GodNode& d = AddItem(g.def, "Diagram - 2D Vertical Bar");
    std::vector<std::pair<std::string, uint32_t>> rows;
    // Two hostile values and 29 plain ones make 31 rows, one more than a page of bars holds. The
    // hostile ones have the highest results, so they come first and land on page 1.
    rows.push_back({"\");alert(1);//", 100});
    rows.push_back({"'><script>alert(2)</script>", 99});
    for (int i = 0; i < 29; ++i)
        rows.push_back({"u" + std::to_string(i), 50});
    WriteTextSummary(g.dir, "sum", rows, d["summary"]);
    d["sel_type"].set_str("Top");
    d["sel_count"].set_int(50);
    d["source"].set_str("COUNT(user) from Logins");
    d["color"].set_int(0xFF0000);
    AddNote(g.def, "after");
    g.Run();
    const std::string p1 = g.Page(1), p2 = g.Page(2);
    // Map names join the item number and the number of the picture within the item: item 1 has
    // maps 1_0 and 1_1, one on each page.
    EXPECT_NE(p1.find("usemap='#map1_0'"), std::string::npos);
    EXPECT_NE(p2.find("usemap='#map1_1'"), std::string::npos);
    EXPECT_NE(p1.find("Page # 1"), std::string::npos);
    // The text is wrapped twice: the script's own quotes become &quot; for the HTML attribute, and
    // the quote inside the value becomes \x22 for the script string.
    EXPECT_NE(p1.find("window.alert(&quot;COUNT for \\x22);alert(1);//"), std::string::npos);
    EXPECT_EQ(p1.find("<script>alert(2)"), std::string::npos);
    // Each bar has two map areas, so 30 bars give 60 on the first page and the single bar left
    // gives 2 on the second.
    EXPECT_EQ(Count(p1, "<area "), 60u);
    EXPECT_EQ(Count(p2, "<area "), 2u);
    // The bars used up two pages, so the note, although item 2, is page 3.
    EXPECT_NE(g.Page(3).find("after"), std::string::npos);
}

TEST(ReportGeneration, SecondStartIsRefusedWhileOneRuns)
{
    Generation a, b;
    AddNote(a.def, "x");
    AddNote(b.def, "y");
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // The converter blocks until release is set, which keeps the first generation running for as
    // long as the test needs.
    InstallReportPdfConverter([&](const std::filesystem::path&, const std::filesystem::path& pdf, const std::string&,
                                  std::string&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        std::ofstream(pdf) << "%PDF";
        return true;
    });
    // Only the first report asks for a PDF, so the second one never enters the converter.
    a.def["PDF"].set_int(1);
    ReportGenerator first, second;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = a.dir;
    ASSERT_TRUE(first.Start(a.def, o, message));
    o.resultPath = b.dir;
    // The refusal concerns the whole process and not one object: this is another generator with
    // another report and another folder.
    EXPECT_FALSE(second.Start(b.def, o, message));
    EXPECT_EQ(message, kReportBusyMessage);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    while (!first.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    // Finish ends the first generation's turn; only after it may another one start.
    first.Finish(ReportGenerator::End::Finished, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(std::filesystem::exists(a.Folder() / "R.pdf"));
    // The joined page made for the converter is a working file and must be gone once the PDF
    // exists.
    EXPECT_FALSE(std::filesystem::exists(a.Folder() / "tmp_html_concat.html"));
    // The refused generator can be used again without being made anew.
    EXPECT_TRUE(second.Start(b.def, o, message));
    while (!second.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    second.Finish(ReportGenerator::End::Finished, messages);
    // The converter refers to the local mutex, condition and flag, so it must be taken out before
    // they go out of scope.
    InstallReportPdfConverter(nullptr);
}

TEST(ReportGeneration, StopRewritesThePageInProgressAndCancelRemovesTheFolder)
{
    for (const auto end : {ReportGenerator::End::Stop, ReportGenerator::End::Cancel}) {
        Generation g;
        // Five items, but the work will be held in the third, so two finished pages lie before the
        // stop and two items remain unreached.
        for (int i = 0; i < 5; ++i) {
            GodNode& d = AddItem(g.def, "Diagram - 2D Horizontal Bar");
            WriteNumberSummary(g.dir, "s" + std::to_string(i), {{1, 5}, {2, 3}}, d["summary"]);
            d["sel_type"].set_str("All");
        }
        std::mutex m;
        std::condition_variable cv;
        int made = 0;
        bool release = false;
        InstallReportImageFactory([&](int, int, COLORREF) -> std::unique_ptr<ReportImage> {
            std::unique_lock lock(m);
            // The third picture wakes the test and then waits. Each diagram here has one picture,
            // so page 3 is certainly in progress at that moment.
            if (++made == 3) {
                cv.notify_all();
                cv.wait(lock, [&] { return release; });
            }
            return nullptr;   // a recording image
        });
        ReportGenerator gen;
        std::string message;
        ReportGenerator::Options o;
        o.resultPath = g.dir;
        ASSERT_TRUE(gen.Start(g.def, o, message));
        {
            std::unique_lock lock(m);
            // Ending before the third picture would give another page count; waiting here makes
            // the result the same on each run.
            cv.wait(lock, [&] { return made >= 3; });
        }
        // Finish has to wait for the generating thread, which is itself waiting for release.
        // Calling it directly would never return, so it runs in a thread of its own.
        auto done = std::async(std::launch::async, [&] {
            std::vector<std::string> messages;
            return gen.Finish(end, messages);
        });
        // Gives Finish time to pass on its request before the picture is let go; otherwise the
        // generation could move on to further pages.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        const auto outcome = done.get();
        // Put back only after Finish has returned, when no generating thread can still call the
        // factory and its local state.
        InstallReportImageFactory(nullptr);
        if (end == ReportGenerator::End::Cancel) {
            EXPECT_EQ(outcome, ReportGenerator::Outcome::Removed);
            EXPECT_FALSE(std::filesystem::exists(g.Folder()));
            continue;
        }
        EXPECT_EQ(outcome, ReportGenerator::Outcome::Shown);
        // The third page is kept but rewritten as a closing page: it has its number and the link
        // back, and neither the map of the unfinished diagram nor a link to a page that will not
        // come.
        const std::string closing = g.Page(3);
        EXPECT_NE(closing.find("Page # 3"), std::string::npos);
        EXPECT_NE(closing.find("index_2.html\" target=\"_top\">Previous page"), std::string::npos);
        EXPECT_EQ(closing.find("Next page"), std::string::npos);
        EXPECT_EQ(closing.find("usemap"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(g.Folder() / "index_4.html"));
        EXPECT_NE(g.Page(0).find("Generated on"), std::string::npos);
        // The contents list the same three pages, the closing one included, and carry the foot as
        // after a normal end.
        EXPECT_EQ(Count(g.Page(0), "<li>"), 3u);
    }
}

// A job step generates as the Generate command does: a summary that cannot be loaded fails the
// generation with the command's message, whatever items follow, and leaves no report behind.
TEST(ReportGeneration, JobModeFailsAsTheGenerateCommandOnAFailedSummary)
{
    Generation g;
    GodNode& t = AddItem(g.def, "Table");
    // No such file is ever written, so loading the summary fails at the first item.
    t["summary"]["path"].set_str((g.dir / "missing.bin").string());
    t["summary"]["content"][0]["type"].set_int(1);
    AddNote(g.def, "never written");
    // The interactive run comes first, to obtain the message against which the job's text is
    // compared.
    std::vector<std::string> interactive;
    ASSERT_EQ(g.Run(&interactive), ReportGenerator::Outcome::Failed);
    ASSERT_FALSE(interactive.empty());

    ReportJobStatus status;
    ReportGenerator::Options o;
    o.resultPath = g.dir;
    o.job = &status;
    std::atomic<int32_t> next{0};
    // RunJob does the whole generation before it returns, so there is neither polling nor a call
    // of Finish here.
    EXPECT_EQ(ReportGenerator::RunJob(g.def, o, &next), ReportGenerator::Outcome::Failed);
    // State 2 says that the step has ended and not that it went well; a successful step ends with
    // 2 too. The outcome and the text tell the difference.
    EXPECT_EQ(status.state.load(), 2);
    EXPECT_NE(status.Text().find(": Cannot load summary: \"" + (g.dir / "missing.bin").string() +
                                 "\" cannot be opened: No such file or directory"),
              std::string::npos)
        << status.Text();
    EXPECT_EQ(status.Text(), interactive[0]);
    EXPECT_FALSE(std::filesystem::exists(g.Folder()));
}

namespace {

// Every file of a folder with its bytes, by name.
std::map<std::string, std::string> Contents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    // The error code keeps a missing folder from throwing: the map is then empty and the
    // comparison fails with a readable message.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        files[e.path().filename().string()] = ReadAll(e.path());
    return files;
}

// Names under Reports: the generator's own folders must not stay behind.
std::vector<std::string> ReportFolders(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    // Without an error code this throws when Reports itself is missing, so it is meant for use
    // after a generation has run.
    for (const auto& e : std::filesystem::directory_iterator(dir / "Reports"))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, and the callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A report with a table, a bar diagram and its PDF is generated; then its summary file is cut
// (or the PDF copy fails), and the generation over it fails: the last good result stays byte
// for byte, nothing of the new one is left, and the messages say which file and why.
TEST(ReportGeneration, AFailedGenerationLeavesTheLastGoodResultWhole)
{
    enum class Fault { CutSummary, Pdf };
    for (const Fault fault : {Fault::CutSummary, Fault::Pdf}) {
        Generation g("paths report");
        GodNode& table = AddItem(g.def, "Table");
        WriteNumberSummary(g.dir, "paths", {{1, 5}, {2, 3}, {3, 9}}, table["summary"]);
        table["sel_type"].set_str("All");
        table["sum"].set_str("paths");
        GodNode& bars = AddItem(g.def, "Diagram - 2D Vertical Bar");
        // The diagram gets the table's summary node, so both items read the same file and cutting
        // that one file affects both.
        bars["summary"].assign(table["summary"]);
        bars["sel_type"].set_str("All");
        bars["sum"].set_str("paths");
        g.def["PDF"].set_int(1);
        bool pdfWorks = true;
        // The flag is captured by reference, so the same converter can be made to fail and to work
        // again without installing another.
        InstallReportPdfConverter([&](const std::filesystem::path&, const std::filesystem::path& pdf,
                                      const std::string&, std::string& error) {
            if (!pdfWorks) {
                error = "no printer";
                return false;
            }
            std::ofstream(pdf) << "%PDF good";
            return true;
        });
        std::vector<std::string> messages;
        ASSERT_EQ(g.Run(&messages), ReportGenerator::Outcome::Shown);
        EXPECT_TRUE(messages.empty());
        const auto good = Contents(g.Folder());
        // These two checks make sure that the good result really holds a PDF and a second page;
        // comparing against a poor one would prove little.
        ASSERT_TRUE(good.count("paths report.pdf"));
        ASSERT_TRUE(good.count("index_2.html"));

        const std::filesystem::path bin = g.dir / "paths_0.bin";
        if (fault == Fault::CutSummary)
            std::filesystem::resize_file(bin, 40);   // two and a half records of 16 bytes
        else
            pdfWorks = false;
        EXPECT_EQ(g.Run(&messages), ReportGenerator::Outcome::Failed);
        EXPECT_EQ(Contents(g.Folder()), good);
        // A folder used while generating would show up beside the report here, so this also checks
        // that the failed run cleaned up.
        EXPECT_EQ(ReportFolders(g.dir), std::vector<std::string>{"paths report"});
        // One message: which report, which file and why, and what is left.
        ASSERT_EQ(messages.size(), 1u);
        const std::string head = "The report \"paths report\" was not generated: ";
        // A search backwards from position 0 can only match at the start, so this tests the
        // beginning of the message.
        EXPECT_EQ(messages[0].rfind(head, 0), 0u) << messages[0];
        if (fault == Fault::CutSummary) {
            // Found exactly at the head's length, the reason follows the head directly. It gives
            // the summary's name from the item and the file's full path.
            EXPECT_EQ(messages[0].find("Cannot load summary \"paths\": \"" + bin.string() + "\" is damaged"),
                      head.size())
                << messages[0];
        } else {
            // The converter's own error text has to reach the user.
            EXPECT_NE(messages[0].find("no printer"), std::string::npos) << messages[0];
        }
        EXPECT_TRUE(messages[0].ends_with("\nIts previous result is kept as it was.")) << messages[0];
        // The first run had set the path. The failed one leaves the definition without it, even
        // though the earlier folder is still on disk.
        EXPECT_FALSE(g.def.has_key("path"));

        // Mended, the next generation takes the old one's place.
        pdfWorks = true;
        // The file is written again under the same name, so the diagram's copy of the summary node
        // points at the mended data too. Four rows instead of three let the new page be told from
        // the old one.
        WriteNumberSummary(g.dir, "paths", {{1, 5}, {2, 3}, {4, 8}, {5, 1}}, table["summary"]);
        ASSERT_EQ(g.Run(&messages), ReportGenerator::Outcome::Shown);
        EXPECT_TRUE(messages.empty());
        EXPECT_NE(g.Page(1).find("(4 values)"), std::string::npos) << g.Page(1);
        EXPECT_EQ(ReportFolders(g.dir), std::vector<std::string>{"paths report"});
        EXPECT_EQ(g.def.find_child("path")->str_value(), g.Folder().string());
        // The converter holds a reference to pdfWorks, which ends with this pass of the loop.
        InstallReportPdfConverter(nullptr);
    }
}

// Without an earlier result a failed generation leaves no folder, and says so.
TEST(ReportGeneration, AFailedFirstGenerationLeavesNoFolder)
{
    Generation g;
    GodNode& t = AddItem(g.def, "Table");
    t["summary"]["path"].set_str((g.dir / "missing.bin").string());
    t["summary"]["content"][0]["type"].set_int(1);
    AddNote(g.def, "after the table");
    std::vector<std::string> messages;
    EXPECT_EQ(g.Run(&messages), ReportGenerator::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(g.Folder()));
    // The Reports folder itself may stay, but it must be empty.
    EXPECT_TRUE(ReportFolders(g.dir).empty());
    ASSERT_EQ(messages.size(), 1u);
    // The item has no "sum" name, so the colon follows the word summary at once, where a named
    // summary would show its name in quotes.
    EXPECT_EQ(messages[0].rfind("The report \"R\" was not generated: Cannot load summary: \"", 0), 0u) << messages[0];
    // The message ends with the reason: the sentence about a kept previous result belongs only
    // where there was one.
    EXPECT_TRUE(messages[0].ends_with("missing.bin\" cannot be opened: No such file or directory")) << messages[0];
}

TEST(ReportGeneration, PdfFailureIsReported)
{
    Generation g;
    AddNote(g.def, "x");
    g.def["PDF"].set_int(1);
    // Fails at once with a text of its own, which must come back word for word at the end of the
    // message.
    InstallReportPdfConverter([](const std::filesystem::path&, const std::filesystem::path&, const std::string&,
                                 std::string& error) {
        error = "broken";
        return false;
    });
    std::vector<std::string> messages;
    g.Run(&messages);
    InstallReportPdfConverter(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The report \"R\" was not generated: The PDF copy could not be made: broken") << messages[0];
    // The working file for the converter must not stay behind after a failure either.
    EXPECT_FALSE(std::filesystem::exists(g.Folder() / "tmp_html_concat.html"));
}

TEST(ReportGeneration, MeterAndMultiSymbolImageSizesAndPages)
{
    Generation g;
    // 31 points are one more than a picture of the line diagram holds, so they split into 30 and
    // 1.
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (uint32_t i = 0; i < 31; ++i)
        rows.push_back({i, 100 + i});
    GodNode& line = AddItem(g.def, "Diagram - Multi Symbol Line");
    WriteNumberSummary(g.dir, "a", rows, line["summary"]);
    line["sel_type"].set_str("All");
    std::vector<SubdivInterval> intervals(6);
    WriteSubdivIntervals(line, "Multi Symbol Subdiv Infos", intervals);
    GodNode& meter = AddItem(g.def, "Diagram - Horizontal Multi Pointer");
    WriteNumberSummary(g.dir, "b", {{1, 5}, {2, 9}, {3, 1}}, meter["summary"]);
    meter["sel_type"].set_str("All");
    // A summary without rows is a valid one: it asks for no picture but still gets a page that
    // says so.
    GodNode& empty = AddItem(g.def, "Diagram - Semi Circle Multi Pointer");
    WriteNumberSummary(g.dir, "c", {}, empty["summary"]);
    empty["sel_type"].set_str("All");
    std::vector<std::pair<int, int>> sizes;
    // Notes the size asked for and returns nullptr, so the generator falls back on its default
    // picture and goes on as usual.
    InstallReportImageFactory([&](int w, int h, COLORREF) -> std::unique_ptr<ReportImage> {
        sizes.push_back({w, h});
        return nullptr;
    });
    g.Run();
    InstallReportImageFactory(nullptr);
    ASSERT_EQ(sizes.size(), 3u);
    // The width is 20 for each point plus 150: 30 points give 750, and the single point of the
    // second picture gives 170. The height does not depend on the points: 10 + 20 + 450 = 480.
    EXPECT_EQ(sizes[0], (std::pair<int, int>{20 * 30 + 150, 10 + 20 + 450}));
    EXPECT_EQ(sizes[1], (std::pair<int, int>{170, 10 + 20 + 450}));
    // The meter is the other way round: its width is fixed and its height grows by 20 a row, so
    // three rows give 60 + 150 = 210.
    EXPECT_EQ(sizes[2], (std::pair<int, int>{800, 20 * 3 + 150}));
    EXPECT_NE(g.Page(1).find("chart1_0.png"), std::string::npos);
    EXPECT_NE(g.Page(2).find("chart1_1.png"), std::string::npos);
    EXPECT_NE(g.Page(3).find("chart2.png"), std::string::npos);
    // Two pages for the line and one for the meter put the empty item on page 4.
    EXPECT_NE(g.Page(4).find("There is no result to show"), std::string::npos);
}

TEST(ReportGeneration, EveryMeterRowTextIsInsideThePicture)
{
    // The height has to follow the number of rows, so both kinds of meter are tried with few rows
    // and with many.
    for (const int count : {3, 12, 13, 25}) {
        for (const char* kind : {"Diagram - Semi Circle Multi Pointer", "Diagram - Horizontal Multi Pointer"}) {
            SCOPED_TRACE(std::string(kind) + " with " + std::to_string(count) + " rows");
            Generation g;
            std::vector<std::pair<uint32_t, uint32_t>> rows;
            for (int i = 0; i < count; ++i)
                rows.push_back({uint32_t(i), uint32_t(10 + i)});
            GodNode& meter = AddItem(g.def, kind);
            WriteNumberSummary(g.dir, "m", rows, meter["summary"]);
            meter["sel_type"].set_str("All");
            // Each picture leaves its drawing operations in this vector, so they can be looked at
            // after the generator has let go of the picture itself.
            std::vector<Drawn> images;
            InstallReportImageFactory(
                [&](int w, int h, COLORREF) { return std::make_unique<KeptImage>(images, w, h); });
            g.Run();
            InstallReportImageFactory(nullptr);
            ASSERT_EQ(images.size(), 1u);
            const Drawn& d = images[0];
            // Serves only to measure: given the style of a recorded text, it tells how much room
            // that text takes.
            RecordingCanvas measure;
            std::vector<int> tops;
            for (const auto& op : d.ops) {
                // Row texts start with a bracket; titles and other texts are passed over.
                if (op.kind != RecordingCanvas::Kind::Text || !op.text.starts_with("("))
                    continue;
                // The height depends on the font, so the recorded style must be set before
                // measuring.
                measure.SetTextStyle(op.style);
                EXPECT_GE(op.y0, 0) << op.text;
                EXPECT_LE(op.y0 + measure.TextHeight(), d.height) << op.text;
                tops.push_back(op.y0);
            }
            // Without this count the checks above would also pass if no row text had been drawn.
            EXPECT_EQ(tops.size(), size_t(count));
            std::sort(tops.begin(), tops.end());
            EXPECT_EQ(std::adjacent_find(tops.begin(), tops.end()), tops.end());   // no two rows on one line
        }
    }
}

// Rows of long paths: each row's label is cut to the picture's width keeping its value's digest,
// and its count is drawn whole inside the picture, for both kinds of meter.
TEST(ReportGeneration, LongMeterRowsKeepTheirCountsInsideThePicture)
{
    std::vector<std::pair<std::string, uint32_t>> rows;
    // The paths have 120, 160, 200 and 240 repeated letters, all too long to be drawn whole, and
    // share their beginning and end. Their counts differ, so each row can be recognised by its
    // number.
    for (int i = 0; i < 4; ++i)
        rows.push_back({"/very/long/path/" + std::string(120 + 40 * i, char('a' + i)) + "/index.php", uint32_t(1000 + i)});
    rows.push_back({"/short", 7});
    for (const char* kind : {"Diagram - Semi Circle Multi Pointer", "Diagram - Horizontal Multi Pointer"}) {
        SCOPED_TRACE(kind);
        Generation g;
        GodNode& meter = AddItem(g.def, kind);
        WriteTextSummary(g.dir, "m", rows, meter["summary"], "path");
        meter["sel_type"].set_str("All");
        std::vector<Drawn> images;
        InstallReportImageFactory([&](int w, int h, COLORREF) { return std::make_unique<KeptImage>(images, w, h); });
        g.Run();
        InstallReportImageFactory(nullptr);
        ASSERT_EQ(images.size(), 1u);
        const Drawn& d = images[0];
        RecordingCanvas measure;
        std::set<std::string> counts, labels;
        for (const auto& op : d.ops) {
            if (op.kind != RecordingCanvas::Kind::Text || !op.text.starts_with("("))
                continue;
            measure.SetTextStyle(op.style);
            // The right edge is the start plus the measured width; a count pushed outside by a
            // long label would fail here.
            EXPECT_LE(op.x0 + measure.TextWidth(op.text), d.width) << op.text;
            // The last comma separates label and count, whatever the value holds: "( /short, 7 )"
            // splits into "( /short" and ", 7 )".
            const size_t comma = op.text.rfind(", ");
            ASSERT_NE(comma, std::string::npos) << op.text;
            counts.insert(op.text.substr(comma));
            labels.insert(op.text.substr(0, comma));
        }
        EXPECT_EQ(counts, (std::set<std::string>{", 1000 )", ", 1001 )", ", 1002 )", ", 1003 )", ", 7 )"}));
        // Equal labels would fall together in the set, so five entries mean that the digest kept
        // all cut paths apart.
        EXPECT_EQ(labels.size(), rows.size()) << "every cut label reads apart from the others";
        // A label that fits is drawn unchanged, with no mark and no digest.
        EXPECT_EQ(labels.count("( /short"), 1u);
    }
}

TEST(ReportGeneration, AJobStepWaitsForTheRunningGenerationAndEndsWhenItsJobStops)
{
    Generation a, b;
    AddNote(a.def, "x");
    AddNote(b.def, "y");
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Holds the first generation in its PDF step. It returns true without writing a file, as this
    // test does not look at the PDF.
    InstallReportPdfConverter([&](const std::filesystem::path&, const std::filesystem::path&, const std::string&,
                                  std::string&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return true;
    });
    a.def["PDF"].set_int(1);
    ReportGenerator first;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = a.dir;
    ASSERT_TRUE(first.Start(a.def, o, message));

    ReportJobStatus status;
    ReportGenerator::Options jo;
    jo.resultPath = b.dir;
    jo.job = &status;
    // RunJob would block the test while another generation runs, so it gets a thread of its own.
    auto job = std::async(std::launch::async, [&] { return ReportGenerator::RunJob(b.def, jo, nullptr); });
    EXPECT_EQ(job.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);   // waiting its turn
    status.state = 1;   // the job stops while it waits
    // The first generation is still held at this point, so the job can only have ended because of
    // its state and not because its turn came.
    EXPECT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The stopped step must not have written any page on its way out.
    EXPECT_FALSE(std::filesystem::exists(b.Folder() / "index_1.html"));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    std::vector<std::string> messages;
    // Frees the turn for the job step below, which would otherwise wait again.
    first.Finish(ReportGenerator::End::Finished, messages);
    InstallReportPdfConverter(nullptr);

    // Once free, a job step runs to its end.
    ReportJobStatus second;
    // The first status still carries the stop, so the step needs a new one to be able to run.
    jo.job = &second;
    ReportGenerator::RunJob(b.def, jo, nullptr);
    EXPECT_EQ(second.state.load(), 2);
    EXPECT_NE(b.Page(1).find("y"), std::string::npos);
}

// MIN, TOPMIN and AVERAGE of a Decimal field over 5, -3 and 7, written by the summary
// function: the table pages show -3 and the mean as numbers (neither 4294967293 nor a float's
// bits); a Hexadecimal MAX shows unsigned.
namespace {

// Adds a table item over a one-field summary of `function` whose result file `name`_0.bin
// holds what the function gives over `values` of field type `type`.
void AddFunctionTable(Generation& g, const std::string& name, const std::string& function,
                      const std::vector<TypedValue>& parameters, int32_t type, const std::vector<int32_t>& values,
                      const char* selection)
{
    SummaryFunction f;
    // An assertion here leaves only this helper, not the test, which is why the callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(f.Setup(function, type, parameters));
    // Each value gets its own time, 100, 101 and so on, next to the value itself.
    for (size_t v = 0; v < values.size(); ++v)
        f.AddValue(values[v], static_cast<int32_t>(100 + v));
    const auto path = g.dir / (name + "_0.bin");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(f.WriteResults(file));
    // Closed before the generation reads the file, so that no buffered bytes are missing.
    std::fclose(file);
    GodNode& item = AddItem(g.def, "Table");
    // The node is filled by hand because the file was written by the summary function and not by
    // one of the support helpers. The type must be the one given to Setup, since it decides how
    // the stored words are shown.
    GodNode& summary = item["summary"];
    summary.make_smp();
    summary["path"].set_str(path.string());
    summary["is_mapped"].set_int(0);
    GodNode& c = summary["content"][0];
    c["field_name"].set_str("bytes");
    c["type"].set_int(type);
    c["path"].set_str("");
    item["sel_type"].set_str(selection);
    item["sum"].set_str("Transfers");
    item["var"].set_str(function + "(bytes)");
}

} // namespace

TEST(ReportGeneration, TablePagesShowSignedResultsSigned)
{
    Generation g;
    struct Table {
        std::string function;
        std::vector<TypedValue> parameters;
        int32_t type;
        std::vector<int32_t> values;
        std::string shown;
    };
    // The lowest of 5, -3 and 7 is -3, whose bits read as unsigned give 4294967293. The mean is 9
    // / 3 = 3.00. In the last row 0x80070005 would be negative as a signed word and is 2147942405
    // as an unsigned one.
    const std::vector<Table> tables = {
        {"MIN", {}, 1, {5, -3, 7}, ">-3</span>"},
        {"TOPMIN", {TypedValue(2)}, 1, {5, -3, 7}, ">-3</span>"},
        {"AVERAGE", {}, 1, {5, -3, 7}, ">3.00</span>"},
        {"MAX", {}, 2, {0x10, static_cast<int32_t>(0x80070005u)}, ">2147942405</span>"},
    };
    for (size_t i = 0; i < tables.size(); ++i) {
        const Table& t = tables[i];
        // The index is part of the file name, so the tables cannot overwrite each other's results.
        ASSERT_NO_FATAL_FAILURE(AddFunctionTable(g, t.function + std::to_string(i), t.function, t.parameters, t.type,
                                                 t.values, "All"));
    }
    std::vector<std::string> messages;
    g.Run(&messages);
    EXPECT_TRUE(messages.empty());
    for (size_t i = 0; i < tables.size(); ++i) {
        // Each table fits on one page, so item i is found on page i + 1.
        const std::string page = g.Page(static_cast<int>(i) + 1);
        EXPECT_NE(page.find(tables[i].shown), std::string::npos) << tables[i].function << "\n" << page;
        // Checked on all pages, since the unsigned reading of -3 must not turn up in any of them.
        EXPECT_EQ(page.find("4294967293"), std::string::npos) << tables[i].function;
    }
}

// A table of MIN over values of which some lie past the word says how many the function left
// out, as the summary's grid does.
TEST(ReportGeneration, ATablePageSaysWhatItsFunctionLeftOut)
{
    Generation g;
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("MIN", 1, {}));
    // Set before the values are added, so that the two marks are counted as left out instead of
    // taking part as numbers.
    f.SetMarksKnown(true);
    // Two of the five values are marks, which leaves 5, -3 and 7 and therefore the minimum -3.
    for (const int32_t v : {5, kDecimalOutOfRange, -3, kDecimalOutOfRange, 7})
        f.AddValue(v, 100);
    const auto path = g.dir / "Low_0.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(f.WriteResults(file));
    std::fclose(file);
    value_marks::HeldList notes;
    notes.SetKnown(true);
    // The notes come from the function that wrote the results and are saved under the same path,
    // so the page can find them by the result file.
    notes.Entries() = f.ResultNotes();
    ASSERT_TRUE(notes.Save(path));
    GodNode& item = AddItem(g.def, "Table");
    GodNode& summary = item["summary"];
    summary.make_smp();
    summary["path"].set_str(path.string());
    summary["is_mapped"].set_int(0);
    GodNode& c = summary["content"][0];
    c["field_name"].set_str("bytes");
    c["type"].set_int(1);
    c["path"].set_str("");
    item["sel_type"].set_str("All");
    item["sum"].set_str("Transfers");
    item["var"].set_str("MIN(bytes)");
    std::vector<std::string> messages;
    g.Run(&messages);
    EXPECT_TRUE(messages.empty());
    const std::string page = g.Page(1);
    EXPECT_NE(page.find(">-3</span>"), std::string::npos) << page;
    EXPECT_NE(page.find("left out 2 values out of range"), std::string::npos) << page;
}

// Rows are listed by the number their result stands for: a negative TOPMAX below the positive
// ones, an AVERAGE by its value, whatever the bits of the stored word.
TEST(ReportGeneration, TableRowsOrderByTheNumberTheirResultStandsFor)
{
    Generation g;
    struct Table {
        std::string function;
        std::vector<TypedValue> parameters;
        std::vector<int32_t> values;
        const char* selection;
        std::vector<std::string> order;  // the results as the page lists them
    };
    // The three highest of 5, -3, 7 and -10 are 7, 5 and -3, the three lowest -10, -3 and 5. Both
    // are listed from high to low. Ordered by their unsigned bits, the negative results would come
    // before the positive ones.
    const std::vector<Table> tables = {
        {"TOPMAX", {TypedValue(3)}, {5, -3, 7, -10}, "All", {">7</span>", ">5</span>", ">-3</span>"}},
        {"TOPMIN", {TypedValue(3)}, {5, -3, 7, -10}, "All", {">5</span>", ">-3</span>", ">-10</span>"}},
    };
    for (size_t i = 0; i < tables.size(); ++i) {
        const Table& t = tables[i];
        ASSERT_NO_FATAL_FAILURE(AddFunctionTable(g, t.function + "order" + std::to_string(i), t.function,
                                                 t.parameters, 1, t.values, t.selection));
    }
    std::vector<std::string> messages;
    g.Run(&messages);
    EXPECT_TRUE(messages.empty());
    for (size_t i = 0; i < tables.size(); ++i) {
        const std::string page = g.Page(static_cast<int>(i) + 1);
        // Each search starts after the previous hit, so a result that stands too early on the page
        // is not found and the order itself is tested.
        size_t at = 0;
        for (const std::string& result : tables[i].order) {
            const size_t found = page.find(result, at);
            ASSERT_NE(found, std::string::npos) << tables[i].function << ": " << result << " after " << at << "\n"
                                                << page;
            at = found + result.size();
        }
    }
}

// A bar diagram of a summary keyed by event time: its labels write the date
// alone for a summary of a log that gives dates alone, the date and time for
// one that gives both (and for a summary saved before this was kept).
TEST(ReportGeneration, DiagramLabelsOfEventTimesShowWhatTheLogHolds)
{
    const std::time_t at = 1700000000;
    for (const bool dateOnly : {false, true}) {
        Generation g;
        GodNode& d = AddItem(g.def, "Diagram - 2D Vertical Bar");
        WriteNumberSummary(g.dir, "sum", {{uint32_t(at), 7}}, d["summary"]);
        // The helper writes a plain number field; the type is changed afterwards so that the same
        // word is read as an event time.
        d["summary"]["content"][0]["type"].set_int(kSummaryEventType);
        d["summary"]["content"][0]["field_name"].set_str("Event");
        // Left out in the other pass, which thereby also stands for a summary saved without this
        // key.
        if (dateOnly)
            d["summary"]["event_times"].set_int(static_cast<int32_t>(EventTimeHolds::DateOnly));
        d["sel_type"].set_str("Top");
        d["sel_count"].set_int(50);
        d["source"].set_str("COUNT(Event) from Days");
        g.Run();
        const std::string page = g.Page(1);
        // The expected text comes from the same local formatting, so the result does not depend on
        // the time zone of the machine.
        EXPECT_NE(page.find(FormatLocalDateTime(at, 1)), std::string::npos) << page;
        // One comparison serves both passes: the time must be found when dateOnly is false and be
        // absent when it is true.
        EXPECT_EQ(page.find(FormatLocalDateTime(at, 0)) != std::string::npos, !dateOnly) << page;
    }
}

namespace {

// An image whose picture cannot be written (a full disk, a folder in its place).
class UnwritableImage : public ReportImage {
public:
    // Drawing works as usual, so the failure comes at the last step, when the finished picture is
    // saved.
    ChartCanvas& Canvas() override { return m_canvas; }
    bool SavePng(const std::filesystem::path&) override { return false; }

private:
    RecordingCanvas m_canvas;
};

} // namespace

// Every chart kind that writes pictures: a picture that cannot be written fails the report with
// the picture named; no report is left whose page points at a picture that is not there.
TEST(ReportGeneration, AChartPictureThatCannotBeWrittenFailsTheReportNamingIt)
{
    // Each kind is run on its own, because the first failed picture ends a generation and would
    // hide the kinds after it.
    const char* kinds[] = {"Diagram - 2D Vertical Bar", "Diagram - 2D Horizontal Bar", "Diagram - Pie",
                           "Diagram - Semi Circle Multi Pointer", "Diagram - Horizontal Multi Pointer",
                           "Diagram - Multi Symbol Line", "Diagram - Bubble"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        Generation g;
        GodNode& item = AddItem(g.def, kind);
        // A bubble diagram needs a summary of two fields, which the number helper does not write,
        // so its records are laid down here.
        if (std::string(kind) == "Diagram - Bubble") {
            // Two numeric fields: rows of (port, size, result, first, last).
            std::string records;
            // Each record is five little-endian 32-bit words, 20 bytes in all: port 7 and size 1
            // with result 5, then port 3 and size 2 with result 6.
            for (const std::array<uint32_t, 5>& r :
                 {std::array<uint32_t, 5>{7, 1, 5, 0, 0}, std::array<uint32_t, 5>{3, 2, 6, 0, 0}})
                for (uint32_t v : r)
                    PutLe(records, v);
            std::ofstream(g.dir / "pairs.bin", std::ios::binary) << records;
            GodNode& summary = item["summary"];
            summary["path"].set_str((g.dir / "pairs.bin").string());
            summary["is_mapped"].set_int(0);
            for (int c = 0; c < 2; ++c) {
                summary["content"][c]["field_name"].set_str(c == 0 ? "port" : "size");
                summary["content"][c]["type"].set_int(1);
                summary["content"][c]["path"].set_str("");
            }
            item["x_sort"].set_str("port");
            item["source"].set_str("COUNT(port, size) from S");
            item["Buble_Global"].set_int(1);
            std::vector<SubdivInterval> in(1);
            in[0].minimum = 0;
            in[0].maximum = -1;
            WriteSubdivIntervals(item, "Bubble Subdiv Infos", in);
        } else {
            WriteNumberSummary(g.dir, "values", {{1, 5}, {2, 9}, {3, 1}}, item["summary"]);
        }
        // This kind also reads its intervals from the item, so they have to be there for it to
        // reach the drawing of a picture.
        if (std::string(kind) == "Diagram - Multi Symbol Line") {
            std::vector<SubdivInterval> intervals(2);
            WriteSubdivIntervals(item, "Multi Symbol Subdiv Infos", intervals);
        }
        item["sel_type"].set_str("All");
        // An item after the chart shows that later pages do not turn the failure into a report.
        AddNote(g.def, "after the chart");
        // A real object is returned, since nullptr would make the generator use its default
        // picture and the save would not fail.
        InstallReportImageFactory([](int, int, COLORREF) -> std::unique_ptr<ReportImage> {
            return std::make_unique<UnwritableImage>();
        });
        std::vector<std::string> messages;
        const auto outcome = g.Run(&messages);
        // Taken out before the checks, so that an assertion leaving the test early does not hand
        // this factory to the next one.
        InstallReportImageFactory(nullptr);
        EXPECT_EQ(outcome, ReportGenerator::Outcome::Failed);
        EXPECT_FALSE(std::filesystem::exists(g.Folder()));
        ASSERT_EQ(messages.size(), 1u);
        // Kinds with several pictures add a suffix, so both chart1.png and chart1_0.png match. The
        // number 1 is that of the item.
        const std::regex named("Error writing file : \\S*/chart1[_0-9a-z]*\\.png");
        EXPECT_TRUE(std::regex_search(messages[0], named)) << messages[0];
    }
}

/*
 * Follows bubble charts from a small summary file to chart positions, drawing operations and
 * finished HTML pages. The generation tests write the rows, describe the report in a GodNode, call
 * Start, wait for IsFinished, call Finish, and only then look at the results. Two of them install
 * an image factory that records drawings into a local vector; the factory holds a reference to
 * that vector, so it is taken out again before the vector goes out of scope.
 */
#include "ReportTestSupport.h"
#include "console/charts/RecordingCanvas.h"
#include "console/reports/ReportBubble.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace report_test;

namespace {

// Two-field numeric summary rows (x value, y value, result).
void WritePairs(const std::filesystem::path& dir, const std::vector<std::array<uint32_t, 3>>& rows, GodNode& summary)
{
    // A record is five numbers: the two field values, the result and two zeros. The order of the
    // first two must match the content entries below, where port is field 0 and size is field 1.
    std::string records;
    for (const auto& r : rows) {
        for (uint32_t v : {r[0], r[1], r[2], 0u, 0u})
            PutLe(records, v);
    }
    // The stream is a temporary, so the file is closed, and its bytes written out, before the
    // summary's path is used. A second call with the same folder replaces the rows.
    std::ofstream(dir / "pairs.bin", std::ios::binary) << records;
    summary["path"].set_str((dir / "pairs.bin").string());
    summary["is_mapped"].set_int(0);
    for (int c = 0; c < 2; ++c) {
        summary["content"][c]["field_name"].set_str(c == 0 ? "port" : "size");
        summary["content"][c]["type"].set_int(1);
        summary["content"][c]["path"].set_str("");
    }
}

} // namespace

TEST(ReportBubble, PositionsLabelsAndSwap)
{
    const auto dir = MakeTempDir();
    GodNode summary;
    // The X values are out of order and 7 comes twice. Distinct values are sorted and numbered
    // from 1, so 3, 7, 9 become positions 1, 2, 3; position 0 has an empty label, which makes
    // xCount 4. The results differ from row to row, so they can serve as keys for finding a point
    // again.
    WritePairs(dir, {{7, 1, 5}, {3, 2, 6}, {7, 2, 7}, {9, 1, 8}}, summary);
    SummarySelection all;
    all.letter = 'A';
    auto table = LoadReportSummary(summary, "", all);
    ASSERT_TRUE(table);
    ReportGenContext ctx("");
    BubbleData d = BuildBubbleData(ctx, *table, false);
    EXPECT_EQ(d.xCount, 4);
    EXPECT_EQ(d.yCount, 3);
    EXPECT_EQ(d.xLabels, (std::vector<std::string>{"", " 3", " 7", " 9"}));
    std::map<uint32_t, std::pair<int, int>> byValue;
    for (const auto& p : d.points)
        byValue[p.value] = {p.x, p.y};
    // Result 5 belongs to the row (7, 1): 7 is the second X value and 1 the first Y value, hence
    // (2, 1).
    EXPECT_EQ(byValue[5], (std::pair<int, int>{2, 1}));
    EXPECT_EQ(byValue[6], (std::pair<int, int>{1, 2}));
    // Swapping puts the second field on the X axis, so the labels become its two distinct values.
    d = BuildBubbleData(ctx, *table, true);
    EXPECT_EQ(d.xLabels, (std::vector<std::string>{"", " 1", " 2"}));

    BubbleData src;
    src.points = {{1, 1, 10}, {2, 1, 20}, {3, 1, 30}};
    // The value 10 is below the lower bound of 15, which leaves 20 and 30. In the next call both
    // bounds are 20 and one point remains, so the value bounds are inclusive.
    const BubbleData s = SelectBubblePoints(src, 1, 3, 15, 0xFFFFFFFFu);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].x, 1);   // position 2 made relative to 1
    EXPECT_EQ(SelectBubblePoints(src, 0, 3, 20, 20).points.size(), 1u);
    // In both cases the result is what stands before the last opening parenthesis, so a nested
    // call keeps its outer function and that function's parenthesis.
    EXPECT_EQ(ShortBubbleSource("COUNT(user)"), "COUNT");
    EXPECT_EQ(ShortBubbleSource("MAX(LENGTH(url))"), "MAX(LENGTH");
    std::filesystem::remove_all(dir);
}

TEST(ReportBubble, DetailPagesOf40ColumnsAndBlocksOf40RowsWith15PixelCells)
{

    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("B");
    GodNode& item = AddItem(def, "Diagram - Bubble");
    std::vector<std::array<uint32_t, 3>> rows;
    // Both counts just pass the limit of 40. X value 40 is alone on the second page, and the five
    // highest Y values need a second block. Rows 41 to 44 wrap round to X values 0 to 3, which
    // brings them back to the first page.
    for (uint32_t i = 0; i < 45; ++i)
        rows.push_back({i % 41, i, 5 + i});   // 41 distinct X, 45 distinct Y
    WritePairs(dir, rows, item["summary"]);
    item["sel_type"].set_str("All");
    item["x_sort"].set_str("port");
    item["source"].set_str("COUNT(port, size) from S");
    item["Buble_Global"].set_int(1);
    item["Buble_Details"].set_int(1);
    item["Use Frame"].set_int(1);
    std::vector<SubdivInterval> in(1);
    // A negative maximum leaves the interval open at the top, so this single interval takes every
    // result from 5 to 49.
    in[0].minimum = 0;
    in[0].maximum = -1;
    in[0].symbol = 6;
    in[0].fillColor = 0x00FF00;
    WriteSubdivIntervals(item, "Bubble Subdiv Infos", in);
    std::vector<Drawn> drawn;
    InstallReportImageFactory([&](int w, int h, COLORREF) -> std::unique_ptr<ReportImage> {
        return std::make_unique<KeptImage>(drawn, w, h);
    });
    ReportGenerator gen;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = dir;
    ASSERT_TRUE(gen.Start(def, o, message));
    while (!gen.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    gen.Finish(ReportGenerator::End::Finished, messages);
    InstallReportImageFactory(nullptr);
    std::map<std::string, Drawn> files;
    // Drawings are looked up by file name. Indexing the map with a missing name would add an empty
    // entry, so the presence of the expected names is tested before their sizes and operations.
    for (auto& d : drawn)
        files[d.file] = d;
    for (const char* f : {"chart1.png", "chart1_0_title.png", "chart1_0_1.png", "chart1_0_0.png", "chart1_0_legend.png",
                          "chart1_0_frame.png", "chart1_1_0.png", "chart1_1_1.png"})
        EXPECT_TRUE(files.count(f)) << f;
    // The upper block holds the five rows past 40: 5 * 15 + 15 = 90 pixels. The lower block has
    // the full 40 rows and is 765 pixels high.
    EXPECT_EQ(files["chart1_0_1.png"].height, 5 * 15 + 15);
    EXPECT_EQ(files["chart1_0_0.png"].height, 40 * 15 + 165);
    EXPECT_EQ(files["chart1.png"].height, 640);
    // Every grid line of a block chart lies on the 15-pixel cells of the plot at (180, 15).
    int vertical = 0;
    for (const auto& op : files["chart1_0_1.png"].ops)
        if (op.kind == RecordingCanvas::Kind::Line && op.colour == MakeColourRef(0xC0, 0xC0, 0xC0)) {
            if (op.x0 == op.x1) {
                EXPECT_EQ((op.x0 - 180) % 15, 0);
                ++vertical;
            } else {
                EXPECT_EQ((op.y0 - 15) % 15, 0);
            }
        }
    // Forty columns have 41 edges, the outer two included; by the same count the single column of
    // the second page has two.
    EXPECT_EQ(vertical, 41);
    // Second detail page: one column.
    int secondVertical = 0;
    for (const auto& op : files["chart1_1_0.png"].ops)
        if (op.kind == RecordingCanvas::Kind::Line && op.colour == MakeColourRef(0xC0, 0xC0, 0xC0) && op.x0 == op.x1)
            ++secondVertical;
    EXPECT_EQ(secondVertical, 2);
    // The frame image: the page's 40 X labels in the X Axis style under a plot two pixels high
    // of 15-pixel columns, and the X field's name.
    const Drawn& frame = files["chart1_0_frame.png"];
    EXPECT_EQ(frame.height, 152);
    std::vector<std::string> frameTexts;
    int frameColumns = 0;
    for (const auto& op : frame.ops) {
        if (op.kind == RecordingCanvas::Kind::Text) {
            frameTexts.push_back(op.text);
            EXPECT_TRUE(op.styled);
            EXPECT_EQ(op.style.file, "times.ttf");
        } else if (op.kind == RecordingCanvas::Kind::Line && op.colour == MakeColourRef(0xC0, 0xC0, 0xC0)
                   && op.x0 == op.x1) {
            EXPECT_EQ((op.x0 - 180) % 15, 0);
            EXPECT_EQ(op.y1 - op.y0, 2);
            ++frameColumns;
        }
    }
    EXPECT_EQ(frameColumns, 41);
    // The 40 labels are drawn in column order and the field name last, so index 39 is the label of
    // X value 39. Value 40 belongs to the next page's frame.
    ASSERT_EQ(frameTexts.size(), 41u);
    EXPECT_EQ(frameTexts.front(), " 0");
    EXPECT_EQ(frameTexts[39], " 39");
    EXPECT_EQ(frameTexts.back(), "port");
    const auto folder = dir / "Reports" / "B";
    // Y position 40 (value 39, the row of 44) lies on the seam of the two block charts: on the
    // bottom row of the upper one and the top row of the lower one, clickable in both.
    const std::string details = ReadAll(folder / "index_2_flat.html");
    // Cuts out one image map, because both blocks hold the same sentence for the shared point and
    // a search of the whole page could not tell them apart. An absent map gives an empty string,
    // so the searches below fail instead of substr throwing.
    auto mapOf = [&](const std::string& name) {
        const size_t from = details.find("<map name='" + name + "'>");
        const size_t to = details.find("</map>", from);
        return from == std::string::npos ? std::string() : details.substr(from, to - from);
    };
    const std::string upper = mapOf("map1_0_1"), lower = mapOf("map1_0_0");
    // X position 40 lies at 180 + 40 * 15 = 780. A y of 90 is the bottom edge of the 90-pixel
    // upper image and a y of 0 the top edge of the lower one, so the circle of radius 5 is centred
    // on the seam.
    EXPECT_NE(upper.find("coords='780,90,5'"), std::string::npos);
    EXPECT_NE(upper.find("happened 44 times"), std::string::npos);
    EXPECT_NE(lower.find("coords='780,0,5'"), std::string::npos);
    EXPECT_NE(lower.find("happened 44 times"), std::string::npos);
    // Each point takes one line of the map. Position 41 is left out because the row with Y value
    // 40 also has X value 40, which is on the second page.
    EXPECT_EQ(std::count(upper.begin(), upper.end(), '\n'), 5);   // Y positions 40, 42 .. 45 of this page
    EXPECT_NE(ReadAll(folder / "index_2.html").find("<frameset"), std::string::npos);
    EXPECT_NE(ReadAll(folder / "index_2_flat.html").find("usemap='#map1_0_0'"), std::string::npos);
    const std::string global = ReadAll(folder / "index_1.html");
    EXPECT_EQ(std::count(global.begin(), global.end(), '\n') > 45, true);
    EXPECT_NE(global.find("The combination { 0,  0 } happened 5 times."), std::string::npos);
    EXPECT_NE(global.find("<center> <span class=\"header\">Page # 1"), std::string::npos);
    EXPECT_NE(global.find("Next page"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(ReportBubble, ImageIntervalsDrawTheirCheckedPictureOnly)
{
    const auto dir = MakeTempDir();
    // Only the eight signature bytes are those of a PNG; the digits after them are no image data.
    // That is enough for the picture to be accepted, while fake.png shows that the extension alone
    // is not.
    std::ofstream(dir / "ok.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "0123456789";
    std::ofstream(dir / "fake.png", std::ios::binary) << "#!/bin/sh not a picture";
    // /dev/zero can be opened but never ends, so reading it to the end would never return. It has
    // to be turned down without that.
    for (const auto& [file, drawn] : {std::pair<std::string, bool>{"ok.png", true}, {"fake.png", false},
                                      {"/dev/zero", false}}) {
        GodNode def;
        def["name"].set_str("P");
        GodNode& item = AddItem(def, "Diagram - Bubble");
        WritePairs(dir, {{1, 1, 5}, {2, 2, 6}}, item["summary"]);
        item["sel_type"].set_str("All");
        item["x_sort"].set_str("port");
        item["Buble_Global"].set_int(1);
        // The bounds stay at their defaults, where a maximum of -1 means no upper end, so both
        // results fall into this interval.
        std::vector<SubdivInterval> in(1);
        in[0].isImage = true;
        in[0].imageFile = file[0] == '/' ? file : (dir / file).string();
        WriteSubdivIntervals(item, "Bubble Subdiv Infos", in);
        std::vector<Drawn> images;
        InstallReportImageFactory([&](int w, int h, COLORREF) -> std::unique_ptr<ReportImage> {
            return std::make_unique<KeptImage>(images, w, h);
        });
        ReportGenerator gen;
        std::string message;
        ReportGenerator::Options o;
        o.resultPath = dir;
        ASSERT_TRUE(gen.Start(def, o, message));
        while (!gen.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> messages;
        gen.Finish(ReportGenerator::End::Finished, messages);
        InstallReportImageFactory(nullptr);
        // Only the global chart is asked for, so one image is made even when its picture is
        // refused.
        ASSERT_EQ(images.size(), 1u);
        int pictures = 0;
        for (const auto& op : images[0].ops)
            if (op.kind == RecordingCanvas::Kind::Picture)
                ++pictures;
        EXPECT_EQ(pictures, drawn ? 3 : 0) << file;   // two points and the legend
    }
    std::filesystem::remove_all(dir);
}

// The images of a bubble chart's intervals (a named pipe, given twice, and a text file) and of a
// multi-symbol line's (a folder): the generation says each with its path and why, once per chart,
// the report is incomplete, and every page of the chart says so under it.
TEST(ReportBubble, AnIntervalImageThatCannotBeReadIsSaidOnTheChartsPages)
{
    const auto dir = MakeTempDir();
    const auto fifo = dir / "pipe.png";
    // Opening a pipe for reading normally waits for a writer. A generator that did so here would
    // never finish, and the wait below would not end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    const auto fake = dir / "fake.png";
    std::ofstream(fake, std::ios::binary) << "#!/bin/sh not a picture";
    const auto folder = dir / "folder.png";
    std::filesystem::create_directory(folder);

    GodNode def;
    def["name"].set_str("Images");
    GodNode& bubble = AddItem(def, "Diagram - Bubble");
    WritePairs(dir, {{1, 1, 5}, {2, 2, 6}}, bubble["summary"]);
    bubble["sel_type"].set_str("All");
    bubble["x_sort"].set_str("port");
    bubble["Buble_Global"].set_int(1);
    bubble["Buble_Details"].set_int(1);
    // The intervals are 0-9, 10-19 and 20-29, and both results, 5 and 6, fall into the first. The
    // text file is still reported, so a message does not depend on a point using the picture.
    std::vector<SubdivInterval> in(3);
    for (int i = 0; i < 3; ++i) {
        in[size_t(i)].minimum = i * 10;
        in[size_t(i)].maximum = i * 10 + 9;
        in[size_t(i)].isImage = true;
    }
    in[0].imageFile = fifo.string();
    in[1].imageFile = fake.string();
    in[2].imageFile = fifo.string();
    WriteSubdivIntervals(bubble, "Bubble Subdiv Infos", in);
    GodNode& line = AddItem(def, "Diagram - Multi Symbol Line");
    WriteNumberSummary(dir, "line", {{1, 5}, {2, 9}}, line["summary"]);
    line["sel_type"].set_str("All");
    std::vector<SubdivInterval> lineIn(1);
    lineIn[0].maximum = -1;
    lineIn[0].isImage = true;
    lineIn[0].imageFile = folder.string();
    WriteSubdivIntervals(line, "Multi Symbol Subdiv Infos", lineIn);

    ReportGenerator gen;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = dir;
    ASSERT_TRUE(gen.Start(def, o, message)) << message;
    while (!gen.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    // Unreadable pictures do not make the generation fail: the outcome is still Shown, and the
    // gaps are told in the messages.
    EXPECT_EQ(gen.Finish(ReportGenerator::End::Finished, messages), ReportGenerator::Outcome::Shown);

    const std::string fifoWhy = "The image " + fifo.string() + " of a chart cannot be read (a named pipe, not a regular file)";
    const std::string fakeWhy = "The image " + fake.string() + " of a chart cannot be read (not a PNG, GIF, JPEG or BMP picture)";
    const std::string folderWhy = "The image " + folder.string() + " of a chart cannot be read (a folder, not a regular file)";
    // Messages follow the order of the items and, within a chart, of its intervals. The pipe
    // stands in two intervals and the chart has two pages, yet it is named once.
    EXPECT_EQ(messages, (std::vector<std::string>{fifoWhy + ": the report is incomplete.",
                                                  fakeWhy + ": the report is incomplete.",
                                                  folderWhy + ": the report is incomplete."}));
    const auto page = [&](int n) { return ReadAll(dir / "Reports" / "Images" / ("index_" + std::to_string(n) + ".html")); };
    // Pages 1 and 2 are the global and detail pages of the bubble chart. Both still show their
    // chart and carry both notes, with the text escaped for HTML, but not the folder's, which
    // belongs to the other chart.
    for (int n : {1, 2}) {
        SCOPED_TRACE("bubble page " + std::to_string(n));
        const std::string p = page(n);
        EXPECT_NE(p.find("<img src='chart"), std::string::npos) << p;
        EXPECT_NE(p.find("[" + EscapeHtml(fifoWhy) + ": this report is incomplete]"), std::string::npos) << p;
        EXPECT_NE(p.find("[" + EscapeHtml(fakeWhy) + ": this report is incomplete]"), std::string::npos) << p;
        EXPECT_EQ(p.find(folder.string()), std::string::npos);
    }
    const std::string p3 = page(3);
    // The line chart is the second item, so its image is numbered 2 and its page comes third. It
    // carries the folder's note and nothing about the pipe.
    EXPECT_NE(p3.find("<img src='chart2_0.png'"), std::string::npos) << p3;
    EXPECT_NE(p3.find("[" + EscapeHtml(folderWhy) + ": this report is incomplete]"), std::string::npos) << p3;
    EXPECT_EQ(p3.find(fifo.string()), std::string::npos);
    std::filesystem::remove_all(dir);
}

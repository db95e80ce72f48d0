// The Qt side of report generation: PNG chart images whose map areas lie on
// their bars, and the PDF copy (title, text, two conversions at once).
#include "console/reports/ReportTestSupport.h"
#include "console/reports/PdfPageCheck.h"
#include "console/frame/ModuleServices.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ui/CReportGenerationDlg.h"
#include "console/reports/ui/ReportRenderers.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <regex>
#include <sstream>

using namespace report_test;

namespace {

// Returns what the tool printed on standard output, waiting at most a minute. A tool that cannot
// be started gives an empty string, so the caller's own check on the text is what reports it.
std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

// Keeps the Qt renderers and the PDF host in place for as long as the object lives. Tests declare
// it before generating, so that it is still there when the charts are drawn and goes away even if
// an ASSERT leaves the test early.
struct Installed {
    Installed()
    {
        InstallReportRenderers();
        CallHook(Modules().createPdfHost);
    }
    ~Installed()
    {
        CallHook(Modules().destroyPdfHost);
        // Undoes the installation, so that a later test in the same process does not draw with
        // these renderers unless it installs them itself.
        InstallReportImageFactory(nullptr);
    }
};

// Generates a report through the progress dialog, as a user would, and returns the messages one
// per line. An empty result therefore means that the generation had nothing to say.
std::string Generate(GodNode& def, const std::filesystem::path& dir)
{
    ReportGenerator gen;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = dir;
    o.login = "tester";
    // ASSERT cannot be used in a function that returns a value, so the code goes on to the dialog
    // even if the start failed.
    EXPECT_TRUE(gen.Start(def, o, message)) << message;
    CReportGenerationDlg dlg(gen);
    const int r = dlg.exec();
    EXPECT_EQ(r, CReportGenerationDlg::kFinishedResult);
    std::vector<std::string> messages;
    // The generation is concluded only after the dialog's loop has ended; this call also collects
    // the messages.
    gen.Finish(ReportGenerator::End::Finished, messages);
    std::string all;
    for (auto& m : messages)
        all += m + "\n";
    return all;
}

} // namespace

TEST(ReportRenderers, MapAreaCentresLieOnTheirBarsColour)
{
    Installed installed;
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("Bars");
    GodNode& d = AddItem(def, "Diagram - 2D Vertical Bar");
    WriteTextSummary(dir, "s", {{"alice", 40}, {"bob", 25}, {"carol", 9}}, d["summary"]);
    d["sel_type"].set_str("All");
    d["source"].set_str("COUNT(user) from Logins");
    d["color"].set_int(0x0000FF);
    GodNode& h = AddItem(def, "Diagram - 2D Horizontal Bar");
    // All three charts draw the same saved summary, so each of them has three bars to find.
    h["summary"].assign(d["summary"]);
    h["sel_type"].set_str("All");
    h["source"].set_str("COUNT(user) from Logins");
    h["color"].set_int(0x00C000);
    GodNode& c3 = AddItem(def, "Diagram - 3D Vertical Bar");
    c3["summary"].assign(d["summary"]);
    c3["sel_type"].set_str("All");
    c3["source"].set_str("COUNT(user) from Logins");
    c3["color"].set_int(0xC000C0);
    EXPECT_EQ(Generate(def, dir), "");
    const auto folder = dir / "Reports" / "Bars";
    // Pairs each picture with its page and its item's colour in red, green, blue order. The two
    // vertical charts have a _0 in their picture names and the horizontal one does not.
    struct Chart {
        const char* png;
        const char* page;
        int colourRgb;
    } charts[] = {{"chart1_0.png", "index_1.html", 0x0000FF}, {"chart2.png", "index_2.html", 0x00C000},
                   {"chart3_0.png", "index_3.html", 0xC000C0}};
    for (const Chart& c : charts) {
        QImage image(QString::fromStdString((folder / c.png).string()));
        ASSERT_FALSE(image.isNull()) << c.png;
        const std::string page = ReadAll(folder / c.page);
        // Captures the left, top, right and bottom of each area that has a script action attached.
        const std::regex area("coords='(\\d+),(\\d+),(\\d+),(\\d+)' href='#' alt='[^']*' onclick");
        int bars = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), area); it != std::sregex_iterator(); ++it) {
            // The middle of the area: coords 10,20,30,60 would be probed at 20,40.
            const int x = (std::stoi((*it)[1]) + std::stoi((*it)[3])) / 2;
            const int y = (std::stoi((*it)[2]) + std::stoi((*it)[4])) / 2;
            const QColor px = image.pixelColor(x, y);
            // Bars are drawn partly transparent over white: the hue is the item's colour.
            const QColor want(c.colourRgb >> 16, (c.colourRgb >> 8) & 255, c.colourRgb & 255);
            // Mixing a colour with white lowers its saturation but keeps its hue: pure blue at
            // half strength is 127,127,255, still hue 240. Two degrees are allowed for rounding to
            // whole colour values. Plain white is ruled out first because it has no hue.
            if (px != Qt::white && std::abs(px.hue() - want.hue()) <= 2)
                ++bars;
        }
        EXPECT_EQ(bars, 3) << c.png;   // every bar area (the label areas lie beside them)
    }
    // One report's chart for a person to look at.
    std::filesystem::copy_file(folder / "chart1_0.png", std::filesystem::path(TESS_BINARY_DIR) / "report_chart_sample.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
}

TEST(ReportRenderers, PieAreasLieOnTheirSectorsAndLegendBoxes)
{
    Installed installed;
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("Pie");
    GodNode& d = AddItem(def, "Diagram - Pie");
    WriteTextSummary(dir, "s", {{"alice", 40}, {"bob", 25}, {"carol", 9}}, d["summary"]);
    d["sel_type"].set_str("All");
    d["source"].set_str("COUNT(user) from Logins");
    PieAdvancedSettings s;
    // One clearly different colour for each of the three values, so a probed pixel tells which
    // value it belongs to.
    s.colors = {0xFF0000, 0x00A000, 0x0000FF};
    s.labelValue = true;
    s.Write(d);
    EXPECT_EQ(Generate(def, dir), "");
    const auto folder = dir / "Reports" / "Pie";
    QImage image(QString::fromStdString((folder / "chart1.png").string()));
    ASSERT_FALSE(image.isNull());
    const std::string page = ReadAll(folder / "index_1.html");
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};
    // Legend boxes first, then the sectors, each in display order.
    const std::regex area("shape='(rect|poly)' coords='([0-9,]+)'");
    // Counts across both groups: 0 to 2 are the legend entries and 3 to 5 the sectors, so index %
    // 3 gives the value's colour in either group.
    int index = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), area); it != std::sregex_iterator(); ++it, ++index) {
        std::vector<int> v;
        std::stringstream ss((*it)[2].str());
        // Splits the comma-separated list; for a polygon it holds x and y in turn.
        for (std::string n; std::getline(ss, n, ',');)
            v.push_back(std::stoi(n));
        int x = 0, y = 0;
        if ((*it)[1] == "rect") {
            x = v[0] + 4;   // the colour box at the left of the legend entry
            y = v[1] + 4;
        } else {
            // Averages the corner points to get a point inside the sector: corners 0,0 and 30,0
            // and 0,30 give 10,10.
            for (size_t i = 0; i < v.size(); i += 2) {
                x += v[i];
                y += v[i + 1];
            }
            x /= int(v.size() / 2);
            y /= int(v.size() / 2);
        }
        // Unlike the bars, the colours have to match exactly, so a probe that hits a label or an
        // outline fails as well.
        EXPECT_EQ(image.pixelColor(x, y), colours[index % 3]) << index << " at " << x << "," << y;
    }
    // Three legend entries and three sectors. Without this check a page with no areas would pass,
    // since the loop would not run at all.
    EXPECT_EQ(index, 6);
    std::filesystem::copy_file(folder / "chart1.png", std::filesystem::path(TESS_BINARY_DIR) / "report_pie_sample.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
}

TEST(ReportRenderers, PdfCopyHasTheTitleTheNoteAndTheTableRows)
{
    Installed installed;
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("Sales");
    // Asks for the PDF copy, which is written beside the pages under the report's name.
    def["PDF"].set_int(1);
    AddNote(def, "Quarterly figures");
    GodNode& bars = AddItem(def, "Diagram - 2D Vertical Bar");
    WriteTextSummary(dir, "b", {{"carol", 12}, {"dave", 7}}, bars["summary"]);
    bars["sel_type"].set_str("All");
    bars["source"].set_str("COUNT(user) from Logins");
    GodNode& t = AddItem(def, "Table");
    WriteTextSummary(dir, "s", {{"alice", 40}, {"bob", 25}}, t["summary"]);
    t["sel_type"].set_str("All");
    t["var"].set_str("COUNT(user)");
    t["sum"].set_str("Logins");
    EXPECT_EQ(Generate(def, dir), "");
    const auto pdf = dir / "Reports" / "Sales" / "Sales.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // The temporary joined page must not stay in the report's folder once the PDF is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "Reports" / "Sales" / "tmp_html_concat.html"));
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf.string())});
    // The line end in the pattern makes sure the title is exactly the report's name, with nothing
    // added behind it.
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Sales\n"))) << info;
    const std::string text = RunTool("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    EXPECT_NE(text.find("Quarterly"), std::string::npos) << text;
    EXPECT_NE(text.find("alice"), std::string::npos) << text;
    EXPECT_NE(text.find("40"), std::string::npos) << text;
    EXPECT_EQ(text.find("hideNoPrint"), std::string::npos);
    // The logo and the chart image are embedded.
    const std::string images = RunTool("pdfimages", {"-list", QString::fromStdString(pdf.string())});
    // The listing starts with two header lines, so four lines mean at least two pictures.
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 4) << images;
    std::filesystem::remove_all(dir);
}

// The PDF copy holds every picture the pages show, each at its own size (no broken-image
// placeholder), and every item's title.
TEST(ReportRenderers, PdfCopyShowsTheChartTheLogosAndTheTitlesAsThePagesDo)
{
    // Without the tools the listings would be empty and the checks would fail for a reason that
    // has nothing to do with the report.
    if (QStandardPaths::findExecutable("pdfimages").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdfimages and pdftotext (poppler-utils) are needed to read the PDF";
    Installed installed;
    const auto dir = MakeTempDir();
    // A size of its own lets the test recognise this logo in the PDF by width and height alone.
    QImage logo(48, 32, QImage::Format_RGB32);
    logo.fill(QColor(10, 120, 200));
    ASSERT_TRUE(logo.save(QString::fromStdString((dir / "company.png").string()), "PNG"));
    GodNode def;
    def["name"].set_str("Weekly");
    def["PDF"].set_int(1);
    AddItem(def, "Logo")["source"].set_str((dir / "company.png").string());
    GodNode& bars = AddItem(def, "Diagram - 2D Vertical Bar");
    bars["name"].set_str("Logins by user");
    WriteTextSummary(dir, "b", {{"carol", 12}, {"dave", 7}}, bars["summary"]);
    bars["sel_type"].set_str("All");
    bars["source"].set_str("COUNT(user) from Logins");
    GodNode& t = AddItem(def, "Table");
    t["name"].set_str("Busiest accounts");
    WriteTextSummary(dir, "s", {{"alice", 40}, {"bob", 25}}, t["summary"]);
    t["sel_type"].set_str("All");
    t["var"].set_str("COUNT(user)");
    t["sum"].set_str("Logins");
    EXPECT_EQ(Generate(def, dir), "");
    const auto folder = dir / "Reports" / "Weekly";
    const auto pdf = folder / "Weekly.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));

    // pdfimages -list: "page num type width height ..." after two header lines.
    std::vector<std::pair<int, int>> sizes;
    std::istringstream list(RunTool("pdfimages", {"-list", QString::fromStdString(pdf.string())}));
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(list, line); ++skip) {
    }
    while (std::getline(list, line)) {
        std::istringstream row(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        // Rows that do not parse are passed over, as are entries of another type, such as the soft
        // masks pdfimages lists next to a transparent picture.
        if (row >> page >> num >> type >> width >> height && type == "image")
            sizes.emplace_back(width, height);
    }
    // Gives the pixel size of a file in the report folder, to be looked up among the sizes found
    // in the PDF.
    const auto sizeOf = [&](const std::filesystem::path& file) {
        const QImage image(QString::fromStdString(file.string()));
        return std::make_pair(image.width(), image.height());
    };
    std::string chart;
    // The report has one diagram, so whichever file starts with "chart" is its picture.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("chart", 0) == 0)
            chart = entry.path().string();
    ASSERT_FALSE(chart.empty());
    // The chart, the logo the report itself brings along, and the company logo made above.
    const std::pair<int, int> wanted[] = {sizeOf(chart), sizeOf(folder / "tessaron.gif"), {48, 32}};
    for (const auto& size : wanted)
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size.first << "x" << size.second;
    // This is the size taken to be the broken-image placeholder, so none of the report's own
    // pictures may have it.
    EXPECT_EQ(std::find(sizes.begin(), sizes.end(), std::make_pair(16, 16)), sizes.end());

    const std::string text = RunTool("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    EXPECT_NE(text.find("Logins by user"), std::string::npos) << text;
    EXPECT_NE(text.find("Busiest accounts"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

// Wherever the items fall, the PDF copy never ends a page with an item's title and starts the
// next with its chart, and never leaves the report's foot alone on the last page.
TEST(ReportRenderers, PdfCopyKeepsTitlesWithTheirChartsAndTheFootWithTheReport)
{
    for (const char* tool : {"pdfimages", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "poppler-utils are needed to read the PDF";
    Installed installed;
    const char* const titles[] = {"Chart title A", "Chart title B", "Chart title C", "Chart title D"};
    // Notes before the charts move the charts down the pages, a few lines at a time.
    for (int notes = 0; notes <= 8; ++notes) {
        const auto dir = MakeTempDir();
        // The number of notes is part of the name, and with it of the folder and the PDF's file
        // name.
        const std::string name = "Shifted" + std::to_string(notes);
        GodNode def;
        def["name"].set_str(name);
        def["PDF"].set_int(1);
        for (int n = 0; n < notes; ++n)
            AddNote(def, "Note " + std::to_string(n + 1));
        for (int k = 0; k < 4; ++k) {
            GodNode& bars = AddItem(def, "Diagram - 2D Vertical Bar");
            bars["name"].set_str(titles[k]);
            WriteTextSummary(dir, "b" + std::to_string(k), {{"carol", 12 + k}, {"dave", 7}}, bars["summary"]);
            bars["sel_type"].set_str("All");
            bars["source"].set_str("COUNT(user) from Logins");
        }
        EXPECT_EQ(Generate(def, dir), "");
        const QString pdf = QString::fromStdString((dir / "Reports" / name / (name + ".pdf")).string());
        std::smatch m;
        const std::string info = RunTool("pdfinfo", {pdf});
        // Has to match before the page count is read from it, hence ASSERT.
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) << info;
        const int pages = std::stoi(m[1]);
        std::vector<std::string> pageTexts;
        // Asking for the same first and last page gives the text of that page alone. Page p lands
        // at index p - 1.
        for (int p = 1; p <= pages; ++p)
            pageTexts.push_back(RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), pdf, "-"}));
        // The pages of the pictures, in order: the logo of the head, then the four charts.
        std::vector<int> imagePages;
        std::istringstream list(RunTool("pdfimages", {"-list", pdf}));
        std::string line;
        for (int skip = 0; skip < 2 && std::getline(list, line); ++skip) {
        }
        while (std::getline(list, line)) {
            std::istringstream row(line);
            int page = 0, num = 0;
            std::string type;
            // The rows come in page order, so a picture's place in this list is also its place in
            // the report.
            if (row >> page >> num >> type && type == "image")
                imagePages.push_back(page);
        }
        // The checks below index this list by chart number, so a wrong count has to end the test
        // here.
        ASSERT_EQ(imagePages.size(), 5u) << notes;
        for (int k = 0; k < 4; ++k) {
            // Pages count from 1, so 0 means that the title was not found and cannot equal any
            // picture's page. The search stops at the first page that has the title.
            int titlePage = 0;
            for (int p = 0; p < pages && titlePage == 0; ++p)
                if (pageTexts[size_t(p)].find(titles[k]) != std::string::npos)
                    titlePage = p + 1;
            // Entry 0 is the logo of the head, so chart k is entry k + 1.
            EXPECT_EQ(titlePage, imagePages[size_t(k) + 1]) << titles[k] << " with " << notes << " notes";
        }
        // The last page shows the last chart with the foot.
        const std::string& last = pageTexts.back();
        // The foot is recognised by its "Generated on" text. The last title and the last chart
        // have to share its page, so a final page with the foot alone fails all the checks but
        // this one.
        EXPECT_NE(last.find("Generated on"), std::string::npos) << notes;
        EXPECT_NE(last.find(titles[3]), std::string::npos) << notes << ":\n" << last;
        EXPECT_EQ(imagePages.back(), pages) << notes;
        std::filesystem::remove_all(dir);
    }
}

// A picture taller than a page (a long screenshot; a pie no longer grows so tall) is scaled to
// fit one page, with its title, instead of being cut across pages; and the first page is never
// left with nothing on it but its number.
TEST(ReportRenderers, PdfCopyFitsATallChartOnOnePage)
{
    for (const char* tool : {"pdfimages", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "poppler-utils are needed to read the PDF";
    Installed installed;
    // The cases put the chart first on the page, below a note, and at a size that needs no
    // shrinking, so that the fitting is tested with and without something above it.
    struct Case {
        const char* what;
        int values;   // rows of a pie; 0: a tall picture instead
        int notes;    // notes before it
    } cases[] = {
        {"picture first", 0, 0},
        {"picture after a note", 0, 1},
        {"a pie that fits", 12, 0},
    };
    for (const Case& c : cases) {
        const auto dir = MakeTempDir();
        GodNode def;
        def["name"].set_str("Statuses");
        def["PDF"].set_int(1);
        for (int n = 0; n < c.notes; ++n)
            AddNote(def, "Note " + std::to_string(n + 1));
        if (c.values == 0) {
            // At 96 pixels to the inch this is more than 31 inches high, so without scaling it
            // would run over several pages.
            QImage tall(800, 3000, QImage::Format_RGB32);
            tall.fill(QColor(30, 90, 160));
            ASSERT_TRUE(tall.save(QString::fromStdString((dir / "tall.png").string()), "PNG"));
            GodNode& picture = AddItem(def, "Picture");
            picture["name"].set_str("Requests by path");
            picture["source"].set_str((dir / "tall.png").string());
        } else {
            GodNode& pie = AddItem(def, "Diagram - Pie");
            pie["name"].set_str("Requests by path");
            std::vector<std::pair<std::string, uint32_t>> rows;
            for (int v = 0; v < c.values; ++v)
                rows.emplace_back("/page/" + std::to_string(v), static_cast<uint32_t>(1 + v % 17));
            WriteTextSummary(dir, "p", rows, pie["summary"]);
            pie["sel_type"].set_str("All");
            pie["source"].set_str("COUNT(path) from Requests");
        }
        EXPECT_EQ(Generate(def, dir), "") << c.what;
        const auto folder = dir / "Reports" / "Statuses";
        const QString pdf = QString::fromStdString((folder / "Statuses.pdf").string());
        std::string chartFile;
        // Diagram pictures are named chart..., those of Picture items img..., so the case decides
        // which prefix to look for.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(c.values ? "chart" : "img", 0) == 0)
                chartFile = entry.path().string();
        QImage chart(QString::fromStdString(chartFile));
        ASSERT_FALSE(chart.isNull()) << c.what;
        // Checks the test's own premise: if the report had already shrunk the picture, fitting it
        // on one page would prove nothing. 1200 pixels at 96 to the inch are 12.5 inches, longer
        // than an A4 sheet.
        if (c.values == 0) {
            ASSERT_GT(chart.height(), 1200) << c.what << ": the picture is taller than a page";
        }

        std::smatch m;
        const std::string info = RunTool("pdfinfo", {pdf});
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) << info;
        const int pages = std::stoi(m[1]);
        // The pages the chart is drawn on: pdfimages lists it once per page.
        std::vector<int> chartPages;
        std::istringstream list(RunTool("pdfimages", {"-list", pdf}));
        std::string line;
        for (int skip = 0; skip < 2 && std::getline(list, line); ++skip) {
        }
        while (std::getline(list, line)) {
            std::istringstream row(line);
            int page = 0, num = 0, width = 0, height = 0;
            std::string type;
            // Comparing both sizes leaves out the logo, so only the picture under test is counted.
            if (row >> page >> num >> type >> width >> height && type == "image" && width == chart.width() &&
                height == chart.height())
                chartPages.push_back(page);
        }
        // A picture cut over several pages would be listed once for each of them, and one that was
        // left out not at all.
        ASSERT_EQ(chartPages.size(), 1u) << c.what << ": drawn on " << chartPages.size() << " pages";
        const std::string chartPage = RunTool(
            "pdftotext", {"-f", QString::number(chartPages[0]), "-l", QString::number(chartPages[0]), pdf, "-"});
        EXPECT_NE(chartPage.find("Requests by path"), std::string::npos) << c.what << ": the title is on its page";
        for (int p = 1; p <= pages; ++p) {
            std::string text = RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
            // With all blanks gone, a page that shows only its number leaves exactly that number,
            // for example "2" on page 2. The cast is needed because isspace must not be given a
            // negative char, which bytes of UTF-8 text can be.
            text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return std::isspace((unsigned char)ch); }),
                       text.end());
            // Only the chart under test counts as a picture here, so a page with just the logo and
            // its number also fails.
            const bool hasImage = std::find(chartPages.begin(), chartPages.end(), p) != chartPages.end();
            EXPECT_TRUE(hasImage || text != std::to_string(p)) << c.what << ": page " << p << " holds only its number";
        }
        std::filesystem::remove_all(dir);
    }
}

// Runs without the Installed helper, so the conversion is called directly and from threads other
// than the test's own.
TEST(ReportRenderers, TwoConversionsAtOnceBothComplete)
{
    const auto dir = MakeTempDir();
    for (const char* n : {"a", "b"})
        std::ofstream(dir / (std::string(n) + ".html")) << "<html><body><p>Report " << n << "</p></body></html>";
    std::string e1, e2;
    // The async policy starts a thread at once; a deferred call would run only at get, one after
    // the other. Each call has its own files and its own error string, so the threads share no
    // data of the test.
    auto one = std::async(std::launch::async, [&] { return ConvertHtmlToPdf(dir / "a.html", dir / "a.pdf", "A", e1); });
    auto two = std::async(std::launch::async, [&] { return ConvertHtmlToPdf(dir / "b.html", dir / "b.pdf", "B", e2); });
    EXPECT_TRUE(one.get()) << e1;
    EXPECT_TRUE(two.get()) << e2;
    EXPECT_TRUE(std::regex_search(RunTool("pdfinfo", {QString::fromStdString((dir / "a.pdf").string())}),
                                  std::regex("Title: +A\n")));
    EXPECT_NE(RunTool("pdftotext", {QString::fromStdString((dir / "b.pdf").string()), "-"}).find("Report b"),
              std::string::npos);
    std::string error;
    // A missing input has to come back as false with a message, without an exception or an empty
    // PDF taken for success.
    EXPECT_FALSE(ConvertHtmlToPdf(dir / "missing.html", dir / "c.pdf", "C", error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST(ReportRenderers, DialogEndsWithStopAndCancel)
{
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("R");
    AddNote(def, "x");
    ReportGenerator gen;
    std::string message;
    ReportGenerator::Options o;
    o.resultPath = dir;
    ASSERT_TRUE(gen.Start(def, o, message));
    CReportGenerationDlg dlg(gen);
    EXPECT_EQ(dlg.windowTitle(), "Report Generation");
    EXPECT_EQ(dlg.ProgressText(), "Please wait...");
    // The click is queued and runs once exec has started its event loop; a direct click before
    // exec would come while the dialog was not yet running.
    QTimer::singleShot(0, &dlg, [&] { dlg.findChild<QPushButton*>("stop17405")->click(); });
    EXPECT_EQ(dlg.exec(), CReportGenerationDlg::kStopResult);
    std::vector<std::string> messages;
    // Stopping still gives a finished result to show, in contrast to cancelling below.
    EXPECT_EQ(gen.Finish(ReportGenerator::End::Stop, messages), ReportGenerator::Outcome::Shown);
    ReportGenerator gen2;
    // The second run uses the same definition and so the same report name, which puts the first
    // result at risk if cancelling removed the wrong folder.
    ASSERT_TRUE(gen2.Start(def, o, message));
    CReportGenerationDlg dlg2(gen2);
    QTimer::singleShot(0, &dlg2, [&] { dlg2.findChild<QPushButton*>("cancel2")->click(); });
    EXPECT_EQ(dlg2.exec(), CReportGenerationDlg::kCancelResult);
    EXPECT_EQ(gen2.Finish(ReportGenerator::End::Cancel, messages), ReportGenerator::Outcome::Removed);
    // The cancelled generation leaves nothing of its own; the result the stopped one kept stays whole.
    EXPECT_TRUE(std::filesystem::exists(dir / "Reports" / "R" / "report.ini"));
    // Looks at all that is left beside the report, so a working folder of the cancelled run would
    // be noticed under whatever name it had.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Reports"))
        EXPECT_EQ(entry.path().filename(), "R");
    std::filesystem::remove_all(dir);
}

TEST(ReportRenderers, EveryKindRenderedForAPersonToLookAtAndBubbleAreasOnTheirSymbols)
{
    Installed installed;
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("Sample");
    std::vector<std::pair<std::string, uint32_t>> users;
    // The values fall from 100 to 23 in steps of 7. Against the symbol intervals below, three lie
    // in 0 to 40, six in 41 to 80 and three above, so each symbol is drawn.
    for (int i = 0; i < 12; ++i)
        users.push_back({"user" + std::to_string(i), uint32_t(100 - 7 * i)});
    for (const char* kind : {"2D Vertical Bar", "3D Vertical Bar", "2D Horizontal Bar", "Pie", "Horizontal Multi Pointer",
                             "Semi Circle Multi Pointer", "Multi Symbol Line"}) {
        GodNode& d = AddItem(def, std::string("Diagram - ") + kind);
        // The list size already counts the new item, so the files are named s1, s2 and so on, and
        // no chart overwrites another's data.
        WriteTextSummary(dir, std::string("s") + std::to_string(def["report_item"].size()), users, d["summary"]);
        d["sel_type"].set_str("All");
        d["source"].set_str("COUNT(user) from Logins");
        d["color"].set_int(0x3366CC);
        // The pie settings and the symbol intervals are written into every item in this loop,
        // whatever its kind, and the empty message list expected below shows that they disturb
        // none.
        PieAdvancedSettings pie;
        pie.colors = {0xE6194B, 0x3CB44B, 0xFFE119, 0x4363D8};
        pie.labelValue = pie.labelPercent = true;
        pie.threeDim = true;
        pie.sectorsToDetach = {1};
        pie.Write(d);
        // The first two numbers are the bounds. A maximum of -1 leaves the last interval open, so
        // values from 81 up belong to it.
        std::vector<SubdivInterval> in(3);
        in[0] = {0, 40, false, "", 0, 9, 0x00A000, 0};
        in[1] = {41, 80, false, "", 9, 11, 0xFFA500, 0};
        in[2] = {81, -1, false, "", 17, 11, 0xFF0000, 0};
        WriteSubdivIntervals(d, "Multi Symbol Subdiv Infos", in);
    }
    GodNode& b = AddItem(def, "Diagram - Bubble");
    {
        // A summary over two fields has five words per record: two keys, the result and two zeros.
        std::string records;
        // 13 and 17 have no common factor, so the 60 key pairs are all different and no bubble
        // hides another at the same place. The results go 1, 38, 75 and stay between 1 and 120, so
        // they fall on both sides of the colour limit at 60.
        for (uint32_t i = 0; i < 60; ++i)
            for (uint32_t v : {i % 13, (i * 7) % 17, 1 + (i * 37) % 120, 0u, 0u})
                PutLe(records, v);
        std::ofstream(dir / "pairs.bin", std::ios::binary) << records;
        b["summary"]["path"].set_str((dir / "pairs.bin").string());
        for (int c = 0; c < 2; ++c) {
            b["summary"]["content"][c]["field_name"].set_str(c == 0 ? "port" : "size");
            b["summary"]["content"][c]["type"].set_int(1);
        }
        b["sel_type"].set_str("All");
        b["x_sort"].set_str("port");
        b["source"].set_str("COUNT(port, size) from S");
        // With both switches set the bubble item gives two pages, a global one and a detail one,
        // which are read back below.
        b["Buble_Global"].set_int(1);
        b["Buble_Details"].set_int(1);
        std::vector<SubdivInterval> in(2);
        in[0] = {0, 60, false, "", 0, 9, 0x0000FF, static_cast<int32_t>(0xFF000000u)};
        in[1] = {61, -1, false, "", 1, 9, 0xFF0000, static_cast<int32_t>(0xFF000000u)};
        WriteSubdivIntervals(b, "Bubble Subdiv Infos", in);
    }
    AddNote(def, "A note\r\nwith two lines");
    EXPECT_EQ(Generate(def, dir), "");
    const auto folder = dir / "Reports" / "Sample";
    // The bubble's global page and its detail page: every circle's centre lies on its interval's colour.
    int areas = 0;
    // The bubble is the eighth item, so its global page is index_8; the detail page takes the next
    // page number but keeps the 8 in its picture's name.
    for (const auto& [html, png] : {std::pair<const char*, const char*>{"index_8.html", "chart8.png"},
                                    std::pair<const char*, const char*>{"index_9.html", "chart8_0_0.png"}}) {
        const std::string page = ReadAll(folder / html);
        QImage image(QString::fromStdString((folder / png).string()));
        ASSERT_FALSE(image.isNull());
        // Matches only circles of radius 5 and captures the centre and the result, which stands
        // after the equals sign in the alt text.
        const std::regex circle("coords='(\\d+),(\\d+),5' alt='[^']*= (\\d+)'");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), circle); it != std::sregex_iterator();
             ++it, ++areas) {
            const QColor px = image.pixelColor(std::stoi((*it)[1]), std::stoi((*it)[2]));
            // Uses the same limit as the intervals above: 60 is still blue, 61 is red.
            EXPECT_EQ(px, std::stoi((*it)[3]) <= 60 ? QColor(0, 0, 255) : QColor(255, 0, 0)) << (*it)[0] << png;
        }
    }
    // All 60 pairs on each of the two pages, so neither page may leave a bubble out.
    EXPECT_EQ(areas, 120);
    const auto out = std::filesystem::path(TESS_BINARY_DIR) / "report_sample";
    // The folder of an earlier run has to go first, because a plain recursive copy fails on files
    // that already exist.
    std::filesystem::remove_all(out);
    std::filesystem::copy(folder, out, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(dir);
}

TEST(ReportRenderers, InteractiveGenerationReportsWhatTheUserMustSee)
{
    const auto dir = MakeTempDir();
    GodNode def;
    def["name"].set_str("OnlyLogo");
    // A logo alone is not content: the generation starts, finds nothing to report and removes its
    // result, even before the missing file could matter.
    AddItem(def, "Logo")["source"].set_str("/nonexistent.gif");
    ReportGenerator::Options o;
    o.resultPath = dir;
    InteractiveGeneration g = CReportGenerationDlg::Generate(nullptr, def, o);
    EXPECT_TRUE(g.started);
    EXPECT_EQ(g.outcome, ReportGenerator::Outcome::Removed);
    EXPECT_EQ(g.messages, std::vector<std::string>{"Nothing to do in this report !"});
    // As a folder name this would lead out of the Reports folder, so the start itself is refused,
    // with one message saying so.
    def["name"].set_str("..");
    g = CReportGenerationDlg::Generate(nullptr, def, o);
    EXPECT_FALSE(g.started);
    EXPECT_EQ(g.messages.size(), 1u);
    GodNode ok;
    ok["name"].set_str("Fine");
    AddNote(ok, "n");
    // A single note is enough to make a report, and a clean run leaves no message for the user.
    g = CReportGenerationDlg::Generate(nullptr, ok, o);
    EXPECT_EQ(g.outcome, ReportGenerator::Outcome::Shown);
    EXPECT_TRUE(g.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "Reports" / "Fine" / "index_1.html"));
    std::filesystem::remove_all(dir);
}

namespace {

// The pages of a PDF: each page's text and the pictures drawn on it (pixel height and the
// height in pixels of 1/96 inch it is drawn at).
struct PdfPicture {
    int width = 0, height = 0;
    // Pixels per inch as drawn, so a larger number means a smaller picture on paper: 800 pixels
    // are 8.3 inches wide at 96 and 5.6 at 144.
    double yPpi = 0;
};
struct PdfPage {
    std::string text;
    std::vector<PdfPicture> pictures;
};

// Takes the page count first, then the text of each page, and last sorts the listed pictures onto
// their pages. If no page count can be read the result is empty, which callers check before they
// use it.
std::vector<PdfPage> ReadPdfPages(const std::filesystem::path& pdf)
{
    const QString file = QString::fromStdString(pdf.string());
    std::smatch m;
    const std::string info = RunTool("pdfinfo", {file});
    if (!std::regex_search(info, m, std::regex("Pages: +([0-9]+)")))
        return {};
    std::vector<PdfPage> pages(size_t(std::stoi(m[1])));
    // The tool counts pages from 1 and the list from 0, hence p + 1.
    for (size_t p = 0; p < pages.size(); ++p)
        pages[p].text = RunTool("pdftotext", {"-layout", "-f", QString::number(p + 1), "-l", QString::number(p + 1), file, "-"});
    // pdfimages -list: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    std::istringstream list(RunTool("pdfimages", {"-list", file}));
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(list, line); ++skip) {
    }
    while (std::getline(list, line)) {
        std::istringstream row(line);
        int page = 0, num = 0;
        PdfPicture picture;
        std::string type, color, enc, interp, object, id;
        int comp = 0, bpc = 0, xPpi = 0, yPpi = 0;
        // All columns up to the vertical resolution must parse, because that value stands at the
        // end of them. The page is checked against the count before it is used as an index.
        if (row >> page >> num >> type >> picture.width >> picture.height >> color >> comp >> bpc >> enc >> interp
                >> object >> id >> xPpi >> yPpi &&
            type == "image" && page >= 1 && size_t(page) <= pages.size()) {
            picture.yPpi = yPpi;
            pages[size_t(page) - 1].pictures.push_back(picture);
        }
    }
    return pages;
}

// The words of a text, blanks dropped.
std::string Squeezed(std::string text)
{
    // Line breaks and spacing depend on the layout, so texts are compared without them: "Requests
    // by path" is looked for as "Requestsbypath" and is found even when wrapped.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace((unsigned char)c); }),
               text.end());
    return text;
}

} // namespace

// A pie of the request paths of an nginx log (2,800 requests over 412 paths, 400 of them asked
// once) with the item's Select left at All, generated as the Generate command does (with its
// progress dialog) and as a job's step does: the chart keeps the largest values and one sector
// for the rest, which its legend and the page name; the PDF copies of both are laid out alike,
// the chart drawn at a readable size, no page holding only the logo and the report's name or
// only the foot.
TEST(ReportRenderers, APieOfHundredsOfValuesIsReadableAndBothPdfCopiesAreLaidOutAlike)
{
    for (const char* tool : {"pdfimages", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "poppler-utils are needed to read the PDF";
    Installed installed;
    const auto dir = MakeTempDir();
    std::vector<std::pair<std::string, uint32_t>> paths = {
        {"/", 700},          {"/index.html", 420}, {"/login", 300},       {"/static/app.js", 260},
        {"/favicon.ico", 200}, {"/api/items", 150}, {"/api/user", 120},   {"/robots.txt", 90},
        {"/about", 60},      {"/contact", 40},     {"/search", 30},       {"/logout", 30}};
    // The twelve paths above make 2,400 requests; 400 more with one request each bring it to 2,800
    // over 412 paths.
    for (int i = 0; i < 400; ++i)
        paths.emplace_back("/page/" + std::to_string(i), 1u);
    uint32_t total = 0;
    for (const auto& p : paths)
        total += p.second;
    ASSERT_EQ(total, 2800u);
    ASSERT_EQ(paths.size(), 412u);
    GodNode def;
    def["name"].set_str("Requests");
    def["PDF"].set_int(1);
    GodNode& pie = AddItem(def, "Diagram - Pie");
    pie["name"].set_str("Requests by path");
    WriteTextSummary(dir, "paths", paths, pie["summary"], "path");
    pie["sel_type"].set_str("All");
    pie["source"].set_str("COUNT(path) from nginx");
    PieAdvancedSettings settings;   // as the item dialog writes it
    settings.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    settings.labelPercent = true;
    settings.Write(pie);

    struct Made {
        const char* how;
        std::filesystem::path folder;
    };
    std::vector<Made> made;
    // Interactive: the Generate command's dialog.
    {
        // Each way of generating gets its own copy of the definition and its own root folder, so
        // neither run can affect the other although both reports have the same name.
        GodNode copy;
        copy.assign(def);
        const auto root = dir / "interactive";
        EXPECT_EQ(Generate(copy, root), "");
        made.push_back({"interactive", root / "Reports" / "Requests"});
    }
    // A job's step.
    {
        GodNode copy;
        copy.assign(def);
        const auto root = dir / "job";
        // Stands in for the progress dialog: a job has no window, and the status text is printed
        // if the run fails.
        ReportJobStatus job;
        ReportGenerator::Options o;
        o.resultPath = root;
        o.login = "tester";
        o.job = &job;
        EXPECT_EQ(ReportGenerator::RunJob(copy, o, nullptr), ReportGenerator::Outcome::Shown) << job.Text();
        made.push_back({"job", root / "Reports" / "Requests"});
    }
    std::vector<std::vector<PdfPage>> pdfs;
    for (const Made& m : made) {
        // The chart: one sector for the smallest values, said in the legend and on the page.
        const std::string page = ReadAll(m.folder / "index_1.html");
        const std::regex legendArea("shape='rect'");
        // The default-constructed iterator is the end, so this counts the rectangles, one for each
        // legend entry.
        const auto legendEntries = std::distance(std::sregex_iterator(page.begin(), page.end(), legendArea), {});
        EXPECT_LE(legendEntries, 16) << m.how;
        EXPECT_GE(legendEntries, 8) << m.how;
        // One entry is the rest, so the others each show a value of their own. With 16 entries
        // that is 15 values, and the page has to say "Others (397 values)".
        EXPECT_NE(page.find("Others (" + std::to_string(412 - (legendEntries - 1)) + " values)"), std::string::npos)
            << m.how;
        EXPECT_NE(page.find("Warning : "), std::string::npos) << m.how;
        const QImage chart(QString::fromStdString((m.folder / "chart1.png").string()));
        ASSERT_FALSE(chart.isNull()) << m.how;
        EXPECT_EQ(chart.width(), 800) << m.how;
        EXPECT_LE(chart.height(), 1100) << m.how << ": the chart fits a screen";

        const std::vector<PdfPage> pages = ReadPdfPages(m.folder / "Requests.pdf");
        ASSERT_FALSE(pages.empty()) << m.how;
        int chartPages = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            const std::string words = Squeezed(pages[p].text);
            // With blanks dropped, a first page that holds only the report's name and its number
            // reads "Requests1".
            const std::string number = std::to_string(p + 1);
            // The logo and the report's name (and the page number) alone.
            const bool onlyHead = pages[p].pictures.size() <= 1 && words == "Requests" + number;
            const bool onlyFoot = pages[p].pictures.empty() && words.find("Generatedon") != std::string::npos &&
                                  words.find("Requestsbypath") == std::string::npos;
            EXPECT_FALSE(onlyHead) << m.how << ": page " << number << " holds only the logo and the name";
            EXPECT_FALSE(onlyFoot) << m.how << ": page " << number << " holds only the foot";
            for (const PdfPicture& picture : pages[p].pictures) {
                // Passes over the logo, which differs from the chart in pixel size.
                if (picture.width != chart.width() || picture.height != chart.height())
                    continue;
                ++chartPages;
                // Drawn at most a third smaller than its pixels on a 96 dpi page: readable.
                EXPECT_LE(picture.yPpi, 96 * 1.5) << m.how << ": the chart is squeezed";
                EXPECT_NE(words.find("Requestsbypath"), std::string::npos) << m.how << ": its title is on its page";
            }
        }
        // Once in the whole document: neither cut over two pages nor missing.
        EXPECT_EQ(chartPages, 1) << m.how;
        pdfs.push_back(pages);
        // For a person to look at (pdftoppm of the PDF, the chart).
        const auto out = std::filesystem::path(TESS_BINARY_DIR) / ("report_pie_many_" + std::string(m.how));
        std::filesystem::remove_all(out);
        std::filesystem::copy(m.folder, out, std::filesystem::copy_options::recursive);
    }
    // Laid out alike: the same pages with the same pictures and the same words (the time of
    // the foot aside).
    ASSERT_EQ(pdfs.size(), 2u);
    // Has to hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(pdfs[0].size(), pdfs[1].size());
    for (size_t p = 0; p < pdfs[0].size(); ++p) {
        EXPECT_EQ(pdfs[0][p].pictures.size(), pdfs[1][p].pictures.size()) << "page " << p + 1;
        // Cuts the text where the foot begins, since the two runs may print different times. On a
        // page without a foot find returns npos, and substr then keeps the whole text.
        auto withoutFoot = [](const std::string& text) { return Squeezed(text.substr(0, text.find("Generated on"))); };
        EXPECT_EQ(withoutFoot(pdfs[0][p].text), withoutFoot(pdfs[1][p].text)) << "page " << p + 1;
    }
    std::filesystem::remove_all(dir);
}

// Pies whose smallest values are drawn as one sector carry a warning under their title.
// Wherever notes before them move them down the pages, the PDF copy shows each title, its
// warning and its pie on one page: no page holds only a title or only a warning.
TEST(ReportRenderers, PdfCopyKeepsEachTitleWithItsWarningAndItsPie)
{
    for (const char* tool : {"pdfimages", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "poppler-utils are needed to read the PDF";
    Installed installed;
    // Each pie has its own number of values, which tells their warnings apart in the text.
    const int valueCounts[] = {40, 41, 42};
    for (int notes = 0; notes <= 12; ++notes) {
        const auto dir = MakeTempDir();
        const std::string name = "Paths" + std::to_string(notes);
        GodNode def;
        def["name"].set_str(name);
        def["PDF"].set_int(1);
        for (int n = 0; n < notes; ++n)
            AddNote(def, "Note " + std::to_string(n + 1));
        for (int k = 0; k < 3; ++k) {
            GodNode& pie = AddItem(def, "Diagram - Pie");
            pie["name"].set_str("Requests by path " + std::string(1, char('A' + k)) + " (pie)");
            std::vector<std::pair<std::string, uint32_t>> rows;
            for (int v = 0; v < valueCounts[k]; ++v)
                rows.emplace_back("/p" + std::to_string(k) + "/" + std::to_string(v), uint32_t(200 - v));
            WriteTextSummary(dir, "p" + std::to_string(k), rows, pie["summary"], "path");
            pie["sel_type"].set_str("All");
            pie["source"].set_str("COUNT(path) from nginx");
        }
        EXPECT_EQ(Generate(def, dir), "");
        const auto folder = dir / "Reports" / name;
        const std::vector<PdfPage> pages = ReadPdfPages(folder / (name + ".pdf"));
        ASSERT_FALSE(pages.empty()) << notes;
        // The pictures in order: the logo of the head, then the three pies.
        std::vector<size_t> picturePages;
        // Adds a page once for each picture on it, so the list keeps the order of the pictures in
        // the report.
        for (size_t p = 0; p < pages.size(); ++p)
            for (size_t i = 0; i < pages[p].pictures.size(); ++i)
                picturePages.push_back(p);
        // The logo and three pies; the checks below rely on entry k + 1 being there.
        ASSERT_EQ(picturePages.size(), 4u) << notes;
        for (int k = 0; k < 3; ++k) {
            const std::string title = Squeezed("Requests by path " + std::string(1, char('A' + k)) + " (pie)");
            // The end of the warning with blanks dropped, for the first pie
            // "ofthe40valuesaredrawnasonesector". How many values were joined is left out, so the
            // test does not depend on it.
            const std::string warning = "ofthe" + std::to_string(valueCounts[k]) + "valuesaredrawnasonesector";
            // Page indexes start at 0 here, so -1 marks a text that was not found and cannot equal
            // a picture's page.
            int titlePage = -1, warningPage = -1;
            for (size_t p = 0; p < pages.size(); ++p) {
                const std::string words = Squeezed(pages[p].text);
                // There is no break, so the last page with the text counts, and a title repeated
                // on a page after its pie is noticed.
                if (words.find(title) != std::string::npos)
                    titlePage = int(p);
                if (words.find(warning) != std::string::npos)
                    warningPage = int(p);
            }
            EXPECT_EQ(titlePage, int(picturePages[size_t(k) + 1])) << title << " after " << notes << " notes";
            EXPECT_EQ(warningPage, int(picturePages[size_t(k) + 1])) << warning << " after " << notes << " notes";
        }
        std::filesystem::remove_all(dir);
    }
}

namespace {

// A saved COUNT over the client addresses of a web log (IPv4 fields): four busy clients and 314
// that came 7 times each, 2,198 requests in all.
void WriteClientSummary(const std::filesystem::path& dir, GodNode& summary)
{
    // Far above the 7 of each other client, so these four come out as the largest sectors.
    const uint32_t busiest[] = {1480, 1210, 960, 705};
    std::string records;
    for (uint32_t i = 0; i < 318; ++i) {
        PutLe(records, (10u << 24) | (1u << 16) | ((i / 200) << 8) | (i % 200 + 1));
        PutLe(records, i < 4 ? busiest[i] : 7u);
        PutLe(records, 0);
        PutLe(records, 0);
    }
    std::ofstream(dir / "clients_0.bin", std::ios::binary) << records;
    summary.make_smp();
    summary["path"].set_str((dir / "clients_0.bin").string());
    summary["is_mapped"].set_int(0);
    GodNode& c = summary["content"][0];
    c["field_name"].set_str("srcip");
    // The type used here for address fields; the key is the address itself, so the path below
    // stays empty.
    c["type"].set_int(3);
    c["path"].set_str("");
}

} // namespace

// The pie of 318 client addresses and their table, with notes before them that move them down
// the pages a few lines at a time. Read back from the PDF: the pie is drawn whole inside one
// page (above its foot margin), at its own proportions and a readable size, under its title and
// warning with no more than the page's own blank lines between; every row of the table is
// closed on the page it starts on, each address is listed once, and the column names head every
// page of the table.
TEST(ReportRenderers, APieOfClientAddressesAndTheirTableStandWholeWhereverTheyFall)
{
    if (!pdf_check::ToolsPresent())
        GTEST_SKIP() << "pdftohtml and pdftoppm (poppler-utils) are needed to read the PDF";
    Installed installed;
    for (int notes : {0, 1, 3, 4, 5, 6, 8, 10, 14}) {
        const auto dir = MakeTempDir();
        GodNode def;
        def["name"].set_str("Clients");
        def["PDF"].set_int(1);
        for (int n = 0; n < notes; ++n)
            AddNote(def, "Note " + std::to_string(n + 1));
        GodNode& pie = AddItem(def, "Diagram - Pie");
        pie["name"].set_str("Clients by address");
        WriteClientSummary(dir, pie["summary"]);
        pie["sel_type"].set_str("All");
        pie["source"].set_str("COUNT(srcip) from web");
        PieAdvancedSettings settings;   // the item dialog's, with the addresses and counts shown
        settings.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00, 0xFF00FF, 0x00FFFF};
        settings.labelPercent = settings.labelBackground = settings.labelValue = settings.labelResult = true;
        settings.Write(pie);
        GodNode& table = AddItem(def, "Table");
        table["name"].set_str("Clients listed");
        // The table reads the same saved file as the pie, so it has to list all 318 addresses,
        // including those the pie joins into one sector.
        table["summary"].assign(pie["summary"]);
        table["sel_type"].set_str("All");
        table["var"].set_str("COUNT(srcip)");
        table["sum"].set_str("web");
        // Requests of long paths, which wrap over several lines in their cells.
        GodNode& paths = AddItem(def, "Table");
        paths["name"].set_str("Long requests");
        std::vector<std::pair<std::string, uint32_t>> requests;
        // The paths get two to five sections in turn (r % 4 added to 2), so rows of different
        // heights meet the page ends.
        for (int r = 0; r < 90; ++r) {
            std::string path = "/shop/catalogue/item-" + std::to_string(r);
            for (int part = 0; part < 2 + r % 4; ++part)   // up to 200 bytes: kept whole in the summary
                path += "/section-" + std::to_string(part) + "/filter=colour-size-" + std::to_string(r * 7 + part);
            requests.emplace_back(path, uint32_t(300 - r));
        }
        WriteTextSummary(dir, "requests", requests, paths["summary"], "path");
        paths["sel_type"].set_str("All");
        paths["var"].set_str("COUNT(path)");
        paths["sum"].set_str("web");
        EXPECT_EQ(Generate(def, dir), "");
        const auto folder = dir / "Reports" / "Clients";
        // Pictures are numbered by the item's place in the report and the notes come first: with
        // no notes the pie is chart1.png, with three it is chart4.png.
        const QImage chart(QString::fromStdString((folder / ("chart" + std::to_string(notes + 1) + ".png")).string()));
        ASSERT_FALSE(chart.isNull()) << notes;
        const std::vector<pdf_check::Page> pages = pdf_check::ReadPages(folder / "Clients.pdf");
        ASSERT_FALSE(pages.empty()) << notes;
        const std::string where = std::to_string(notes) + " notes before";
        // Two centimetres turned into pixels at the resolution in which the pages are read,
        // rounded down.
        const int footMargin = int(2 / 2.54 * pdf_check::kDpi);
        int charts = 0, addresses = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            const pdf_check::Page& page = pages[p];
            for (const pdf_check::Picture& picture : page.pictures) {
                // The boxes are measured on the page and not in the picture's own pixels, so the
                // pie is recognised by its proportions and a minimum width. The max keeps a box of
                // no height from causing a division by zero.
                const double ratio = double(picture.box.width) / std::max(picture.box.height, 1);
                if (picture.box.width < 200 || std::abs(ratio - double(chart.width()) / chart.height()) > 0.02)
                    continue;   // the logo
                if (picture.box.Bottom() <= 0 || picture.box.top >= page.height)
                    continue;   // drawn past the page's edge, clipped: a copy no one sees of a picture whose block runs on
                ++charts;
                EXPECT_GE(picture.box.top, footMargin / 2) << where;
                // Two pixels are allowed for rounding; beyond that the pie would reach into the
                // foot margin.
                EXPECT_LE(picture.box.Bottom(), page.height - footMargin + 2) << where << ": the pie runs past the page";
                EXPECT_LE(picture.box.left + picture.box.width, page.width) << where;
                // The chart's natural width at 96 pixels to the inch, converted to the page's
                // resolution; the pie may be drawn at two thirds of that but no smaller.
                EXPECT_GE(picture.box.width, chart.width() * pdf_check::kDpi / 96 * 2 / 3) << where << ": squeezed";
                // Exactly one match is required on this page, both to show that the title stands
                // with its pie and because its box is the start of the gap measured next.
                const auto titles = pdf_check::WordsOf(page, QStringLiteral("Clients by address"));
                ASSERT_EQ(titles.size(), 1u) << where << ": the title is not on the pie's page " << p + 1;
                // Between them: the warning and the two blank lines the page shows as well.
                const int gap = picture.box.top - titles[0].box.Bottom();
                EXPECT_GE(gap, 0) << where;
                // Measured in heights of the title's line, so the limit does not depend on the
                // resolution.
                EXPECT_LE(gap, 5 * titles[0].box.height) << where << ": a blank between the title and the pie";
            }
            // The lowest word of a table's first column on the page: an address or a piece of a path.
            int lastRow = -1;
            // Finds the lowest table word of the page and counts the addresses on the way. The
            // addresses in the pie's legend are part of a picture and not words, so only table
            // rows add to the count.
            for (size_t w = 0; w < page.words.size(); ++w) {
                const QString& text = page.words[w].text;
                const bool address = text.startsWith(QStringLiteral("10.1."));
                addresses += address ? 1 : 0;
                if ((address || text.contains(QStringLiteral("section-")) || text.startsWith(QStringLiteral("/shop"))) &&
                    (lastRow < 0 || page.words[w].box.top >= page.words[size_t(lastRow)].box.top))
                    lastRow = int(w);
            }
            // The page has no table rows, so there are no column names to expect and no rows to
            // check.
            if (lastRow < 0)
                continue;
            // Both tables may be on the page, so the first column's name of either is accepted.
            EXPECT_TRUE(!pdf_check::WordsOf(page, QStringLiteral("srcip")).empty() ||
                        !pdf_check::WordsOf(page, QStringLiteral("path")).empty())
                << where << ": no column names on page " << p + 1;
            // The lines of the long paths on this page, top to bottom, make whole paths.
            std::vector<std::string> whole;
            for (const auto& request : requests)
                whole.push_back(request.first);
            // Each parted row is reported as a failure of its own and the loop goes on, so one run
            // names every path that was split and the page it was split on.
            for (const std::string& parted :
                 pdf_check::PartedRows(page, QStringLiteral("/shop/catalogue/item-"), whole,
                                       {QStringLiteral("path"), QStringLiteral("10.1."), QStringLiteral("Report"),
                                        QStringLiteral("Generated")}))
                ADD_FAILURE() << where << ": a row parted on page " << p + 1 << ": " << parted;
        }
        EXPECT_EQ(charts, 1) << where;
        // Counted over all pages: a lost row gives fewer, a row repeated at a page break gives
        // more.
        EXPECT_EQ(addresses, 318) << where;
        std::filesystem::remove_all(dir);
    }
}

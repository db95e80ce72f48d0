// Generated report pages loaded in QtWebEngine: every image-map area, when
// clicked, alerts exactly the text made from its raw label; hostile log text
// (quotes, script and style end tags, CR LF, long UTF-8) runs in no frame.
#include "console/results/StringDictionary.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportTestSupport.h"
#include "console/reports/ui/ReportRenderers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <unistd.h>

using namespace report_test;

namespace {

// Before the application object exists: the engine shares GL contexts, runs without its
// sandbox when the tests run as root, and without a GPU.
const bool g_webInit = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

// Keeps the text of an alert and returns at once. The standard page would open a message box, and
// the clicking script would wait for someone to close it.
class AlertPage : public QWebEnginePage {
public:
    std::vector<std::string> alerts;

protected:
    void javaScriptAlert(const QUrl&, const QString& msg) override { alerts.push_back(msg.toStdString()); }
};

// Turns the asynchronous load into a call that waits. The signal is connected before the load
// starts so it can't be missed, and after 30 seconds the timer ends the loop with ok still false,
// so a timeout counts as a failed load.
bool Load(QWebEnginePage& page, const std::filesystem::path& file)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    page.load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    loop.exec();
    return ok;
}

// Waits for the script's answer in a local event loop. After 30 seconds without one the result is
// an invalid QVariant, which reads as 0 or as an empty string.
QVariant RunScript(QWebEnginePage& page, const QString& script)
{
    QEventLoop loop;
    QVariant result;
    page.runJavaScript(script, [&](const QVariant& v) {
        result = v;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Looks in the top window and its direct frames for the mark that the planted scripts would set.
// Gives 'pwned' if one has it, else the number of script elements as text; a window that refuses
// access is passed over.
const char* const kCheckInjected =
    "(function(){var w=[window];for(var i=0;i<window.frames.length;i++)w.push(window.frames[i]);"
    "for(var j=0;j<w.length;j++){try{if(w[j].__pwned)return 'pwned';}catch(e){}}"
    "return document.querySelectorAll('script').length + ''; })()";

} // namespace

TEST(ReportPagesInBrowser, AreasAlertTheirRawLabelsAndNoInjectedScriptRuns)
{
    ASSERT_TRUE(g_webInit);
    const auto dir = MakeTempDir();
    InstallReportRenderers();
    // Grows by two bytes at a time and stops at 254, since 256 would pass the limit of 255. That
    // makes 127 two-byte characters.
    const std::string longUtf8 = [] {
        std::string s;
        while (s.size() + 2 <= 255)
            s += "\xC3\xA9";
        return s;
    }();
    const std::vector<std::string> hostile = {
        "'><script>window.__pwned=1</script>",
        "\");window.__pwned=1;//",
        "');window.__pwned=1;//",
        "</style><script>window.__pwned=1</script>",
        "\"><img src=x onerror=\"window.__pwned=1\">",
        "line1\r\nline2",
        longUtf8,
        "plain",
    };
    std::vector<std::pair<std::string, uint32_t>> rows;
    // The values fall by 5 from 80 to 45, so two rows never share a number and an alert with the
    // wrong row's value is noticed.
    for (size_t i = 0; i < hostile.size(); ++i)
        rows.push_back({hostile[i], uint32_t(80 - 5 * i)});
    GodNode def;
    def["name"].set_str("Hostile '><script>window.__pwned=1");
    def["comment"].set_str("c\r\n[x]");
    def["Appearance Settings"]["Fonts"].make_vec();
    def["Appearance Settings"]["Fonts"].push_back()["Name"].set_str("x'; } </style><script>window.__pwned=1</script>");
    // The order of adding decides the page numbers: the three diagrams become index_1 to index_3,
    // the pages whose alerts are compared at the end. The table and the note come after them.
    for (const char* kind : {"Diagram - 2D Vertical Bar", "Diagram - 2D Horizontal Bar", "Diagram - Pie"}) {
        GodNode& d = AddItem(def, kind);
        // The item count in the name grows with the loop, so the diagrams don't overwrite each
        // other's summary files.
        WriteTextSummary(dir, "s" + std::to_string(def["report_item"].size()), rows, d["summary"]);
        d["sel_type"].set_str("All");
        d["source"].set_str("COUNT(user) from Logins");
        d["name"].set_str("<script>window.__pwned=1</script>");
        PieAdvancedSettings pie;
        pie.colors = {0xFF0000, 0x00FF00};
        pie.Write(d);
    }
    GodNode& table = AddItem(def, "Table");
    WriteTextSummary(dir, "table", rows, table["summary"]);
    table["sel_type"].set_str("All");
    table["var"].set_str("COUNT(<script>window.__pwned=1</script>)");
    table["sum"].set_str("</style><script>window.__pwned=1</script>");
    AddNote(def, "</span><script>window.__pwned=1</script>");

    ReportGenerator gen;
    ReportGenerator::Options o;
    o.resultPath = dir;
    o.login = "<script>window.__pwned=1</script>";
    std::string message;
    ASSERT_TRUE(gen.Start(def, o, message)) << message;
    // Start returns while the generation is still running, so Finish and the folder have to wait
    // until it reports its end.
    while (!gen.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    gen.Finish(ReportGenerator::End::Finished, messages);
    EXPECT_TRUE(messages.empty());
    const auto folder = gen.Folder();

    std::set<std::string> expected;
    for (const auto& [label, value] : rows) {
        // The label as the dictionary keeps it: one with a line break, or too long, is cut and
        // carries its digest.
        std::array<char, StringDictionary::kMaxTextLength> buffer;
        // KeyOf works with a buffer that lives for one round of the loop, so its result is copied
        // into a string here.
        std::string shown(StringDictionary::KeyOf(label.data(), static_cast<int32_t>(label.size()), buffer));
        expected.insert("COUNT for " + shown + " = " + std::to_string(value) + ".");
    }
    for (int n = 0; n <= 5; ++n) {
        AlertPage page;
        ASSERT_TRUE(Load(page, folder / ("index_" + std::to_string(n) + ".html"))) << n;
        const int areas = RunScript(page, "document.querySelectorAll('area').length").toInt();
        // An alert holds the script until the page has handled it, so the list is complete when
        // the script's final value, 1, comes back.
        RunScript(page, "document.querySelectorAll('area').forEach(function(a){a.click();}); 1");
        // The number is compared as well as the set below: a set alone would hide an area that
        // alerts twice or one that stays silent beside a twin.
        EXPECT_EQ(int(page.alerts.size()), areas) << n;
        std::set<std::string> seen(page.alerts.begin(), page.alerts.end());
        if (n >= 1 && n <= 3) {
            EXPECT_EQ(seen, expected) << n;
        }
        // Only the template's own script element exists, and nothing injected ran.
        EXPECT_EQ(RunScript(page, kCheckInjected).toString().toStdString(), "1") << n;
        EXPECT_EQ(RunScript(page, "document.title.replace(/\\u00a0/g, ' ')").toString().toStdString(),
                  "Report Hostile '><script>window.__pwned=1")
            << n;
    }
    // The image factory is global, so it is cleared before later tests run.
    InstallReportImageFactory(nullptr);
    std::filesystem::remove_all(dir);
}

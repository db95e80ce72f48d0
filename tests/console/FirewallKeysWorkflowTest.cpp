// From a fresh installation, by the analyst's clicks: a 300-line firewall log of key=value
// pairs joined by ';', blanks, ',' or tabs, where keys are sometimes absent or empty, come
// earlier on a line than on the picked one (the host first, the size last), begin a line
// (the size where no id is written), share their ending with a longer key ("filesize="
// beside "size="), and "msg" holds free text of several words. The format is defined three
// ways on the second line: each value dragged over and added, each value double-clicked and
// added (the free text dragged), and Predefined Fields; the proposals are kept as they are,
// Mandatory included. Applied to the log, every line matches, every cell of the field values
// holds the line's own key's value or nothing, and COUNT of the host, the user and the size
// from the result tab's Summary gives what awk counts over the same file.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/FilterEditor.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/ResultGridCtrl.h"

using namespace fresh_install;

namespace {

constexpr int kLineCount = 300;
const char* const kKeys[] = {"id", "size", "filesize", "user", "action", "msg", "n", "host"};
const char* const kUsers[] = {"bob", "alice", "x9", "carol"};
const char* const kTexts[] = {"scan", "outside free blanks", "port probe from outside", "text blanks failed free login",
                              "ok"};

// "id=1;size=42;filesize=1234;user=alice;action=deny;msg=outside free blanks;n=1;host=fw1":
// no id on every tenth line from the fourth (the size, or the filesize, begins it), no size
// on every seventeenth from the sixth, a filesize on every third from the second, an empty
// user on every eleventh from the fifth, no msg on every fourth from the fourth, the host
// first on every sixth from the fifth and the size last on every eighth from the seventh.
// The action, the n and the host are on every line.
std::string Record(int i, char joiner)
{
    std::vector<std::string> parts;
    const std::string size = "size=" + std::to_string(i * 37 % 1000 + 5);
    const bool sizeLast = i % 8 == 6;
    if (i % 6 == 4)
        parts.push_back("host=fw" + std::to_string(i % 3));
    if (i % 10 != 3)
        parts.push_back("id=" + std::to_string(i));
    if (i % 17 != 5 && !sizeLast)
        parts.push_back(size);
    if (i % 3 == 1)
        parts.push_back("filesize=" + std::to_string(i * 101 % 9000 + 10));
    parts.push_back(std::string("user=") + (i % 11 == 4 ? "" : kUsers[i % 4]));
    parts.push_back(i % 2 ? "action=deny" : "action=allow");
    if (i % 4 != 3)
        parts.push_back(std::string("msg=") + kTexts[i % 5]);
    parts.push_back("n=" + std::to_string(i % 7));
    if (i % 6 != 4)
        parts.push_back("host=fw" + std::to_string(i % 3));
    if (i % 17 != 5 && sizeLast)
        parts.push_back(size);
    std::string line;
    for (const std::string& p : parts)
        line += (line.empty() ? "" : std::string(1, joiner)) + p;
    return line;
}

// Where the value of `key` stands in `line`: after "key=" where the key begins (the line's
// start, after the joiner or a blank), up to the next key (a letter after the joiner or a
// blank, then name bytes and '=') or the line's end, without the joiners and blanks before
// it. False when the line has no such key.
bool ValueOf(const std::string& line, const std::string& key, char joiner, size_t& from, size_t& to)
{
    const auto apart = [joiner](char c) { return c == joiner || c == ' ' || c == '\t'; };
    for (size_t at = line.find(key + "="); at != std::string::npos; at = line.find(key + "=", at + 1)) {
        if (at > 0 && !apart(line[at - 1]))
            continue;
        from = at + key.size() + 1;
        to = line.size();
        for (size_t p = from + 1; p < line.size(); ++p) {
            if (!std::isalpha(static_cast<unsigned char>(line[p])) || !apart(line[p - 1]))
                continue;
            size_t q = p + 1;
            while (q < line.size() && (std::isalnum(static_cast<unsigned char>(line[q])) || line[q] == '_'))
                ++q;
            if (q < line.size() && line[q] == '=') {
                to = p;
                break;
            }
        }
        while (to > from && apart(line[to - 1]))
            --to;
        return true;
    }
    return false;
}

// awk over the log, the same rule as ValueOf written for awk: "<line>\t<key>\t<value>" for
// each key of kKeys that the line holds with a value.
std::map<std::pair<int, std::string>, std::string> RunAwk(const std::string& log, char joiner, std::string& error)
{
    const char* program = R"AWK(
BEGIN { FS = "\n"; apart = "[" J " \t]" }
{
    n = split("id size filesize user action msg n host", keys, " ")
    for (k = 1; k <= n; k++) {
        if (!match($0, "(^|" apart ")" keys[k] "=")) continue
        rest = substr($0, RSTART + RLENGTH)
        if (match(rest, apart "[A-Za-z][A-Za-z0-9_]*=")) rest = substr(rest, 1, RSTART - 1)
        sub(apart "+$", "", rest)
        if (rest != "") printf "%d\t%s\t%s\n", NR, keys[k], rest
    }
}
)AWK";
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QStringLiteral("-v"), QStringLiteral("J=") + (joiner == '\t' ? QStringLiteral("\\t") : QString(QChar(joiner))),
                                      QString::fromLatin1(program), QString::fromStdString(log)});
    std::map<std::pair<int, std::string>, std::string> values;
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return values;
    }
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        values[{std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1)}] = line.substr(b + 1);
    }
    return values;
}

int ColumnTitled(const QAbstractItemView* view, const QString& title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

enum class Path { Drag, DoubleClick, Predefined };

struct Param {
    char joiner;
    Path path;
};

class FirewallKeysWorkflow : public FreshInstall, public ::testing::WithParamInterface<Param> {
protected:
    std::string WriteLog(char joiner)
    {
        const std::string log = m_root + "/firewall.log";
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLineCount; ++i)
            out << Record(i, joiner) << "\n";
        return log;
    }

    // The value of `key` in the picked line selected (dragged over, or double-clicked), Add
    // Field clicked, the dialog given the key as the field's name and closed with OK,
    // everything else as proposed; the dialog's prefix, Word Offset and Mandatory.
    void SelectAndAdd(CLogView& view, const std::string& line, const std::string& key, char joiner, bool doubleClick,
                      std::string& prefix, bool& wordOffset, bool& mandatory)
    {
        size_t from = 0, to = 0;
        ASSERT_TRUE(ValueOf(line, key, joiner, from, to)) << key;
        PickedLineStrip* strip = view.Strip();
        if (doubleClick) {
            const QPoint at(PickedLineStrip::CharX(static_cast<int>(from) + 1 - strip->FirstVisible()) + 3, 12);
            QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
        } else {
            DragOverPicked(strip, static_cast<int>(from), static_cast<int>(to - 1));
        }
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), line.substr(from, to - from));
            Type(d.NameBox(), QString::fromStdString(key));
            prefix = d.PrefixBox()->isChecked() ? d.PrefixEdit()->text().toStdString() : std::string();
            wordOffset = d.OffsetBox()->isChecked();
            mandatory = d.MandatoryBox()->isChecked();
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // The format saved and applied from the Define tab: every line matches, every cell holds
    // awk's value or nothing, and COUNT of the host, the user and the size gives awk's counts.
    void ExpectTheValuesAwkGives(CLogView& view, const QString& name, char joiner,
                                 const std::map<std::pair<int, std::string>, std::string>& awk)
    {
        ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(view, name));
        m_prompt.texts.clear();
        ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(view));
        Click(view.Button(CLogView::IDC_DATA_MAPPING));
        FieldResultListCtrl* fields = LogResultTabs::Of(view).FieldResults();
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(fields->model()->rowCount(), kLineCount) << Texts();
        for (int r = 0; r < kLineCount; ++r) {
            for (const char* key : kKeys) {
                const int column = ColumnTitled(fields, QString::fromLatin1(key));
                ASSERT_GE(column, 0) << key;
                const QModelIndex cell = fields->model()->index(r, column);
                const auto expected = awk.find({r + 1, key});
                EXPECT_EQ(cell.data().toString().trimmed().toStdString(),
                          expected == awk.end() ? std::string() : expected->second)
                    << key << " on line " << r + 1 << ": " << Record(r, joiner);
            }
        }
        int tuples = 0;
        Then<CSummaryDlg>([&tuples](CSummaryDlg& d) {
            Press(d, QStringLiteral("Add All"));
            tuples = d.TupleListCtrl()->topLevelItemCount();
            Press(d, QStringLiteral("Generate"));
        });
        Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
            EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
        });
        Click(view.Button(CLogView::IDC_SUMMARY));
        ASSERT_TRUE(m_script.empty()) << Texts();
        auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
        ASSERT_NE(summaries, nullptr) << Texts();
        ResultGridCtrl* grid = summaries->Grid();
        std::set<std::string> counted;
        for (int t = 0; t < tuples; ++t) {
            if (t > 0)
                ToolbarCommand(115);   // Next
            QAbstractItemModel* model = grid->model();
            const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
            const std::string field = keyHeader.substr(0, keyHeader.find(" Values"));
            if (field != "host" && field != "user" && field != "size")
                continue;
            SCOPED_TRACE("COUNT(" + field + ")");
            std::map<std::string, long long> shown, expected;
            for (int r = 0; r < model->rowCount(); ++r) {
                const std::string key = model->index(r, 1).data().toString().trimmed().toStdString();
                const long long n = model->index(r, 2).data().toString().remove(',').toLongLong();
                if (!key.empty())
                    shown[key] += n;
            }
            for (const auto& [where, value] : awk)
                if (where.second == field)
                    ++expected[value];
            EXPECT_EQ(shown, expected);
            counted.insert(field);
        }
        EXPECT_EQ(counted, (std::set<std::string>{"host", "size", "user"}));
    }
};

TEST_P(FirewallKeysWorkflow, EveryKeyReadsItsOwnValueOnEveryLineAsAwk)
{
    const auto [joiner, path] = GetParam();
    const std::string log = WriteLog(joiner);
    std::string awkError;
    const auto awk = RunAwk(log, joiner, awkError);
    ASSERT_FALSE(awk.empty()) << awkError;
    // The log is what it says: keys moved, first, sharing an ending, absent and empty.
    ASSERT_EQ(Record(13, joiner).rfind("size=", 0), 0u);
    ASSERT_EQ(Record(4, joiner).rfind("host=", 0), 0u);
    ASSERT_EQ(awk.count({7, "size"}), 1u);   // the size last on the line

    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 1, kLineCount));
    const std::string picked = Record(1, joiner);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), picked);
    if (path == Path::Predefined) {
        Then<CPredefinedFieldsDlg>([joiner](CPredefinedFieldsDlg& d) {
            QRadioButton* mode = d.ModeRadio(joiner == ' ' ? PREDEF_DELIMITER : PREDEF_SEPARATOR);
            QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(6, mode->height() / 2));
            // Mandatory ticked: the dialog proposes it per key from the lines around.
            if (!d.MandatoryBox()->isChecked())
                QTest::mouseClick(d.MandatoryBox(), Qt::LeftButton, {}, QPoint(4, d.MandatoryBox()->height() / 2));
            EXPECT_TRUE(d.MandatoryBox()->isChecked());
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_PREDEF));
        ASSERT_TRUE(m_script.empty()) << Texts();
        std::vector<std::string> proposed;
        for (const auto& r : view->FieldModel()->Rows())
            proposed.push_back(r.name + " " + r.format);
        EXPECT_EQ(proposed, (std::vector<std::string>{"id Decimal Value", "size Decimal Value",
                                                      "filesize Decimal Value", "user Variable String",
                                                      "action Variable String", "msg Variable String",
                                                      "n Decimal Value", "host Variable String"}))
            << picked;
        // Mandatory only where every line around holds the key, as the Field dialog proposes it.
        int k = 0;
        for (const char* key : kKeys) {
            const FieldDef* f = view->Editor().FieldAt(k++);
            ASSERT_NE(f, nullptr);
            EXPECT_STREQ(f->Prefix, (std::string(key) + "=").c_str());
            EXPECT_EQ(f->Mandatory != 0, std::string(key) == "action" || std::string(key) == "n" ||
                                             std::string(key) == "host")
                << key;
        }
    } else {
        for (const char* key : kKeys) {
            SCOPED_TRACE(key);
            std::string prefix;
            bool wordOffset = true, mandatory = true;
            // Free text of several words is dragged over: a double click takes one word.
            const bool doubleClick = path == Path::DoubleClick && std::string(key) != "msg";
            ASSERT_NO_FATAL_FAILURE(SelectAndAdd(*view, picked, key, joiner, doubleClick, prefix, wordOffset, mandatory));
            // The key alone, found wherever a key begins: no word number ties it to a place.
            EXPECT_EQ(prefix, std::string(key) + "=");
            EXPECT_FALSE(wordOffset);
            EXPECT_EQ(mandatory, std::string(key) == "action" || std::string(key) == "n" || std::string(key) == "host");
        }
        ASSERT_EQ(view->Editor().FieldCount(), static_cast<int>(std::size(kKeys))) << Texts();
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheValuesAwkGives(*view, QStringLiteral("firewall"), joiner, awk));
}

INSTANTIATE_TEST_SUITE_P(
    JoinersAndPaths, FirewallKeysWorkflow,
    ::testing::Values(Param{';', Path::Drag}, Param{';', Path::DoubleClick}, Param{';', Path::Predefined},
                      Param{' ', Path::Drag}, Param{' ', Path::DoubleClick}, Param{' ', Path::Predefined},
                      Param{',', Path::Drag}, Param{',', Path::DoubleClick}, Param{',', Path::Predefined},
                      Param{'\t', Path::Drag}, Param{'\t', Path::DoubleClick}, Param{'\t', Path::Predefined}),
    [](const ::testing::TestParamInfo<Param>& info) {
        const char* joiner = info.param.joiner == ';' ? "Semicolon" : info.param.joiner == ' ' ? "Blank"
                             : info.param.joiner == ',' ? "Comma" : "Tab";
        const char* path = info.param.path == Path::Drag ? "Dragged" : info.param.path == Path::DoubleClick
                                                                           ? "DoubleClicked" : "Predefined";
        return std::string(joiner) + path;
    });

}  // namespace

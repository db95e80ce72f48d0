// From a fresh installation, by the analyst's clicks: a log of key=value records joined with
// ';' (and the same records joined with blanks), where a key is sometimes absent, sometimes
// empty, and sits at another word of the line when a key before it is absent or another one
// is inserted. The second line is picked on the Define page, each of its values dragged over
// and added with Add Field, the dialog's proposals kept (only the field's name typed); the
// format is applied to the log. Every cell of the field values shows the line's own key's
// value or nothing, and COUNT of the text fields gives what awk counts over the same file.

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

constexpr int kLineCount = 140;
const char* const kKeys[] = {"size", "code", "user", "src", "host", "day", "stamp"};
const char* const kUsers[] = {"bob", "alice", "x9"};
const char* const kHosts[] = {"fw1", "db02", "gw-3", "fw1"};
const char* const kDays[] = {"08/21/2040", "01/02/1999", "12/31/2099", "07/04/1976"};
const char* const kStamps[] = {"20400821233941", "19991231235959", "21050101000000"};

// "id=1;size=17;code=1f;user=alice;src=10.1.2.1;host=db02;day=08/21/2040;stamp=20400821233941":
// no code on every seventh line (the first among them), an empty user on every fifth, an
// empty address on every ninth, a key "tag" inserted before the user on every fourth, no
// size on every thirteenth line past the sixtieth (far from the picked one), no stamp on
// every eighth, no id on every tenth from the eighth on (the size, or the code where the
// size is missing too, begins the line). The host and the day are on every line.
std::string Record(int i, char joiner)
{
    std::vector<std::string> parts;
    if (i % 10 != 7)
        parts.push_back("id=" + std::to_string(i));
    if (!(i >= 60 && i % 13 == 0))
        parts.push_back("size=" + std::to_string(i * 37 % 1000 + 5));
    if (i % 7 != 0) {
        static const char* const codes[] = {"1f", "a0b", "c3", "ffe"};
        parts.push_back(std::string("code=") + codes[i % 4]);
    }
    if (i % 4 == 2)
        parts.push_back("tag=t" + std::to_string(i % 3));
    parts.push_back(std::string("user=") + (i % 5 == 3 ? "" : kUsers[i % 3]));
    parts.push_back(i % 9 == 4 ? std::string("src=") : "src=10.1.2." + std::to_string(i % 250));
    parts.push_back(std::string("host=") + kHosts[i % 4]);
    parts.push_back(std::string("day=") + kDays[i % 4]);
    if (i % 8 != 5)
        parts.push_back(std::string("stamp=") + kStamps[i % 3]);
    std::string line;
    for (const std::string& p : parts)
        line += (line.empty() ? "" : std::string(1, joiner)) + p;
    return line;
}

// awk over the log: "<line> <key> <value>" for each key of kKeys that the line holds with a
// value (the bytes after "key=" up to the next ';', blank or the line's end), the key at the
// line's start or after a ';' or a blank.
std::map<std::pair<int, std::string>, std::string> RunAwk(const std::string& log, std::string& error)
{
    const char* program = R"AWK(
{
    n = split("size code user src host day stamp", keys, " ")
    for (k = 1; k <= n; k++)
        if (match($0, "(^|[; ])" keys[k] "=[^; ]+")) {
            v = substr($0, RSTART, RLENGTH); sub(/^[; ]/, "", v); sub(/^[^=]*=/, "", v)
            print NR, keys[k], v
        }
}
)AWK";
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QString::fromLatin1(program), QString::fromStdString(log)});
    std::map<std::pair<int, std::string>, std::string> values;
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return values;
    }
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int number = 0;
        std::string key, value;
        words >> number >> key >> value;
        values[{number, key}] = value;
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

// What the Field dialog proposed for a dragged value.
struct Proposal {
    std::string prefix;   // empty when "Prefix :" is not ticked
    bool wordOffset = false;
    bool mandatory = false;
    std::string format;
    std::string subFormat;
};

class SeparatedKeysWorkflow : public FreshInstall, public ::testing::WithParamInterface<char> {
protected:
    // The log of kLineCount records joined with `joiner`; its path.
    std::string WriteLog(char joiner)
    {
        const std::string log = m_root + "/separated.log";
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLineCount; ++i)
            out << Record(i, joiner) << "\n";
        return log;
    }

    // The value of `key` in the picked line dragged over, Add Field clicked, the dialog given
    // the key as the field's name and closed with OK, everything else as proposed.
    Proposal DragAndAdd(CLogView& view, const std::string& line, const std::string& key)
    {
        const size_t keyAt = line.find(key + "=");
        const size_t at = keyAt + key.size() + 1;
        size_t end = at;
        while (end < line.size() && line[end] != ';' && line[end] != ' ')
            ++end;
        DragOverPicked(view.Strip(), static_cast<int>(at), static_cast<int>(end - 1));
        Proposal p;
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), line.substr(at, end - at));
            Type(d.NameBox(), QString::fromStdString(key));
            p.prefix = d.PrefixBox()->isChecked() ? d.PrefixEdit()->text().toStdString() : std::string();
            p.wordOffset = d.OffsetBox()->isChecked();
            p.mandatory = d.MandatoryBox()->isChecked();
            p.format = d.FormatBox()->currentText().toStdString();
            p.subFormat = d.SubFormatBox()->isEnabled() ? d.SubFormatBox()->currentText().toStdString() : std::string();
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        m_script.clear();
        return p;
    }

    // The format defined on the Define page saved as `name` and applied to the log from the
    // Define tab: every line matches, every cell of the field values (Data Mapping) shows the
    // line's own key's value or nothing, and COUNT of the host, the user and the size from
    // the result tab's Summary gives awk's counts.
    void ExpectTheValuesAwkGives(CLogView& view, const QString& name, char joiner,
                                 const std::map<std::pair<int, std::string>, std::string>& awk)
    {
        ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(view, name));

        // ---- applied to the log from the Define tab's Apply: every line matches.
        m_prompt.texts.clear();
        ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(view));
        Click(view.Button(CLogView::IDC_DATA_MAPPING));
        FieldResultListCtrl* fields = LogResultTabs::Of(view).FieldResults();
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(fields->model()->rowCount(), kLineCount) << Texts();

        // ---- every cell: the line's own key's value, or nothing.
        for (int r = 0; r < kLineCount; ++r) {
            const std::string line = Record(r, joiner);
            for (const char* key : kKeys) {
                const int column = ColumnTitled(fields, QString::fromLatin1(key));
                ASSERT_GE(column, 0) << key;
                const QModelIndex cell = fields->model()->index(r, column);
                fields->scrollTo(cell);
                const auto expected = awk.find({r + 1, key});
                EXPECT_EQ(cell.data().toString().trimmed().toStdString(),
                          expected == awk.end() ? std::string() : expected->second)
                    << key << " on line " << r + 1 << ": " << line;
            }
        }

        // ---- COUNT of the text fields from the result tab's Summary: the counts awk makes.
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
                if (!key.empty())   // the lines without a value of the field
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

TEST_P(SeparatedKeysWorkflow, DraggedKeysReadTheirOwnValuesOnEveryLineAsAwk)
{
    const char joiner = GetParam();
    const std::string log = WriteLog(joiner);
    std::string awkError;
    const auto awk = RunAwk(log, awkError);
    ASSERT_FALSE(awk.empty()) << awkError;

    // ---- the Define page: Pick Line on the second line, each value dragged and added.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 1, kLineCount));
    const std::string picked = Record(1, joiner);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), picked);
    std::map<std::string, Proposal> proposals;
    for (const char* key : kKeys) {
        SCOPED_TRACE(key);
        const Proposal p = DragAndAdd(*view, picked, key);
        proposals[key] = p;
        // The key names the field wherever it stands: no word number ties it to a position,
        // and the prefix is the key alone, found wherever a key begins (the line's start,
        // the joiner).
        EXPECT_FALSE(p.wordOffset);
        EXPECT_EQ(p.prefix, std::string(key) + "=");
        // Mandatory only for the host and the day, which every line holds with a value.
        EXPECT_EQ(p.mandatory, std::string(key) == "host" || std::string(key) == "day");
    }
    ASSERT_EQ(view->Editor().FieldCount(), static_cast<int>(std::size(kKeys))) << Texts();
    EXPECT_EQ(proposals["size"].format, "Decimal Value");
    EXPECT_EQ(proposals["src"].format, "IP V4 Address");
    EXPECT_EQ(proposals["day"].format, "Date/Time");
    EXPECT_EQ(proposals["day"].subFormat, "mm dd yyyy");
    EXPECT_EQ(proposals["stamp"].format, "Date/Time");
    EXPECT_EQ(proposals["stamp"].subFormat, "YYYYmmddHHmmss");
    ASSERT_NO_FATAL_FAILURE(ExpectTheValuesAwkGives(*view, QStringLiteral("separated"), joiner, awk));
}

// Predefined Fields on the second line: by delimiter ('=' and Space) on the blank-joined log,
// by separator (';', as proposed) on the ';'-joined one, Mandatory unticked. Each key becomes a
// field named after it, typed from its value, holding the value without its key; the last key
// of a line reads its own value only.
TEST_P(SeparatedKeysWorkflow, PredefinedFieldsReadTheirOwnKeysValuesOnEveryLineAsAwk)
{
    const char joiner = GetParam();
    const std::string log = WriteLog(joiner);
    std::string awkError;
    const auto awk = RunAwk(log, awkError);
    ASSERT_FALSE(awk.empty()) << awkError;

    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 1, kLineCount));
    Then<CPredefinedFieldsDlg>([joiner](CPredefinedFieldsDlg& d) {
        QRadioButton* mode = d.ModeRadio(joiner == ' ' ? PREDEF_DELIMITER : PREDEF_SEPARATOR);
        QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(6, mode->height() / 2));
        if (joiner == ' ') {
            EXPECT_EQ(d.LeftBox()->currentText(), QStringLiteral("="));
            EXPECT_EQ(d.RightBox()->currentText(), QStringLiteral("Space"));
        } else {
            EXPECT_EQ(d.FieldSeparatorBox()->currentText(), QStringLiteral(";"));
        }
        if (d.MandatoryBox()->isChecked())
            QTest::mouseClick(d.MandatoryBox(), Qt::LeftButton, {}, QPoint(4, d.MandatoryBox()->height() / 2));
        Press(d, QStringLiteral("OK"));
    });
    Click(view->Button(CLogView::IDC_PREDEF));
    ASSERT_TRUE(m_script.empty()) << Texts();
    std::vector<std::string> proposed;
    for (const auto& r : view->FieldModel()->Rows())
        proposed.push_back(r.name + " " + r.format + " [" + r.value + "]");
    EXPECT_EQ(proposed, (std::vector<std::string>{
                            "id Decimal Value [1]", "size Decimal Value [42]", "code Variable String [a0b]",
                            "user Variable String [alice]", "src IP V4 Address [10.1.2.1]", "host Variable String [db02]",
                            "day mm dd yyyy [01/02/1999]", "stamp YYYYmmddHHmmss [19991231235959]"}))
        << Record(1, joiner);
    ASSERT_NO_FATAL_FAILURE(ExpectTheValuesAwkGives(*view, QStringLiteral("predefined"), joiner, awk));
}

INSTANTIATE_TEST_SUITE_P(Joiners, SeparatedKeysWorkflow, ::testing::Values(';', ' '),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string(info.param == ';' ? "Semicolon" : "Blank");
                         });

}  // namespace

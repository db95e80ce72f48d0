// From a fresh installation, by the analyst's clicks: a log whose lines carry a hexadecimal
// code and a decimal size after their keys, some of them not values of their field's format
// ("code=zz", "size=zz") before a later key that holds one ("day=32/01/2024",
// "size=7"), a size past 32 bits ("size=1234567890123", out of range), and hexadecimal codes
// followed by other bytes ("ff:ee", "0x1F.5", "DEAD-BEEF").
// The fields are picked on the Define page with the prefixes it proposes (Mandatory unticked),
// the format applied to the log and MIN, MAX, SUM and COUNT made of both fields from the result
// tab's Summary button. A field reads its key's value or nothing, a hexadecimal value ends
// where awk's strtonum ends it, and every answer is the one awk gives over the same file.

#include "tests/console/FreshInstallFixture.h"

#include "common/logformat/LineSplitter.h"
#include "console/results/CaptureMarks.h"
#include "console/filters/FieldDialogModel.h"
#include "console/filters/FieldMarks.h"
#include "console/filters/FilterEditor.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"

using namespace fresh_install;

namespace {

const char* const kCodes[] = {"10", "zz", "ff:ee", "0x1F.5", "DEAD-BEEF", "7fffffff", "0"};
const char* const kSizes[] = {"5", "1234567890123", "77", "zz", "-9", "2048", "1500", "12.5"};
const char* const kDays[] = {"01/01/2024", "32/01/2024", "15/06/2024"};
constexpr int kLineCount = 42;

// "Dec 13 10:00:07 gate svc: code=10 size=5 day=01/01/2024 user=u7"
std::string LogLine(int i)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "Dec 13 10:%02d:%02d", i / 60, i % 60);
    return std::string(stamp) + " gate svc: code=" + kCodes[i % std::size(kCodes)] +
           " size=" + kSizes[i % std::size(kSizes)] + " day=" + kDays[i % std::size(kDays)] + " user=u" +
           std::to_string(i % 5);
}

// awk over the log: the code is the run of hexadecimal digits (after "0x") right after
// "code=", the size the decimal digits (one '.' at most, an optional '-') right after "size="
// up to a byte that is no digit or dot, out of range past 32 bits (left out of MIN, MAX and
// SUM, counted as "(out of range)"); a key without such a value has none. Each answer line is "<FUNCTION> <field> <result>" or "COUNT <field> <key> <count>".
const char* const kAwkProgram = R"AWK(
{
    if (match($0, / code=(0[xX])?[0-9A-Fa-f]+/)) {
        s = tolower(substr($0, RSTART + 6, RLENGTH - 6)); if (substr(s, 1, 2) == "0x") s = substr(s, 3)
        h = 0
        for (i = 1; i <= length(s); i++) h = h * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        hn++; hs += h
        if (hn == 1 || h > hmax) hmax = h
        if (hn == 1 || h < hmin) hmin = h
        hc[sprintf("%x", h)]++
    }
    if (match($0, / size=-?[0-9][0-9.]*/)) {
        t = substr($0, RSTART + 6, RLENGTH - 6); neg = substr(t, 1, 1) == "-"; if (neg) t = substr(t, 2)
        dots = gsub(/\./, "", t)
        if (dots <= 1 && (neg ? t + 0 > 2147483648 : t + 0 > 2147483647)) {
            dc["(out_of_range)"]++
        } else if (dots <= 1) {
            d = (neg ? -1 : 1) * t
            dn++; ds += d
            if (dn == 1 || d > dmax) dmax = d
            if (dn == 1 || d < dmin) dmin = d
            dc[sprintf("%d", d)]++
        }
    }
}
END {
    printf "MAX code %x\nMIN code %x\nSUM code %.0f\n", hmax, hmin, hs
    printf "MAX size %.0f\nMIN size %.0f\nSUM size %.0f\n", dmax, dmin, ds
    for (k in hc) printf "COUNT code %s %d\n", k, hc[k]
    for (k in dc) printf "COUNT size %s %d\n", k, dc[k]
}
)AWK";

struct AwkAnswer {
    std::string result;
    std::map<std::string, long long> counts;
};
using AwkAnswers = std::map<std::pair<std::string, std::string>, AwkAnswer>;

AwkAnswers RunAwk(const std::string& log, std::string& error)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QString::fromLatin1(kAwkProgram), QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return {};
    }
    AwkAnswers answers;
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string function, field;
        words >> function >> field;
        AwkAnswer& a = answers[{function, field}];
        if (function == "COUNT") {
            std::string key;
            long long n = 0;
            words >> key >> n;
            a.counts[key] += n;
        } else {
            words >> a.result;
        }
    }
    return answers;
}

class KeyedValuesWorkflow : public FreshInstall {
protected:
    // `text` at `at` of the picked line dragged over, Add Field clicked; the dialog given the
    // name and the format, Mandatory unticked, its proposed prefix kept; returns that prefix.
    std::string AddField(CLogView& view, size_t at, const std::string& text, const QString& name,
                         const QString& format)
    {
        DragOverPicked(view.Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
        std::string prefix;
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), text);
            Type(d.NameBox(), name);
            Choose(d.FormatBox(), format);
            if (d.MandatoryBox()->isChecked())
                QTest::mouseClick(d.MandatoryBox(), Qt::LeftButton, {}, QPoint(4, d.MandatoryBox()->height() / 2));
            EXPECT_FALSE(d.MandatoryBox()->isChecked());
            prefix = d.PrefixBox()->isChecked() ? d.PrefixEdit()->text().toStdString() : std::string();
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        m_script.clear();
        return prefix;
    }
};

TEST_F(KeyedValuesWorkflow, FieldsReadTheirKeysValuesOnlyAsAwk)
{
    const std::string log = m_root + "/keyed.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLineCount; ++i)
            out << LogLine(i) << "\n";
    }
    std::string awkError;
    const AwkAnswers awk = RunAwk(log, awkError);
    ASSERT_EQ(awk.size(), 8u) << awkError;

    // ---- the Define page: the code and the size picked from the first line.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLineCount));
    const std::string first = LogLine(0);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), first);
    EXPECT_EQ(AddField(*view, first.find("code=10") + 5, "10", QStringLiteral("code"), QStringLiteral("Hexadecimal Value")),
              "code=");
    EXPECT_EQ(AddField(*view, first.find("size=5") + 5, "5", QStringLiteral("size"), QStringLiteral("Decimal Value")),
              "size=");
    ASSERT_EQ(view->Editor().FieldCount(), 2) << Texts();
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("keyed")));

    // ---- applied to the log from the Define tab's Apply.
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    Click(view->Button(CLogView::IDC_DATA_MAPPING));

    // ---- Summary from the result tab: COUNT, MAX, MIN and SUM, each with Add All.
    int tuples = 0;
    Then<CSummaryDlg>([&tuples](CSummaryDlg& d) {
        Press(d, QStringLiteral("Add All"));
        for (const char* function : {"MAX", "MIN", "SUM"}) {
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
            Choose(d.FunctionBox(), QString::fromLatin1(function));
            Press(d, QStringLiteral("Add All"));
        }
        tuples = d.TupleListCtrl()->topLevelItemCount();
        Press(d, QStringLiteral("Generate"));
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
        EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
    });
    Click(view->Button(CLogView::IDC_SUMMARY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
    ASSERT_NE(summaries, nullptr) << Texts();
    ResultGridCtrl* grid = summaries->Grid();

    std::set<std::pair<std::string, std::string>> seen;
    for (int t = 0; t < tuples; ++t) {
        if (t > 0)
            ToolbarCommand(115);   // Next
        QAbstractItemModel* model = grid->model();
        const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
        const std::string resultHeader = model->headerData(2, Qt::Horizontal).toString().toStdString();
        const std::string function = resultHeader.substr(0, resultHeader.find(' '));
        const size_t from = keyHeader.starts_with("# ") ? 2 : 0;
        const std::string field = keyHeader.substr(from, keyHeader.find(" Values") - from);
        SCOPED_TRACE(function + "(" + field + ")");
        if (field.starts_with("[Filter "))
            continue;
        seen.insert({function, field});
        const auto answer = awk.find({function, field});
        ASSERT_NE(answer, awk.end());
        if (function == "COUNT") {
            std::map<std::string, long long> counted;
            for (int r = 0; r < model->rowCount(); ++r) {
                std::string key = model->index(r, 1).data().toString().trimmed().toStdString();
                if (key == value_marks::kOutOfRangeText)
                    key = "(out_of_range)";
                if (key.empty())   // the lines without a value of the field
                    continue;
                counted[key] += model->index(r, 2).data().toString().remove(',').toLongLong();
            }
            EXPECT_EQ(counted, answer->second.counts);
        } else {
            ASSERT_EQ(model->rowCount(), 1);
            EXPECT_EQ(model->index(0, 2).data().toString().remove(',').trimmed().toStdString(), answer->second.result);
        }
    }
    EXPECT_EQ(seen.size(), awk.size());
}


// "evt n=3 user=u3 code=7fffffff size=0 src=192.168.1.3 day=02/29/2024"; every fourth line
// has no size key, and its day is the 31st of March.
std::string EventLine(int i)
{
    char line[160];
    if (i % 4 == 3)
        std::snprintf(line, sizeof line, "evt n=%d user=u%d code=%x src=10.0.0.%d day=03/31/2024", i, i % 5,
                      0x7ffffff0 + i, i % 250);
    else
        std::snprintf(line, sizeof line, "evt n=%d user=u%d code=%x size=%d src=192.168.1.%d day=02/29/2024", i,
                      i % 5, 0x7ffffff0 + i, i * 7, i % 250);
    return line;
}

// The value after " key=" up to the next blank, as awk's match() finds it; empty when the
// key is absent.
std::string AfterKey(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// The Define page, by mouse drags on its picked line, proposes for each value the key
// before it with its separator, as the Field dialog's model proposes for the value alone;
// the fields accepted as proposed read each line's own key or nothing.
TEST_F(KeyedValuesWorkflow, ADraggedValueIsProposedAfterItsKeyAndReadsOnlyIt)
{
    constexpr int kEvents = 40;
    const std::string log = m_root + "/events.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kEvents; ++i)
            out << EventLine(i) << "\n";
    }
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kEvents));
    const std::string first = EventLine(0);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), first);

    struct Pick {
        const char* key;
        const char* format;
    } const picks[] = {{"code", "Hexadecimal Value"}, {"size", "Decimal Value"}, {"src", "IP V4 Address"}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.key);
        const std::string value = AfterKey(first, p.key);
        const size_t at = first.find(std::string(" ") + p.key + "=") + std::strlen(p.key) + 2;
        // The model alone, on the same span of the same line.
        FilterEditor alone;
        alone.PickLine(first);
        alone.Selection().start = static_cast<int>(at);
        alone.Selection().end = static_cast<int>(at + value.size());
        FieldDef record{};
        record.num_id = -1;
        FieldDialogModel model(FieldDialogModel::NewMode, record, alone);
        model.OnInitDialog();
        ASSERT_TRUE(model.prefixBox.checked);
        EXPECT_EQ(model.prefixText.text, std::string(p.key) + "=");   // the key alone

        DragOverPicked(view->Strip(), static_cast<int>(at), static_cast<int>(at + value.size() - 1));
        std::string proposed;
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), value);
            Type(d.NameBox(), QString::fromLatin1(p.key));
            Choose(d.FormatBox(), QString::fromLatin1(p.format));
            proposed = d.PrefixBox()->isChecked() ? d.PrefixEdit()->text().toStdString() : std::string();
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_ADD_FIELD));
        m_script.clear();
        EXPECT_EQ(proposed, model.prefixText.text);
    }
    ASSERT_EQ(view->Editor().FieldCount(), 3) << Texts();

    // Every line split with the defined fields: each reads its own key's value, or
    // nothing where the key is absent (and the line still matches).
    for (int i = 0; i < kEvents; ++i) {
        std::string line = EventLine(i);
        SCOPED_TRACE(line);
        ParsedLine out;
        ASSERT_GT(applyFilter(&view->Editor().Model(), line.data(), static_cast<int>(line.size()), &out), 0);
        for (int k = 0; k < 3; ++k) {
            const FieldValue& v = out.values[k];
            EXPECT_EQ(v.length > 0 ? std::string(v.text, static_cast<size_t>(v.length)) : std::string(),
                      AfterKey(line, picks[k].key))
                << picks[k].key;
        }
    }
}

// "svc: msg=hello big world n=42 size=12345678901234567890123 x": the message's words vary
// from line to line, every fifth line has no n key, and the sizes run from 1 to 23 digits.
std::string MessageLine(int i)
{
    static const char* const kWords[] = {"hello big world", "one", "disk full on sda1", "retry"};
    std::string size;
    for (int d = 0; d <= i % 23; ++d)
        size += static_cast<char>('1' + (i + d) % 9);
    std::string line = std::string("svc: msg=") + kWords[i % std::size(kWords)];
    if (i % 5 != 4)
        line += " n=" + std::to_string(i * 3);
    return line + " size=" + size + " x";
}

// The Define page: the message dragged and read "Till the next field", the count and the size
// dragged after their keys. The message ends before the next field's key and value, the size
// reads whole at any length, and its mark on the line (the highlight) covers all its digits.
TEST_F(KeyedValuesWorkflow, TextTillTheNextFieldAndLongNumbersReadAsTheLogHoldsThem)
{
    constexpr int kMessages = 46;
    const std::string log = m_root + "/messages.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kMessages; ++i)
            out << MessageLine(i) << "\n";
    }
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kMessages));
    const std::string first = MessageLine(0);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), first);

    struct Pick {
        const char* key;
        const char* value;
        const char* format;
        bool tillNext;
    } const picks[] = {{"msg", "hello", "Variable String", true},
                       {"n", "0", "Decimal Value", false},
                       {"size", "1", "Decimal Value", false}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.key);
        const size_t at = first.find(std::string(p.key) + "=") + std::strlen(p.key) + 1;
        DragOverPicked(view->Strip(), static_cast<int>(at), static_cast<int>(at + std::strlen(p.value) - 1));
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), p.value);
            Type(d.NameBox(), QString::fromLatin1(p.key));
            if (d.FormatBox()->currentText() != QString::fromLatin1(p.format))
                Choose(d.FormatBox(), QString::fromLatin1(p.format));
            if (d.MandatoryBox()->isChecked())
                QTest::mouseClick(d.MandatoryBox(), Qt::LeftButton, {}, QPoint(4, d.MandatoryBox()->height() / 2));
            // After its key, wherever the key stands.
            if (d.OffsetBox()->isChecked())
                QTest::mouseClick(d.OffsetBox(), Qt::LeftButton, {}, QPoint(4, d.OffsetBox()->height() / 2));
            EXPECT_TRUE(d.PrefixBox()->isChecked());
            if (p.tillNext) {
                if (!d.CountBox()->isChecked())
                    QTest::mouseClick(d.CountBox(), Qt::LeftButton, {}, QPoint(4, d.CountBox()->height() / 2));
                Choose(d.CountModeBox(), QStringLiteral("Till the next field"));
            }
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_ADD_FIELD));
        m_script.clear();
    }
    ASSERT_EQ(view->Editor().FieldCount(), 3) << Texts();

    for (int i = 0; i < kMessages; ++i) {
        std::string line = MessageLine(i);
        SCOPED_TRACE(line);
        ParsedLine out;
        ASSERT_GT(applyFilter(&view->Editor().Model(), line.data(), static_cast<int>(line.size()), &out), 0);
        auto text = [&](int k) {
            const FieldValue& v = out.values[k];
            return v.length > 0 ? std::string(v.text, static_cast<size_t>(v.length)) : std::string();
        };
        const std::string size = AfterKey(line, "size");
        const size_t msgFrom = line.find("msg=") + 4;
        const size_t msgEnd = line.find(i % 5 != 4 ? " n=" : " size=");
        EXPECT_EQ(text(0), line.substr(msgFrom, msgEnd - msgFrom));
        EXPECT_EQ(text(1), AfterKey(line, "n"));
        EXPECT_EQ(text(2), size);
        // The size's mark on the line spans its whole text.
        std::vector<std::pair<int, int>> marks;
        ForEachFieldMark(out, 3, [&](auto offset, auto length, int k) {
            if (k == 2)
                marks.emplace_back(static_cast<int>(offset), static_cast<int>(length));
        });
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(line.substr(static_cast<size_t>(marks[0].first), static_cast<size_t>(marks[0].second)), size);
    }
}

}  // namespace

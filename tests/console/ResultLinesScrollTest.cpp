// From a fresh installation, by the administrator's clicks: the log format "ssh" made from a
// small log, then applied to logs of a few shapes. In the result tab the person drags both
// scroll bars to their ends (clicks in the bars' troughs until they go no further) and looks
// at what the list shows there: the ends of the lines, never a blank stretch past them nor
// blank rows past the last one; every line, a line cut at its shown bytes too, is drawn to
// its end.

#include "tests/console/FreshInstallFixture.h"

#include "console/logs/ui/HitLineListCtrl.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>

using namespace fresh_install;

namespace {

// Clicks the trough of `bar` past its handle until the bar goes no further, as a person
// pages to the end of a list; nothing when the bar cannot move.
void PageToEnd(QScrollBar* bar)
{
    for (int click = 0; click < 2000 && bar->isVisible() && bar->value() < bar->maximum(); ++click) {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.upsideDown = bar->invertedAppearance();
        const QRect page = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddPage, bar);
        ASSERT_TRUE(page.isValid());
        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, page.center());
        QCoreApplication::processEvents();
        if (bar->value() == before)
            break;
    }
}

// A pixel of text: dark and grey (field marks, the green numbers and the selected row's
// colours are not).
bool Ink(const QColor& c)
{
    return qGray(c.rgb()) < 100 && std::abs(c.red() - c.green()) < 40 && std::abs(c.green() - c.blue()) < 40;
}

// The rightmost pixel of text in the part of the list right of the pinned "Line #"; -1 for none.
int RightmostInk(HitLineListCtrl& lines)
{
    const QImage shot = lines.viewport()->grab().toImage();
    int right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = shot.width() - 1; x > std::max(right, lines.PinnedWidth()); --x)
            if (Ink(shot.pixelColor(x, y))) {
                right = x;
                break;
            }
    return right;
}

std::string SshLine(int i, const std::string& tail = {})
{
    return "Dec 13 10:01:" + std::to_string(10 + i % 50) + " gate sshd[" + std::to_string(500 + i) +
           "]: Failed password for root from 10.0.0." + std::to_string(i % 7 + 1) + " port " +
           std::to_string(51000 + i) + " ssh2" + tail + "\n";
}

}  // namespace

TEST_F(FreshInstall, TheResultLinesScrollToTheirEndsAndNoFurther)
{
    NewLogFormat(QStringLiteral("ssh"));
    auto* view = qobject_cast<CLogView*>(m_frame->RightView());
    ASSERT_NE(view, nullptr);

    struct Case {
        const char* what;
        int lines;          // short sshd lines
        std::string extra;  // one more line after them
    };
    const Case cases[] = {
        {"the small log", 20, {}},
        {"a line wider than the tab", 20, SshLine(99, " " + std::string(400, 'w'))},
        {"a line longer than the list shows", 20, SshLine(99, " " + std::string(40000, 'c'))},
        {"more lines than the tab holds", 300, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = m_root + "/shape" + std::to_string(n++) + ".log";
        {
            std::ofstream out(log, std::ios::binary);
            for (int i = 0; i < c.lines; ++i)
                out << SshLine(i);
            out << c.extra;
        }
        const int rows = c.lines + (c.extra.empty() ? 0 : 1);
        Then<CApplyFilterOptionsDlg>([log](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), QString::fromStdString(log));
            if (!o.DisplayBox()->isChecked())
                Click(o.DisplayBox());
            Press(o, QStringLiteral("OK"));
        });
        Then<CApplyFilterDlg>([](CApplyFilterDlg& p) {
            ASSERT_TRUE(PumpUntil([&] { return p.Completed(); }, 60000));
            Click(p.OkButton());
        });
        Click(view->Button(CLogView::IDC_APPLY));
        ASSERT_TRUE(m_script.empty()) << Texts();
        HitLineListCtrl* lines = view->HitLines();
        ASSERT_TRUE(lines->isVisible());
        ASSERT_EQ(lines->model()->rowCount(), rows);
        Settle();

        PageToEnd(lines->verticalScrollBar());
        PageToEnd(lines->horizontalScrollBar());
        Settle();
        QScrollBar* across = lines->horizontalScrollBar();
        QScrollBar* down = lines->verticalScrollBar();
        EXPECT_EQ(across->value(), across->maximum());
        EXPECT_EQ(down->value(), down->maximum());

        // Rows: the last one ends the list, or all of them show from its top.
        const QRect last = lines->visualRect(lines->model()->index(rows - 1, 1));
        if (down->maximum() > 0)
            EXPECT_EQ(last.bottom() + 2, lines->viewport()->height()) << "blank rows past the last one";
        else
            EXPECT_EQ(lines->visualRect(lines->model()->index(0, 1)).top(), 0);

        // Columns: text is shown at the end; when the lines are wider than the list, their
        // widest one ends at its right edge.
        const int ink = RightmostInk(*lines);
        EXPECT_GT(ink, lines->PinnedWidth()) << "the list shows no text at the end of its scroll bar ("
                                             << across->maximum() << " pixels across)";
        const QFontMetricsF metrics(lines->font());
        if (across->maximum() > 0) {
            EXPECT_GE(ink, lines->viewport()->width() - 2 * metrics.horizontalAdvance(QLatin1Char('0')) - 12)
                << "blank space right of the widest line";
        }
        // Each line shown is drawn whole in its cell, and the cells end in the list.
        const int bottom = lines->rowAt(lines->viewport()->height() - 1);
        for (int row = lines->rowAt(0); row >= 0 && row <= (bottom < 0 ? rows - 1 : bottom); ++row) {
            const QModelIndex cell = lines->model()->index(row, 1);
            const QRect rect = lines->visualRect(cell);
            EXPECT_LE(metrics.horizontalAdvance(cell.data().toString()), rect.width() - 4) << "row " << row << " is drawn cut";
            EXPECT_LE(rect.right(), lines->viewport()->width()) << "row " << row;
        }
        // A line past what the list reads says so at its end.
        if (c.extra.size() > 16384) {
            const QString cut = lines->model()->index(rows - 1, 1).data().toString();
            EXPECT_TRUE(cut.contains(QStringLiteral("[line cut: 16,384 of "))) << cut.right(80).toStdString();
            EXPECT_TRUE(cut.endsWith(QStringLiteral(" bytes shown]"))) << cut.right(80).toStdString();
        }
    }
}

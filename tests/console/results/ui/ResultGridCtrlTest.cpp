// The result grid widget over hand-made result files: columns and the last
// row selected after a reload, the column sort behind its dialog, searches
// behind the wait dialog, the Find dialog's buttons, Keep Sort, a screenshot.
#include "support/TestPaths.h"

#include "../ResultGridTestSupport.h"
#include "common/platform/Prompt.h"
#include "console/results/ui/ResultFindDlg.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"
#include "console/results/ui/SortProgressDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using grid_test::FieldSpec;

namespace {

class ResultGridCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinUtc();
        std::filesystem::create_directories(dir.path() / "tmp");
        ctrl = std::make_unique<ResultGridCtrl>(dir.path());
        ctrl->resize(800, 300);
    }
    // A COUNT result by client text: rows b(3), a(1), c(2), a second b-less row.
    void MakeResult() { MakeResultOf("client", "COUNT", {}); }
    // The same rows keyed by the field `name` for `function` with its parameters.
    void MakeResultOf(const char* name, const char* function, const std::vector<TypedValue>& parameters)
    {
        auto source = std::make_unique<ResultSource>();
        source->runSerial = 7;
        source->streamNumber = 1;
        auto field = std::make_unique<ResultFieldEntry>();
        field->name = name;
        field->displayType = 0;
        field->basePath = TemporaryResultPath(dir.path(), 7, 1, 1, false, "");
        summary_test::TestDictionary texts;
        for (const char* t : {"b.example", "a.example", "c.example"})
            texts.Id(t);
        texts.Write(field->basePath);
        field->dictionary = std::make_unique<DictionaryReader>();
        field->dictionary->Open(field->basePath, true);
        source->fields.push_back(std::move(field));
        auto tuple = std::make_unique<ResultTupleEntry>();
        tuple->fieldIndexes = {0};
        tuple->functionName = function;
        tuple->parameters = parameters;
        for (int c = 0; c < 6; ++c)
            tuple->layout.emplace_back(-1, c);
        std::string bytes;
        for (auto r : std::vector<std::vector<int32_t>>{{1, 3, 1700000000, 1700000100},
                                                         {2, 1, 1700000200, 1700000200},
                                                         {3, 2, 1700000300, 1700000400}})
            for (int32_t w : r)
                summary_test::PutLE32(bytes, w);
        const std::string path = TemporaryResultPath(dir.path(), 7, 1, 0, false, ".bin");
        summary_test::WriteAll(path, bytes);
        tuple->OpenFile(path);
        source->tuples.push_back(std::move(tuple));
        ctrl->Grid().AddSource(std::move(source));
        ctrl->Reload();
    }
    QStringList Column(int c) const
    {
        QStringList out;
        for (int r = 0; r < ctrl->Model()->rowCount(); ++r)
            out << ctrl->Model()->index(r, c).data().toString();
        return out;
    }

    summary_test::ScratchDir dir;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    std::unique_ptr<ResultGridCtrl> ctrl;
};

TEST_F(ResultGridCtrlTest, ReloadShowsColumnsAndSelectsTheLastRow)
{
    MakeResult();
    ctrl->show();
    ASSERT_EQ(ctrl->Model()->columnCount(), 6);
    EXPECT_EQ(ctrl->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "client Values");
    EXPECT_EQ(ctrl->Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "COUNT Results");
    EXPECT_EQ(ctrl->horizontalHeader()->sectionSize(0), 75);
    EXPECT_EQ(ctrl->horizontalHeader()->sectionSize(1), 150);
    EXPECT_EQ(ctrl->SelectedRow(), 2);
    EXPECT_EQ(Column(1), (QStringList{"b.example", "a.example", "c.example"}));
    EXPECT_EQ(Column(3), (QStringList{"50.00", "16.67", "33.33"}));
    EXPECT_EQ(ctrl->font().family(), "DejaVu Sans Mono");
    EXPECT_TRUE(ctrl->grab().save(QDir(TESS_BINARY_DIR).filePath("summary_result_grid.png")));
}

TEST_F(ResultGridCtrlTest, HeaderClickSortsBehindTheSortDialogAndResizeKeepsTheOrder)
{
    MakeResult();
    ctrl->show();
    QString title;
    ctrl->runModal = [&](QDialog& dlg) {
        title = dlg.windowTitle();
        return dlg.exec();
    };
    ctrl->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(title, "Sorting data...");
    EXPECT_EQ(Column(1), (QStringList{"a.example", "b.example", "c.example"}));
    ctrl->resize(600, 200);
    QTest::qWait(10);
    EXPECT_EQ(Column(1), (QStringList{"a.example", "b.example", "c.example"}));
    title.clear();
    ctrl->horizontalHeader()->sectionClicked(0);
    EXPECT_TRUE(title.isEmpty()) << "Line # leaves the order";
    ctrl->horizontalHeader()->sectionClicked(3);   // % sorts by the count
    EXPECT_EQ(Column(2), (QStringList{"1", "2", "3"}));

    ASSERT_TRUE(ctrl->KeepSortOrder());
    EXPECT_EQ(summary_test::ResultFileRows(TemporaryResultPath(dir.path(), 7, 1, 0, false, ".bin"), 1)[0][1], 1);
}

TEST_F(ResultGridCtrlTest, CancelledSortDialogKeepsTheOrder)
{
    MakeResult();
    SortProgressDlg dlg;
    dlg.SetGrid(&ctrl->Grid());
    dlg.SetColumn(2);
    dlg.SetSortKind(ResultGrid::kSortSigned);
    QTimer::singleShot(0, &dlg, [&] { dlg.reject(); });
    dlg.exec();
    // Either the sort finished before Cancel took effect, or the order stayed.
    const auto order = ctrl->Grid().Order();
    EXPECT_TRUE(order == (std::vector<uint32_t>{0, 1, 2}) || order == (std::vector<uint32_t>{1, 2, 0}));
}

TEST_F(ResultGridCtrlTest, SearchesRunBehindTheWaitDialog)
{
    MakeResult();
    ctrl->show();
    ResultSearchSettings& s = ctrl->SearchSettings();
    s.mode = ResultFindDlg::kTextMode;
    s.text = "A.EXAMPLE";
    ctrl->Find(3);
    EXPECT_EQ(ctrl->SelectedRow(), 1);
    s.text = "nowhere";
    ctrl->Find(2);
    EXPECT_EQ(ctrl->SelectedRow(), 1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Not found");
    s.mode = ResultFindDlg::kLineMode;
    s.text = "3";
    ctrl->Find(2);
    EXPECT_EQ(ctrl->SelectedRow(), 2);
}

TEST_F(ResultGridCtrlTest, FindDialogButtonsSearchAndKeepTheHistory)
{
    MakeResult();
    ctrl->show();
    ctrl->runModal = [&](QDialog& dlg) {
        auto* find = qobject_cast<ResultFindDlg*>(&dlg);
        if (find == nullptr)
            return dlg.exec();   // the wait dialog
        find->show();
        find->findChild<QRadioButton*>("radio2064")->click();
        EXPECT_FALSE(find->findChild<QPushButton*>("button1")->isVisible());
        find->findChild<QComboBox*>("combo2081")->setEditText("");
        find->findChild<QPushButton*>("button2071")->click();
        EXPECT_EQ(prompt.asked.back().text, "Empty Text Search");
        find->findChild<QComboBox*>("combo2081")->setEditText("c.example");
        find->findChild<QPushButton*>("button2071")->click();   // First
        EXPECT_EQ(ctrl->SelectedRow(), 2);
        find->findChild<QRadioButton*>("radio1736")->click();
        EXPECT_TRUE(find->findChild<QPushButton*>("button1")->isVisible());
        EXPECT_EQ(find->findChild<QPushButton*>("button2073")->text(), "Cancel");
        find->reject();
        return static_cast<int>(QDialog::Rejected);
    };
    ctrl->Find(1);
    EXPECT_EQ(ctrl->SearchHistory(), QStringList{"c.example"});
    EXPECT_EQ(ctrl->SearchSettings().mode, ResultFindDlg::kLineMode);
}

// A result of many rows by count, shown in file order.
void MakeCountResult(ResultGridCtrl& ctrl, const std::filesystem::path& folder, int32_t rows)
{
    auto source = std::make_unique<ResultSource>();
    source->runSerial = 7;
    source->streamNumber = 2;
    auto field = std::make_unique<ResultFieldEntry>();
    field->name = "port";
    field->displayType = 1;
    field->basePath = TemporaryResultPath(folder, 7, 2, 1, false, "");
    source->fields.push_back(std::move(field));
    auto tuple = std::make_unique<ResultTupleEntry>();
    tuple->fieldIndexes = {0};
    tuple->functionName = "COUNT";
    std::string bytes;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t w : {1000 + r, (r * 37) % rows + 1, 1700000000, 1700000000})
            summary_test::PutLE32(bytes, w);
    const std::string path = TemporaryResultPath(folder, 7, 2, 0, false, ".bin");
    summary_test::WriteAll(path, bytes);
    tuple->OpenFile(path);
    source->tuples.push_back(std::move(tuple));
    ctrl.Grid().AddSource(std::move(source));
    ctrl.Reload();
}

// The First and Last Event columns of a summary shown with their default widths hold the whole
// date and time of every row, as the grid draws them.
TEST_F(ResultGridCtrlTest, TheEventTimesAreShownWhole)
{
    MakeResult();
    ctrl->show();
    QApplication::processEvents();
    const int keys = ctrl->Grid().KeyCount();
    const QFontMetrics metrics(ctrl->font());
    for (int c : {keys + 3, keys + 4}) {
        SCOPED_TRACE(c);
        const QStringList texts = Column(c);
        ASSERT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            EXPECT_EQ(text.size(), 19) << text.toStdString();  // "yyyy/mm/dd hh:mm:ss"
            EXPECT_GT(ctrl->horizontalHeader()->sectionSize(c), metrics.horizontalAdvance(text) + 6)
                << text.toStdString();
        }
    }
}

// Every header shows whole when the grid opens, however long the field's name or the
// function's words ("request_header_user_agent Values", "TOPMAX(3) Results"), with the columns'
// own widths where the header is shorter.
TEST_F(ResultGridCtrlTest, HeadersShowWholeWhenTheGridOpens)
{
    struct Case {
        const char* field;
        const char* function;
        std::vector<TypedValue> parameters;
    };
    const Case cases[] = {
        {"client", "COUNT", {}},
        {"request_header_user_agent", "COUNT", {}},
        {"client", "TOPMAX", {TypedValue(3)}},
        {"request_header_user_agent", "TOPMIN", {TypedValue(1000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.function);
        ctrl = std::make_unique<ResultGridCtrl>(dir.path());
        ctrl->resize(800, 300);
        MakeResultOf(c.field, c.function, c.parameters);
        ctrl->show();
        QApplication::processEvents();
        QHeaderView* header = ctrl->horizontalHeader();
        ASSERT_EQ(ctrl->Model()->columnCount(), 6);
        for (int column = 0; column < 6; ++column) {
            const QString title = ctrl->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << title.toStdString();
            EXPECT_GE(header->sectionSize(column), ResultGrid::DefaultWidth(column, 1)) << title.toStdString();
        }
    }
}

// A click on a row of a large grid and digits typed into it: the grid searches nothing (the item
// views' type-ahead read every row after the current one on the window's thread), so the
// current row stays where the click put it.
TEST_F(ResultGridCtrlTest, TypingIntoALargeGridSearchesNothing)
{
    MakeCountResult(*ctrl, dir.path(), 6000);
    ctrl->show();
    QApplication::processEvents();
    ASSERT_EQ(ctrl->model()->rowCount(), 6000);
    const QModelIndex first = ctrl->model()->index(0, 0);
    ctrl->scrollTo(first);
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {}, ctrl->visualRect(first).center());
    ASSERT_EQ(ctrl->currentIndex().row(), 0);
    for (const char* typed : {"5", "5999", "6"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(ctrl.get(), QString::fromLatin1(typed));
        QApplication::processEvents();
        EXPECT_EQ(ctrl->currentIndex().row(), 0);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // the next keys start a new search
    }
}

// Clicks the header of grid column `column` as a user does.
void ClickHeader(ResultGridCtrl& ctrl, int column)
{
    QHeaderView* header = ctrl.horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

// A click on "COUNT Results" (120 pixels wide, its title right-aligned) shows the sort arrow
// beside the whole title: the column is wide enough for both, so the title keeps its first
// letters ("OUNT Results" before); every sorted column alike.
TEST_F(ResultGridCtrlTest, TheSortArrowLeavesTheHeaderTitleWhole)
{
    MakeResult();
    ctrl->show();
    ctrl->runModal = [](QDialog& dlg) { return dlg.exec(); };
    QHeaderView* header = ctrl->horizontalHeader();
    for (const int column : {2, 1, 3, 2}) {
        ClickHeader(*ctrl, column);
        ASSERT_EQ(header->sortIndicatorSection(), column);
        const QString title = ctrl->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const int text = QFontMetrics(header->font()).horizontalAdvance(title);
        const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        EXPECT_GE(header->sectionSize(column), text + arrow) << title.toStdString();
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << title.toStdString();
    }
    EXPECT_TRUE(header->grab().save(QDir(TESS_BINARY_DIR).filePath("summary_result_header_sorted.png")));
}

// Keep Sort writes the file on the sort dialog's worker, not on the GUI
// thread, and the grid then shows the file's new order.
TEST_F(ResultGridCtrlTest, KeepSortWritesBehindTheSortDialog)
{
    MakeCountResult(*ctrl, dir.path(), 500);
    ctrl->show();
    QStringList titles;
    ctrl->runModal = [&](QDialog& dlg) {
        titles << dlg.windowTitle();
        return dlg.exec();
    };
    ClickHeader(*ctrl, 2);   // by count
    ASSERT_EQ(titles, QStringList{"Sorting data..."});
    const QStringList shown = Column(1);
    ASSERT_EQ(Column(2).first(), "1");

    std::thread::id writer;
    ctrl->Grid().SetKeepSortBuffers(64 * 16, 16 * 16);
    ctrl->Grid().SetBeforeKeepBlock([&] { writer = std::this_thread::get_id(); });
    ASSERT_TRUE(ctrl->KeepSortOrder());
    EXPECT_EQ(titles, (QStringList{"Sorting data...", "Sorting data..."}));
    EXPECT_NE(writer, std::thread::id());
    EXPECT_NE(writer, std::this_thread::get_id()) << "the file is written off the GUI thread";
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Column(1), shown);
    EXPECT_EQ(ctrl->Grid().Order()[1], 1u) << "the order is the file's own now";
    const auto rows = summary_test::ResultFileRows(TemporaryResultPath(dir.path(), 7, 2, 0, false, ".bin"), 1);
    ASSERT_EQ(rows.size(), 500u);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(QString::number(rows[r][0]), shown[static_cast<int>(r)]);
}

// Cancel in the dialog while Keep Sort writes keeps the old file and the
// shown order, and leaves no copy behind.
TEST_F(ResultGridCtrlTest, CancelledKeepSortKeepsTheOldFile)
{
    MakeCountResult(*ctrl, dir.path(), 300);
    ctrl->show();
    ctrl->runModal = [&](QDialog& dlg) { return dlg.exec(); };
    ClickHeader(*ctrl, 2);
    const QStringList shown = Column(1);
    const std::string path = TemporaryResultPath(dir.path(), 7, 2, 0, false, ".bin");
    const std::string before = summary_test::ReadAll(path);

    std::atomic<bool> entered{false}, released{false};
    ctrl->Grid().SetKeepSortBuffers(100 * 16, 10 * 16);
    ctrl->Grid().SetBeforeKeepBlock([&] {
        entered = true;
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ctrl->runModal = [&](QDialog& dlg) {
        dlg.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 5000));
        QPushButton* cancel = nullptr;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "Cancel")
                cancel = b;
        EXPECT_NE(cancel, nullptr);
        if (cancel != nullptr)
            QTest::mouseClick(cancel, Qt::LeftButton);
        released = true;
        return dlg.exec();
    };
    EXPECT_FALSE(ctrl->KeepSortOrder());
    EXPECT_TRUE(prompt.asked.empty()) << "a cancel is no failure";
    EXPECT_EQ(summary_test::ReadAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(ctrl->Grid().KeptOrderPath()));
    EXPECT_EQ(Column(1), shown);
}

}  // namespace

// Clicks on the headers as a user makes them: a second click on the column
// sorted ascending sorts it descending (rows of one count keep their order),
// a third ascending again; another column starts ascending. The header shows
// the sorted column and its direction; a cancelled sort keeps what was shown.
TEST_F(ResultGridCtrlTest, SecondClickOnAHeaderReversesAndTheHeaderShowsTheDirection)
{
    MakeResult();
    ctrl->show();
    bool cancel = false;
    ctrl->runModal = [&](QDialog& dlg) {
        if (cancel)
            return int(QDialog::Rejected);
        return dlg.exec();
    };
    struct Click {
        int column;
        bool cancelled;
        QStringList clients;   // column 1 after the click
        int indicated;         // the header's sorted column, -1 none shown
        Qt::SortOrder order;
    } clicks[] = {
        {1, false, {"a.example", "b.example", "c.example"}, 1, Qt::AscendingOrder},
        {1, false, {"c.example", "b.example", "a.example"}, 1, Qt::DescendingOrder},
        {1, true, {"c.example", "b.example", "a.example"}, 1, Qt::DescendingOrder},
        {1, false, {"a.example", "b.example", "c.example"}, 1, Qt::AscendingOrder},
        {2, false, {"a.example", "c.example", "b.example"}, 2, Qt::AscendingOrder},
        {2, false, {"b.example", "c.example", "a.example"}, 2, Qt::DescendingOrder},
        {3, false, {"a.example", "c.example", "b.example"}, 3, Qt::AscendingOrder},
        {0, false, {"a.example", "c.example", "b.example"}, 3, Qt::AscendingOrder},   // "Line #"
    };
    QHeaderView* header = ctrl->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown());
    for (const Click& c : clicks) {
        cancel = c.cancelled;
        ClickHeader(*ctrl, c.column);
        const std::string what = "click on " + std::to_string(c.column) + (c.cancelled ? " cancelled" : "");
        EXPECT_EQ(Column(1), c.clients) << what;
        EXPECT_TRUE(header->isSortIndicatorShown()) << what;
        EXPECT_EQ(header->sortIndicatorSection(), c.indicated) << what;
        EXPECT_EQ(header->sortIndicatorOrder(), c.order) << what;
    }
    EXPECT_EQ(ctrl->Grid().SortedOrderText(), "by %, ascending");
    // Reload shows the file's order again, unsorted.
    ctrl->Reload();
    EXPECT_EQ(Column(1), (QStringList{"b.example", "a.example", "c.example"}));
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(ctrl->Grid().SortedOrderText(), "");
}

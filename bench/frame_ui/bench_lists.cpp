// Custom lists with many rows: filling, painting the visible part, and the
// rights propagation over a long rights list. Runs offscreen.
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/CXXListCtrl.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

namespace {

// Three benchmarks over list widgets: one builds a list from nothing on each pass, one scrolls a
// filled list and grabs its picture, and one flips a right on a row whose keys link the groups in
// a ring. The first two share one three-column filler. main creates the application before the
// benchmarks run, because Qt widgets need a live QApplication.
void FillList(CXListCtrl& list, int rows)
{
    list.InsertColumn(0, "Name", Qt::AlignLeft, 200);
    list.InsertColumn(1, "Enabled", Qt::AlignLeft, 80);
    list.InsertColumn(2, "Size", Qt::AlignRight, 100);
    for (int r = 0; r < rows; ++r) {
        list.InsertItem(r, QStringLiteral("item %1").arg(r));
        list.SetCheckbox(r, 1, r & 1);
        list.SetItemText(r, 2, QString::number(r * 17));
    }
}

// The list is constructed and destroyed inside the loop, so both costs count along with the
// filling.
void BM_FillRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CXListCtrl list;
        FillList(list, rows);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FillRows)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PaintVisibleRows(benchmark::State& state)
{
    CXListCtrl list;
    FillList(list, 100000);
    list.resize(800, 600);
    list.show();
    int row = 0;
    for (auto _ : state) {
        list.scrollTo(list.model()->index(row, 0));
        // 4999 shares no factor with 100000, so the jumps reach every row before one repeats: 0,
        // 4999, up to 99980, then 4979.
        row = (row + 4999) % 100000;
        QPixmap picture = list.grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_PaintVisibleRows)->Unit(benchmark::kMillisecond);

void BM_RightsClickPropagation(benchmark::State& state)
{
    // Groups of 50 items; every item names an item of the next group.
    const int groups = static_cast<int>(state.range(0));
    CXXListCtrl list;
    list.InsertColumn(0, "Object", Qt::AlignLeft, 200);
    list.InsertColumn(1, "View", Qt::AlignLeft, 60);
    list.InsertColumn(2, "Modify", Qt::AlignLeft, 60);
    // Each group takes 52 rows, 1040 for 20 groups. One key is pushed per inserted row, in the
    // same order, to keep keys and rows in step.
    int row = 0;
    for (int g = 0; g < groups; ++g) {
        list.InsertItem(row++, QStringLiteral("Group %1").arg(g));
        list.m_rowKeys.push_back("t:g" + std::to_string(g));
        list.InsertItem(row++, QStringLiteral("       (all)"));
        list.m_rowKeys.push_back("(all)");
        for (int i = 0; i < 50; ++i) {
            list.InsertItem(row++, QStringLiteral("       item %1").arg(i));
            // The modulo closes the ring: with 20 groups, item 3 of group 19 gets
            // "t:g19:i3;t:g0:i3".
            list.m_rowKeys.push_back("t:g" + std::to_string(g) + ":i" + std::to_string(i) + ";t:g"
                                     + std::to_string((g + 1) % groups) + ":i" + std::to_string(i));
        }
    }
    for (int r = 0; r < row; ++r) {
        list.SetCheckboxUnchecked(r, 1, 0);
        list.SetCheckboxUnchecked(r, 2, 0);
    }
    int level = 2;
    for (auto _ : state) {
        list.ApplyLevel(2, level); // first item: the references go round every group
        list.UpdateAllRows();
        // Alternates 2 and 0, so a pass never asks for the level the previous one set.
        level = 2 - level;
    }
}
BENCHMARK(BM_RightsClickPropagation)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while QApplication is constructed, so it is set before; a value from
    // the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::AddCustomContext("cores", bench_support::CoresText());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The Reports view in the whole console: a definition saved from the Define page is the
// selected row of the list the view returns to, so Generate acts on it at once.
#include "tests/console/frame/ui/ShellTestSupport.h"

#include "console/PilotdeskModules.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CNoteItemDlg.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CReportsList.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace shelltest;

namespace {

// Saves two report definitions in turn, going from the list to the Define page and back, and
// checks after each save that the selected row carries the name just saved. The note dialog is
// answered by a handler queued in answers, which has to be there before OnAddNote is called.
constexpr int kReportsSlot = 33;

class ReportSave : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterModuleViews();
        StartLoggedIn();
        frame = shell->MainFrame();
        tree = frame->LeftView();
    }
    CMainFrame* frame = nullptr;
    CLeftView* tree = nullptr;
};

} // namespace

TEST_F(ReportSave, SavedDefinitionIsTheSelectedRow)
{
    tree->setCurrentItem(tree->ItemOfSlot(kReportsSlot));
    auto* view = dynamic_cast<CMainReportView*>(tree->ViewOfSlot(kReportsSlot));
    ASSERT_NE(view, nullptr);
    // The second round matters most: the list then already holds "Older", and a selection left on
    // that row would give the wrong name for "Weekly".
    for (const char* name : {"Older", "Weekly"}) {
        QAction* newButton = frame->ToolbarAction(2, CMainReportView::ID_REPORT_NEW);
        ASSERT_NE(newButton, nullptr);
        newButton->trigger();
        ASSERT_EQ(view->GetCurPage(), CMainReportView::PageDefine);
        CReportDefineView* define = view->DefineView();
        define->NameBox()->setEditText(QString::fromLatin1(name));
        answers.push_back([](QDialog& d) {
            // Casting to a reference throws std::bad_cast for another kind of dialog instead of
            // giving null, so only a note dialog can be filled in and accepted here.
            auto& note = dynamic_cast<CNoteItemDlg&>(d);
            note.TitleEdit()->setText(QStringLiteral("Note"));
            note.NoteEdit()->setPlainText(QStringLiteral("Body"));
            note.accept();
            return int(QDialog::Accepted);
        });
        define->OnAddNote();
        QAction* save = frame->ToolbarAction(2, CMainReportView::ID_REPORT_SAVE);
        ASSERT_NE(save, nullptr);
        save->trigger();
        ASSERT_EQ(view->GetCurPage(), CMainReportView::PageList);
        const int row = view->List()->SelectedRow();
        // A negative row means that nothing is selected; the test has to stop before such a row
        // reaches RowText.
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(view->List()->RowText(row, 0), name);
    }
}

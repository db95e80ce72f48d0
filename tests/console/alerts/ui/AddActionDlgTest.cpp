// The Add Action dialog on an alert's pending actions: a saved action copied
// without its attachments, edits in place, and deletes around the edit.

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ui/CAddActionDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Installs the scripted prompt for one scope and puts the earlier one back, so that a test
// returning early leaves no pointer to a destroyed object. prompt must stay declared before
// previous, whose initialiser installs it.
struct PromptGuard {
    ScriptedPrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    ~PromptGuard() { installPrompt(previous); }
};

TEST(AddActionDlg, SavedActionIsCopiedWithoutAttachmentsAndEditsStayInPlace)
{
    GodTree root("superusers");
    root.get("alert");
    AlertActionContext c;
    c.root = &root;
    c.programFolder = "/opt/tessaron";
    ActionForm stored;
    stored.name = "mail ops";
    stored.type = AT_EMAIL;
    stored.email = "ops@example.org";
    stored.attach = {"/opt/tessaron/r.pdf"};
    stored.attachReports = true;
    ASSERT_EQ(SaveAlertAction(c, "", stored).outcome, FunctionChange::Done);

    PromptGuard guard;
    std::vector<ActionForm> entries;
    // The dialog changes entries directly, so the vector must outlive it. The index -1 means that
    // no entry is being edited.
    CAddActionDlg dlg(entries, -1, c);
    ASSERT_EQ(dlg.SavedActions()->count(), 2);
    dlg.SavedActions()->setCurrentIndex(1);
    EXPECT_EQ(dlg.NameEdit()->text(), "mail ops");
    EXPECT_EQ(dlg.FirstField()->text(), "ops@example.org");
    dlg.OnOK();
    dlg.SavedActions()->setCurrentIndex(1);
    dlg.OnOK();  // the same name twice gives two entries
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].attach.empty());
    EXPECT_FALSE(entries[0].attachReports);
    EXPECT_EQ(dlg.List()->rowCount(), 2);

    dlg.NameEdit()->setText("  ");
    dlg.OnOK();
    EXPECT_EQ(guard.prompt.asked.back().text, "Please enter a name");
    dlg.NameEdit()->setText("a.b");
    dlg.OnOK();
    EXPECT_EQ(guard.prompt.asked.back().text, "Invalid character in Alert name");
    EXPECT_EQ(entries.size(), 2u);

    // Edit the second entry, delete the first: the edit stays on its entry.
    dlg.LoadEntry(1);
    EXPECT_EQ(dlg.AddButton()->text(), "OK");
    EXPECT_EQ(dlg.windowTitle(), "Edit Action");
    dlg.List()->selectRow(0);
    // Answers the question asked on delete, so it must be set before OnDelete runs.
    guard.prompt.answers = {PROMPT_YES};
    dlg.OnDelete();
    ASSERT_EQ(entries.size(), 1u);
    // Removing row 0 moves the edited entry from index 1 to 0, and EditIndex must follow; a stale
    // 1 would point past the one entry left.
    EXPECT_EQ(dlg.EditIndex(), 0);
    dlg.Type()->setCurrentIndex(AT_POPUP);
    dlg.NameEdit()->setText("popup");
    dlg.FirstField()->setText("T");
    dlg.ThirdField()->setPlainText("M");
    dlg.OnOK();
    // Still one entry: OK during an edit overwrites that entry, then returns to adding, as the
    // index -1 and the title show below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "popup");
    EXPECT_EQ(entries[0].popupMessage, "M");
    EXPECT_EQ(dlg.List()->item(0, 1)->text(), "PopUp");
    EXPECT_EQ(dlg.EditIndex(), -1);
    EXPECT_EQ(dlg.windowTitle(), "Add Action");

    // Deleting the entry being edited returns to adding.
    dlg.LoadEntry(0);
    dlg.List()->selectRow(0);
    guard.prompt.answers = {PROMPT_YES};
    dlg.OnDelete();
    EXPECT_TRUE(entries.empty());
    // With no entry left to follow, the index goes back to -1; staying at 0 would make the next OK
    // write to an entry that is gone.
    EXPECT_EQ(dlg.EditIndex(), -1);
    EXPECT_EQ(dlg.AddButton()->text(), "Add");
}

} // namespace

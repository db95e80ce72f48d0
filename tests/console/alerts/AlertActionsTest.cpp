// Stored actions as the Actions view edits them: form and node mapping,
// the save checks, and delete with rights.

#include "AlertTestSupport.h"

#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/alerts/AlertActions.h"
#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace alerts_test;

namespace {

// Drives saving, loading, listing and deleting of stored actions against a tree in memory, with no
// view involved. Each call gets a fresh Context that points to the fixture's root, so changes made
// by one call are seen by the next within a test. The history callback appends to a vector, which
// lets tests check what was recorded, for refused attempts as well as for changes. Rights are
// tried by setting levels on the nodes and then switching the tree's user.
struct ActionsFixture : ::testing::Test {
    GodTree root{"superusers"};
    std::vector<std::pair<int, std::string>> history;

    AlertActionContext Context()
    {
        AlertActionContext c;
        c.root = &root;
        c.programFolder = "/opt/tessaron";
        // The process id in the name keeps test programs running at the same time from holding up
        // each other's lock.
        c.lock = NamedSemaphore::create("actions-godlock-" + std::to_string(::getpid()), 1, 1);
        c.wait = std::chrono::milliseconds(200);
        c.history = [this](int action, const std::string& name) { history.emplace_back(action, name); };
        return c;
    }
    void SetUp() override { root.get("alert"); }
};

TEST_F(ActionsFixture, FormsRoundTripPerType)
{
    ActionForm mail;
    mail.name = "  mail ops ";
    mail.comment = "to the team";
    mail.type = AT_EMAIL;
    mail.email = "ops@example.org";
    mail.subject = "alert";
    mail.body = "line 1\r\nline 2";
    // One path lies under the program folder given in Context and one outside it, to cover both
    // ways an attachment is stored.
    mail.attach = {"/opt/tessaron/Results/a.pdf", "/tmp/b.txt"};
    mail.attachReports = true;
    // A host has no place in an e-mail action: it must be neither stored nor loaded back.
    mail.host = "ignored";
    ActionForm net;
    net.name = "net";
    net.type = AT_NET_SEND;
    net.host = "10.0.0.1";
    net.netMessage = "hello";
    net.notify = false;
    ActionForm cmd;
    cmd.name = "cmd";
    cmd.type = AT_COMMAND;
    cmd.path = "/usr/bin/logger";
    cmd.params = "-t tess";
    cmd.wait = true;
    ActionForm pop;
    pop.name = "pop";
    pop.type = AT_POPUP;
    pop.title = "T";
    pop.popupMessage = "M";

    // Saving takes the form by reference and trims its name, and the loads further down rely on
    // that trimmed name to find the entry.
    for (ActionForm* form : {&mail, &net, &cmd, &pop})
        ASSERT_EQ(SaveAlertAction(Context(), "", *form).outcome, FunctionChange::Done) << form->name;
    EXPECT_EQ(mail.name, "mail ops");  // trimmed in place

    GodNode& stored = *root.find_child("alert")->find_child("actions")->find_child("mail ops");
    ASSERT_TRUE(stored.find_child("Attach") && stored.find_child("Attach")->is_vec());
    // The program folder is replaced by a leading dot and the separators become backslashes;
    // loading must turn this back into the full path, as the comparison of attach below demands.
    EXPECT_EQ((*stored.find_child("Attach")->vec_list())[0]->str_value(), ".\\Results\\a.pdf");
    EXPECT_FALSE(stored.has_key("host"));
    EXPECT_TRUE(IsValidStoredAction(stored));

    for (ActionForm* form : {&mail, &net, &cmd, &pop}) {
        ActionForm loaded;
        ASSERT_TRUE(LoadAlertAction(Context(), form->name, loaded));
        EXPECT_EQ(loaded.type, form->type);
        EXPECT_EQ(loaded.comment, form->comment);
        EXPECT_EQ(loaded.notify, form->notify);
        if (form->type == AT_EMAIL) {
            EXPECT_EQ(loaded.attach, form->attach);
            EXPECT_TRUE(loaded.attachReports);
            EXPECT_EQ(loaded.body, form->body);
            EXPECT_EQ(loaded.host, "");
        }
        // Only the net send form gets its host back; the other types must load an empty one.
        EXPECT_EQ(loaded.host, form->type == AT_NET_SEND ? form->host : "");
        EXPECT_EQ(loaded.wait, form->wait);
        EXPECT_EQ(loaded.params, form->params);
        EXPECT_EQ(loaded.popupMessage, form->popupMessage);
        EXPECT_EQ(loaded.netMessage, form->netMessage);
    }
    const auto rows = ListAlertActions(Context());
    ASSERT_EQ(rows.size(), 4u);
    // Rows come sorted by name, not in the order of saving: mail ops was saved first but stands
    // second, after cmd.
    EXPECT_EQ(rows[0].name, "cmd");
    EXPECT_EQ(rows[0].type, "Command");
    EXPECT_EQ(rows[1].comment, "to the team");
}

TEST_F(ActionsFixture, SaveChecksTable)
{
    // message is what the save must answer; an empty one means the form is accepted.
    struct Case {
        const char* label;
        ActionForm form;
        const char* message;
    };
    auto make = [](std::string name, int32_t type, std::string host = {}, std::string title = {},
                   std::string message = {}) {
        ActionForm f;
        f.name = std::move(name);
        f.type = type;
        f.host = std::move(host);
        f.title = std::move(title);
        f.popupMessage = std::move(message);
        return f;
    };
    // A small e acute passes in UTF-8 and as a Latin-1 byte while the capital is refused. An
    // e-mail may be saved without an address, but a net send needs its host and a popup its
    // message. The accepted entries stay in the same tree, so their names must differ from one
    // another.
    const std::vector<Case> cases = {
        {"blank name", make("   ", AT_NO_ACTION), "Syntax Error in action"},
        {"bad character", make("a.b", AT_NO_ACTION), "Syntax Error in action"},
        {"capital E acute", make("\xC3\x89t\xC3\xA9", AT_NO_ACTION), "Syntax Error in action"},
        {"net send without host", make("n", AT_NET_SEND), "Syntax Error in action"},
        {"popup without message", make("p", AT_POPUP, "", "t"), "Syntax Error in action"},
        {"email without address", make("e", AT_EMAIL), ""},
        {"accented", make("\xC3\xA9t\xC3\xA9", AT_NO_ACTION), ""},
        {"latin-1", make("\xE9t\xE9", AT_NO_ACTION), ""},
    };
    // Each case is copied because the save may change the form it is given, and the table is
    // const.
    for (Case c : cases)
        EXPECT_EQ(SaveAlertAction(Context(), "", c.form).message, c.message) << c.label;
}

TEST_F(ActionsFixture, DuplicateModifyAndRename)
{
    ActionForm f;
    f.name = "Page";
    ASSERT_EQ(SaveAlertAction(Context(), "", f).outcome, FunctionChange::Done);
    ActionForm other;
    // An empty old name asks for a new action, and names that differ only in case count as the
    // same.
    other.name = "PAGE";
    EXPECT_EQ(SaveAlertAction(Context(), "", other).message,
              "Action \"PAGE\" already exists, please choose another name");
    f.comment = "changed";
    // Giving the old name turns the save into a change, so the entry's own name is no duplicate.
    ASSERT_EQ(SaveAlertAction(Context(), "Page", f).outcome, FunctionChange::Done);
    EXPECT_EQ(history.back(), std::make_pair(int(HIST_MODIFY), std::string("Page")));
    f.name = "Page 2";
    ASSERT_EQ(SaveAlertAction(Context(), "Page", f).outcome, FunctionChange::Done);
    EXPECT_EQ(history.back(), std::make_pair(int(HIST_MODIFY), std::string("Page 2")));
    // Saving under another name keeps the old entry, so both Page and Page 2 are listed, though
    // history records a modification.
    EXPECT_EQ(ListAlertActions(Context()).size(), 2u);
}

TEST_F(ActionsFixture, LevelOneProfileIsRefusedAndNothingChanges)
{
    ActionForm f;
    f.name = "Page";
    ASSERT_EQ(SaveAlertAction(Context(), "", f).outcome, FunctionChange::Done);
    GodNode& actions = *root.find_child("alert")->find_child("actions");
    // The level is set on the list and on the entry: the entry's covers changing Page, and the
    // list's is what stands against adding Fresh or deleting all.
    actions.set_right("ops", 1);
    actions.find_child("Page")->set_right("ops", 1);
    // Drops the record of the first save, so that the four entries counted below are the refusals
    // alone: change, add, delete and delete all.
    history.clear();
    root.set_user("ops");
    f.comment = "theirs";
    EXPECT_EQ(SaveAlertAction(Context(), "Page", f).message, "Your profile \"ops\" does not allow changes to the action \"Page\".");
    ActionForm fresh;
    fresh.name = "Fresh";
    EXPECT_EQ(SaveAlertAction(Context(), "", fresh).message, "Your profile \"ops\" does not allow changes to the action \"Fresh\".");
    EXPECT_EQ(DeleteAlertAction(Context(), "Page").message, "Your profile \"ops\" does not allow changes to the action \"Page\".");
    // Delete All names the list the profile may not change.
    EXPECT_EQ(DeleteAllAlertActions(Context(), nullptr).message, "Your profile \"ops\" does not allow changes to the actions.");
    // Back to the user that created the tree, so the listing and the final delete are not held up
    // by the level of ops.
    root.set_user("superusers");
    // Each refusal is recorded once, as an attempt.
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.front(), std::make_pair(int(HIST_MODIFY_ATTEMPT), std::string("Page")));
    ASSERT_EQ(ListAlertActions(Context()).size(), 1u);
    // The comment is still empty, so the refused "theirs" did not reach the stored entry.
    EXPECT_EQ(ListAlertActions(Context())[0].comment, "");
    EXPECT_EQ(DeleteAlertAction(Context(), "Page").outcome, FunctionChange::Done);
    EXPECT_TRUE(ListAlertActions(Context()).empty());
}

} // namespace

// The find dialog: its two layouts and which of the owner's searches each
// button runs.

#include "console/frame/ui/CFindDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test double for the owner: each callback writes one line into calls, built from the state
// the dialog has at that moment. FindText and FindPrevious read through dlg, so dlg must point to
// the dialog before the first button is clicked.
struct Owner : FindDlgOwner {
    CFindDlg* dlg = nullptr;
    std::vector<std::string> calls;  // "text:<text>:<mode>:<edge>", "next", "previous:<edge>"
    void FindText() override
    {
        // The word mode goes in as a plain number in which the case box adds 1: with All it reads
        // 4, and 5 once the case box is ticked.
        calls.push_back("text:" + dlg->GetSearchText() + ":" + std::to_string(dlg->GetWordMode()) + ":" +
                        (dlg->m_edge ? "edge" : "-"));
    }
    void FindNext() override { calls.push_back("next"); }
    // The edge flag has to be read inside the callback, because it is down again once the click
    // has been handled.
    void FindPrevious() override { calls.push_back(std::string("previous:") + (dlg->m_edge ? "edge" : "-")); }
};

} // namespace

TEST(CFindDlg, LineModeLayout)
{
    std::vector<std::string> history;
    CFindDlg dlg(&history);
    // The third argument picks the layout: 1 is the line mode, so "120" lands in the line field,
    // while 2 in the tests below is the text mode.
    dlg.SetSearch("120", false, 1, 2);
    // isVisible() is false for children of a window that is not shown, so show() has to come
    // before the visibility checks.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Find"));
    EXPECT_TRUE(dlg.LineRadio()->isChecked());
    EXPECT_EQ(dlg.LineEdit()->text(), QStringLiteral("120"));
    EXPECT_TRUE(dlg.OkButton()->isVisible());
    EXPECT_TRUE(dlg.NextButton()->isVisible());
    // In line mode the Next button serves as the Cancel button, while the button behind
    // CancelButton() is hidden.
    EXPECT_EQ(dlg.NextButton()->text(), QStringLiteral("Cancel"));
    for (QPushButton* hidden : {dlg.CancelButton(), dlg.FirstButton(), dlg.PreviousButton(), dlg.LastButton()})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(dlg.TextBox()->isEnabled());
    // The number is changed after SetSearch, so the getter must give what the field holds at OK,
    // 77, and not the initial 120.
    dlg.LineEdit()->setText(QStringLiteral("77"));
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.GetSearchKind(), 1);
    EXPECT_EQ(dlg.GetSearchText(), "77");
}

TEST(CFindDlg, NextTwiceRunsANewSearchThenARepeatedOne)
{
    std::vector<std::string> history = {"alpha", "beta", "alpha"};
    CFindDlg dlg(&history);
    Owner owner;
    owner.dlg = &dlg;
    dlg.SetOwner(&owner, CFindDlg::OwnerLog);
    dlg.SetSearch("alpha", false, 2, CFindDlg::All);
    dlg.show();
    EXPECT_EQ(dlg.TextBox()->count(), 3);  // duplicates are shown as they are
    EXPECT_TRUE(dlg.TextRadio()->isChecked());
    EXPECT_TRUE(dlg.WordRadio(CFindDlg::All)->isChecked());
    EXPECT_FALSE(dlg.OkButton()->isVisible());
    EXPECT_EQ(dlg.NextButton()->text(), QStringLiteral("Next"));

    // The first click has no earlier search to repeat and runs FindText; the second finds text,
    // case and mode unchanged and runs FindNext.
    dlg.NextButton()->click();
    dlg.NextButton()->click();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"text:alpha:4:-", "next"}));

    // A changed case box makes the next one a new search again.
    dlg.CaseBox()->setChecked(true);
    dlg.NextButton()->click();
    EXPECT_EQ(owner.calls.back(), "text:alpha:5:-");
    EXPECT_TRUE(dlg.IsCaseSensitive());
    // So does a changed text.
    dlg.TextBox()->setEditText(QStringLiteral("beta"));
    dlg.NextButton()->click();
    EXPECT_EQ(owner.calls.back(), "text:beta:5:-");
    // Some counts 8 where All counts 4, so with the case box still ticked the mode goes from 5 to
    // 9, and the change of mode alone makes this a new search.
    dlg.WordRadio(CFindDlg::Some)->click();
    dlg.NextButton()->click();
    EXPECT_EQ(owner.calls.back(), "text:beta:9:-");
}

TEST(CFindDlg, FirstAndLastSearchFromTheEdges)
{
    std::vector<std::string> history;
    CFindDlg dlg(&history);
    Owner owner;
    owner.dlg = &dlg;
    dlg.SetOwner(&owner, CFindDlg::OwnerQuery);
    dlg.SetSearch("x", false, 2, CFindDlg::Sentence);
    dlg.show();
    dlg.NextButton()->click();
    // First starts a new text search with the edge flag set, even though the text has not changed
    // since Next. Last is a backward search from the edge, and Previous the same search without
    // it.
    dlg.FirstButton()->click();
    dlg.LastButton()->click();
    dlg.PreviousButton()->click();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"text:x:2:-", "text:x:2:edge", "previous:edge", "previous:-"}));
    EXPECT_FALSE(dlg.m_edge);
}

TEST(CFindDlg, WithoutOwnerTheButtonsDoNothingAndSwitchingModesRelays)
{
    // Neither a history nor an owner is given, and the dialog must cope with both being absent.
    CFindDlg dlg(nullptr);
    dlg.SetSearch("", false, 2, CFindDlg::None);
    dlg.show();
    dlg.NextButton()->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.LineRadio()->click();
    EXPECT_TRUE(dlg.OkButton()->isVisible());
    EXPECT_FALSE(dlg.FirstButton()->isVisible());
    dlg.TextRadio()->click();
    EXPECT_TRUE(dlg.WordRadio(CFindDlg::None)->isChecked());
    dlg.CancelButton()->click();
    // Cancel ends the dialog with 2, which differs from QDialog's own Rejected value of 0.
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(dlg.GetSearchKind(), 2);
}

// The recurrence dialog, offscreen: the week mask, "last" and "sunday",
// a refused OK that names the field and keeps the block, and a block that
// reopens as it was saved.

#include "common/platform/Prompt.h"
#include "console/jobs/ui/CRecurrenceDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

TEST(RecurrenceDialog, WritesTheKindsValuesAndRefusesWhatCannotRun)
{
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    SchedulerTask block;
    {
        CRecurrenceDlg dlg(block);
        EXPECT_EQ(dlg.TypeList()->currentText(), "Day");
        dlg.TypeList()->setCurrentIndex(REC_WEEK);
        dlg.accept();   // no day ticked: refused, block unchanged
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text.rfind("Week(s) on", 0), 0u);
        EXPECT_EQ(block.type, REC_NONE);
        dlg.WeekDayBox(1)->setChecked(true);   // Tuesday
        dlg.WeekDayBox(3)->setChecked(true);   // Thursday
        dlg.EndAfterButton()->setChecked(true);
        dlg.EndCount()->setText("4");
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(block.type, REC_WEEK);
    EXPECT_EQ(block.weekMask, 0x0A);
    EXPECT_EQ(block.endInfo, 4);
    {
        CRecurrenceDlg dlg(block);
        EXPECT_EQ(dlg.TypeList()->currentText(), "Week");
        EXPECT_TRUE(dlg.WeekDayBox(3)->isChecked());
        EXPECT_FALSE(dlg.WeekDayBox(0)->isChecked());
        EXPECT_TRUE(dlg.EndAfterButton()->isChecked());
        dlg.TypeList()->setCurrentIndex(REC_MONTH);
        dlg.MonthTheButton()->setChecked(true);
        dlg.MonthNth()->setCurrentIndex(4);       // last
        dlg.MonthWeekDay()->setCurrentIndex(6);   // sunday
        dlg.accept();
    }
    EXPECT_EQ(block.type, REC_MONTH);
    EXPECT_EQ(block.monthDay, -1);
    EXPECT_EQ(block.monthWichDay, 5);
    EXPECT_EQ(block.monthSpecificDay, 7);
    EXPECT_EQ(block.weekMask, 0x0A);   // another kind's values stay
}

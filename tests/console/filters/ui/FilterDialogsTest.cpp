// The field rules and predefined fields dialogs offscreen.

#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFieldRulesDlg.h"
#include "console/filters/FieldDialogModel.h"
#include "console/filters/FilterEditor.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"

#include <QApplication>

#include <cstring>
#include <QDialogButtonBox>
#include <QTest>
#include <QPushButton>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Opens the dialog for three formats, each with its own operand control: a plain edit, an address
// edit and a date edit. All three start from the same buffer, and none is confirmed with OK, so a
// rule added in one does not turn up in the next: the address rule is at index 0 again and the
// date dialog counts 0 rules.
TEST(FieldRulesDlg, AddsRulesWithTheFormatsControls)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    RuleEditBuffer buffer;
    CFieldRulesDlg hex(buffer, "Hexadecimal Value");
    EXPECT_EQ(hex.windowTitle().toStdString(), "Field Rules : Hexadecimal Value");
    EXPECT_EQ(hex.Operator(1)->count(), 6);
    hex.OperandEdit(1)->setText(QStringLiteral("1A"));
    hex.OnAdd();
    ASSERT_EQ(hex.RulesList()->count(), 1);
    EXPECT_EQ(hex.RulesList()->item(0)->text().toStdString(), "= 0X1A -> (26) ");
    // The operand is stored as decimal text whatever notation was typed: 1A is 1 * 16 + 10 = 26.
    EXPECT_STREQ(hex.Buffer().rules[0].Operand1, "26");
    hex.OperandEdit(1)->setText(QStringLiteral("1g"));
    hex.OnAdd();
    EXPECT_EQ(prompt.asked.back().text, "Invalid Format");
    // The refused operand leaves the list as it was, with only the first rule.
    EXPECT_EQ(hex.RulesList()->count(), 1);

    CFieldRulesDlg ip(buffer, "IP V4 Address");
    EXPECT_EQ(ip.Operator(1)->itemText(ip.Operator(1)->count() - 1).toStdString(), "IPMASK");
    // This dialog is never shown, so isVisible would be false for every control; isVisibleTo asks
    // whether the control would appear along with the dialog.
    EXPECT_TRUE(ip.AddressEdit(1)->isVisibleTo(&ip));
    EXPECT_FALSE(ip.OperandEdit(1)->isVisibleTo(&ip));
    ip.AddressEdit(1)->setText(QStringLiteral("10.0.0.1"));
    // Turns on the second operand, which the rule text then joins with "and".
    ip.AndBox()->setChecked(true);
    ip.AddressEdit(2)->setText(QStringLiteral("10.0.0.9"));
    ip.OnAdd();
    EXPECT_EQ(ip.RulesList()->item(0)->text().toStdString(), "= 10.0.0.1  and  #  10.0.0.9 ");
    // The address is stored as one number with the first byte highest: 10 * 16777216 + 1 =
    // 167772161.
    EXPECT_STREQ(ip.Buffer().rules[0].Operand1, "167772161");

    CFieldRulesDlg date(buffer, "dd mm yyyy");
    EXPECT_TRUE(date.DateEdit(1)->isVisibleTo(&date));
    date.DateEdit(1)->setText(QStringLiteral("06/01/1970"));
    date.OnAdd();
    // A day within 1970 is already refused; the rule is not added and the count stays 0.
    EXPECT_EQ(prompt.asked.back().text, "Date must be greater than 1970");
    EXPECT_EQ(date.Buffer().count, 0);

    QUrl opened;
    // The hook catches the address that Help would open. It writes to a local variable, so the
    // previous hook is put back right after the click.
    const UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened = url; });
    date.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    InstallUrlHook(previous);
    EXPECT_TRUE(opened.toString().endsWith(QStringLiteral("html/help/Tessaron.htm#rules")));
}

// A Decimal rule takes a negative operand and refuses one its word cannot
// hold with the range, as a person types it, adds it and confirms.
TEST(FieldRulesDlg, DecimalOperandsAreSignedAndOfAnyLength)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    RuleEditBuffer buffer;
    CFieldRulesDlg dlg(buffer, "Decimal Value");
    dlg.show();
    QPushButton* add = nullptr;
    // The Add button is found by its caption, so changing that caption makes the assertion below
    // fail.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("<<< Add")) add = b;
    ASSERT_NE(add, nullptr);
    dlg.Operator(1)->setCurrentText(QStringLiteral("<"));
    QTest::keyClicks(dlg.OperandEdit(1), QStringLiteral("-5"));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(dlg.RulesList()->count(), 1);
    EXPECT_EQ(dlg.RulesList()->item(0)->text().toStdString(), "< -5 ");
    // Remembered so that the next operand can be shown to raise no new message.
    const size_t asked = prompt.asked.size();

    // A number past 32 and 64 bits is the number it is: the rule compares every digit.
    dlg.OperandEdit(1)->clear();
    dlg.Operator(1)->setCurrentText(QStringLiteral(">"));
    // This is above 9223372036854775807, the largest signed 64-bit value, so it can only be kept
    // as text.
    QTest::keyClicks(dlg.OperandEdit(1), QStringLiteral("12345678901234567008"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(prompt.asked.size(), asked) << (prompt.asked.empty() ? "" : prompt.asked.back().text);
    ASSERT_EQ(dlg.RulesList()->count(), 2);
    EXPECT_EQ(dlg.RulesList()->item(1)->text().toStdString(), "> 12345678901234567008 ");

    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.Buffer().count, 2);
    // OK has put the rules into the buffer in the order they were added, operands as typed.
    EXPECT_STREQ(dlg.Buffer().rules[0].Operand1, "-5");
    EXPECT_STREQ(dlg.Buffer().rules[1].Operand1, "12345678901234567008");
    {
        FieldDef wide;
        wide.Format = FF_DECIMAL;
        wide.cRules = 1;
        wide.rules[0] = dlg.Buffer().rules[1];
        // The values sit around the operand of "> 12345678901234567008": one more in the last
        // digit holds, the equal number does not, a larger number of the same length holds, and a
        // shorter one of 19 digits does not.
        for (const auto& [text, holds] : {std::pair{"12345678901234567009", true}, std::pair{"12345678901234567008", false},
                                          std::pair{"99999999999999999999", true}, std::pair{"9223372036854775807", false}}) {
            FieldValue v;
            v.format = FF_DECIMAL;
            v.text = text;
            v.length = static_cast<int32_t>(std::strlen(text));
            // All four values carry the same word, so only a comparison of the text can tell them
            // apart.
            v.value = INT32_MAX;   // as the split holds a number past its word
            EXPECT_EQ(checkFieldRules(wide, v, " "), holds) << text;
        }
    }

    // The rule holds for the values below -5 only.
    FieldDef field;
    field.Format = FF_DECIMAL;
    field.cRules = 1;
    field.rules[0] = dlg.Buffer().rules[0];
    // Here only the word is set and it decides "< -5": -7 holds, -5 itself does not because the
    // comparison is strict, and 3 does not.
    for (const auto& [value, holds] : {std::pair{-7, true}, std::pair{-5, false}, std::pair{3, false}}) {
        FieldValue v;
        v.format = FF_DECIMAL;
        v.value = value;
        EXPECT_EQ(checkFieldRules(field, v, " "), holds) << value;
    }
}

// Operands are typed in the field's notation and checked as every dialog
// checks them: hexadecimal with or without "0x" (either case), an address of
// four bytes of 0 to 255 with their dots, a date mm/dd/yyyy with its slashes, a time
// hh:mm:ss with its colons; typed and added as a person does. Nothing typed is no operand.
TEST(FieldRulesDlg, OperandsAreTypedInTheFieldsNotation)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // One row is one operand typed into a fresh dialog. A null stored value means that Add must
    // refuse it with the given message; the word "date" means that the expected number is worked
    // out in the loop.
    struct Case {
        const char* format;
        const char* typed;    // keys typed into the operand
        const char* stored;   // nullptr: refused
        const char* refusal;
    } cases[] = {
        {"Hexadecimal Value", "ffffffff", "4294967295", ""},
        {"Hexadecimal Value", "0xffffffff", "4294967295", ""},
        {"Hexadecimal Value", "0x1F", "31", ""},
        {"Hexadecimal Value", "100000000", "4294967296", ""},
        {"Hexadecimal Value", "0xFFFFFFFFFFFFFFFF", "18446744073709551615", ""},
        {"IP V4 Address", "10.0.0.1", "167772161", ""},
        {"IP V4 Address", "192.168.0.0", "3232235520", ""},
        {"IP V4 Address", "255.255.255.255", "4294967295", ""},
        {"IP V4 Address", "300.0.0.1", nullptr, "Invalid Format"},
        {"IP V4 Address", "10.0.1", nullptr, "Invalid Format"},
        {"IP V4 Address", "", nullptr, "Operand 1 is not set or is malformed"},
        {"Decimal Value", "", nullptr, "Operand 1 is not set or is malformed"},
        {"mm dd yyyy", "12/25/2024", "date", ""},
        {"mm dd yyyy", "6/1/2024", "date", ""},
        {"mm dd yyyy", "12/32/2024", nullptr, "Operand 1 \"12/32/2024\" is not a date mm/dd/yyyy"},
        {"mm dd yyyy", "", nullptr, "Operand 1 is not set or is malformed"},
        {"hh:mm:ss", "07:05:09", "25509", ""},
        {"hh:mm:ss", "25:00:00", nullptr, "Operand 1 \"25:00:00\" is not a time of day hh:mm:ss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.typed);
        // A new buffer for each row, so rules[0] is always the rule of that row.
        RuleEditBuffer buffer;
        CFieldRulesDlg dlg(buffer, c.format);
        dlg.show();
        QPushButton* add = nullptr;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("<<< Add")) add = b;
        ASSERT_NE(add, nullptr);
        const std::string format = c.format;
        // Picks the edit that the dialog shows for the format; the visibility check below catches
        // a wrong pairing.
        QLineEdit* edit = format == "IP V4 Address" ? dlg.AddressEdit(1)
                          : format == "mm dd yyyy"  ? dlg.DateEdit(1)
                          : format == "hh:mm:ss"    ? dlg.TimeEdit(1)
                                                    : dlg.OperandEdit(1);
        ASSERT_TRUE(edit->isVisible());
        edit->setFocus();
        // Keys go in at the cursor, so it is moved to the start in case the edit already shows
        // some text.
        edit->home(false);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        // The prompt is shared by all rows and its list keeps growing, so each row compares
        // against the count before its own click.
        const size_t asked = prompt.asked.size();
        QTest::mouseClick(add, Qt::LeftButton);
        if (c.stored == nullptr) {
            // A refusal is exactly one message and no rule in the list.
            ASSERT_EQ(prompt.asked.size(), asked + 1);
            EXPECT_EQ(prompt.asked.back().text, c.refusal);
            EXPECT_EQ(dlg.RulesList()->count(), 0);
            continue;
        }
        EXPECT_EQ(prompt.asked.size(), asked);
        ASSERT_EQ(dlg.RulesList()->count(), 1);
        // Midnight depends on the time zone of the machine, so the seconds are computed here
        // instead of being written in the table. The pattern M/d/yyyy reads both "12/25/2024" and
        // "6/1/2024".
        if (std::string(c.stored) == "date") {   // the local midnight of the day typed
            const QDate day = QDate::fromString(QString::fromLatin1(c.typed), QStringLiteral("M/d/yyyy"));
            EXPECT_EQ(std::string(dlg.Buffer().rules[0].Operand1),
                      std::to_string(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        } else {
            EXPECT_STREQ(dlg.Buffer().rules[0].Operand1, c.stored);
        }
    }
}

// A field name typed in another case than a suggestion ("status" beside "Status") is kept as
// typed when the user presses Enter.
TEST(FieldDlg, TypedNameIsKeptWhateverTheSuggestionsCase)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // Two spellings that differ from the suggestion only in case, and the suggestion itself as the
    // control.
    for (const char* typed : {"status", "STATUS", "Status"}) {
        FilterEditor editor;
        editor.PickLine("GET / 200 17");
        // The end is exclusive: characters 6 to 8 of the line are "200".
        editor.Selection().start = 6;
        editor.Selection().end = 9;
        FieldDef record;
        FieldDialogModel model(FieldDialogModel::NewMode, record, editor);
        model.OnInitDialog();
        CFieldDlg dlg(model);
        dlg.show();
        QApplication::processEvents();
        QLineEdit* edit = dlg.NameBox()->lineEdit();
        edit->setFocus();
        // Typing has to replace a name that is already in the box, not extend it.
        edit->selectAll();
        // Real key events are needed: an editable combo box completes while the user types, by
        // default without regard to case, and setText would bypass that.
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        // Enter in the name box also confirms the dialog, so the name has to survive both the
        // completion and OK.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << typed;
        EXPECT_STREQ(record.Name, typed);
    }
}

// A date picked from an nginx line is proposed as a Variable String; a
// date/time sub-format chosen with the keyboard that does not read it is said,
// naming both, before OK keeps it; one that reads it is kept without a word.
TEST(FieldDlg, AFormatThatDoesNotReadThePickedValueIsSaidBeforeOkKeepsIt)
{
    const std::string line = "203.0.113.9 - - [13/Dec/2026:13:14:47 +0000] \"GET / HTTP/1.1\" 200 17 \"-\" \"curl/8.5.0\"";
    const std::string date = "13/Dec/2026:13:14:47";
    // A null sub-format leaves the proposed Variable String alone, and that case expects no
    // message.
    struct Case {
        const char* subFormat;
        bool said;
    };
    for (const Case c : {Case{"Time Stamp", true}, Case{"dd MMM yyyy", true}, Case{nullptr, false}}) {
        // A new prompt for each case, because the last case never uses its queued No.
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        FilterEditor editor;
        editor.PickLine(line);
        editor.Selection().start = static_cast<int>(line.find(date));
        // The date starts at offset 17, after the opening bracket, and has 20 characters, so the
        // selection is 17 to 37 with the end exclusive.
        editor.Selection().end = editor.Selection().start + static_cast<int>(date.size());
        FieldDef record;
        FieldDialogModel model(FieldDialogModel::NewMode, record, editor);
        model.OnInitDialog();
        CFieldDlg dlg(model);
        dlg.show();
        QApplication::processEvents();
        ASSERT_EQ(dlg.FormatBox()->currentText(), "Variable String");
        if (c.subFormat) {
            // Home jumps to the first entry of the list, which makes the sub-format box usable.
            QTest::keyClick(dlg.FormatBox(), Qt::Key_Home);   // "Date/Time"
            ASSERT_EQ(dlg.FormatBox()->currentText(), "Date/Time");
            QComboBox* sub = dlg.SubFormatBox();
            ASSERT_TRUE(sub->isEnabled());
            QTest::keyClick(sub, Qt::Key_Home);
            // At most count() steps, so a name missing from the list ends the loop and is reported
            // by the assertion after it instead of looping forever.
            for (int i = 0; i < sub->count() && sub->currentText() != c.subFormat; ++i)
                QTest::keyClick(sub, Qt::Key_Down);
            ASSERT_EQ(sub->currentText(), c.subFormat);
        }
        QPushButton* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // The answer must be waiting before the click, because the question is asked and answered
        // while the click is being handled.
        prompt.answers = {PROMPT_NO};
        QTest::mouseClick(ok, Qt::LeftButton);
        if (!c.said) {
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(record.Format, FF_VARIABLE_STRING);
            continue;
        }
        ASSERT_EQ(prompt.asked.size(), 1u) << c.subFormat;
        const std::string& text = prompt.asked.back().text;
        EXPECT_NE(text.find(std::string("\"") + c.subFormat + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + date + "\""), std::string::npos) << text;
        EXPECT_TRUE(dlg.isVisible()) << "No keeps the dialog open";
        // After No nothing has been written to the record; its format is still 0.
        EXPECT_EQ(record.Format, 0);
        // Yes keeps the chosen format.
        prompt.answers = {PROMPT_YES};
        // The same button is pressed again on the dialog that stayed open, this time with Yes
        // waiting.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(record.Format, fieldFormatCode(c.subFormat));
    }
}

TEST(PredefinedFieldsDlg, ProposesAndReadsTheRequest)
{
    CPredefinedFieldsDlg dlg("a:b:c:d;e;f");
    // The text holds three ":" and two ";", and ":" is the one proposed.
    EXPECT_EQ(dlg.FieldSeparatorBox()->currentText().toStdString(), ":");
    EXPECT_TRUE(dlg.ModeRadio(PREDEF_TYPE)->isChecked());
    EXPECT_FALSE(dlg.FieldSeparatorBox()->isEnabled());
    // A mode is already marked in the dialog, but the request stays at PREDEF_NONE until OnOK
    // fills it.
    EXPECT_EQ(dlg.Request().mode, PREDEF_NONE);
    dlg.SetMode(PREDEF_SEPARATOR);
    // The separator box can be used only in the separator mode; it was disabled under the initial
    // one.
    EXPECT_TRUE(dlg.FieldSeparatorBox()->isEnabled());
    EXPECT_FALSE(dlg.MandatoryBox()->isChecked());
    dlg.FieldSeparatorBox()->setCurrentText(QStringLiteral("Tab"));
    dlg.WordSeparatorsBox()->setCurrentText(QString());
    dlg.OnOK();
    EXPECT_EQ(dlg.Request().mode, PREDEF_SEPARATOR);
    // The box shows the word "Tab", while the request carries the tab character itself.
    EXPECT_EQ(dlg.Request().fieldSeparator, '\t');
    EXPECT_STREQ(dlg.Request().wordSeparators, " ;");
    EXPECT_TRUE(dlg.Request().defaults.automaticRecognition);
}

}  // namespace

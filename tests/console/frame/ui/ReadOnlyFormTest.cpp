// A form shown read-only for a profile that may not change what it shows: typing, ticking,
// choosing, clicking OK or a list's row changes nothing, a line says why, Cancel still closes;
// shown editable again, exactly what was usable before is usable again.

#include "console/frame/ui/ReadOnlyForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// An edit dialog as the modules build them: fields, a list whose double click opens an entry and
// whose rows may carry check boxes, a picker list, and OK, Cancel, Help and an action button.
struct EditDialog {
    // Stands first because the members below pass its address as their parent while they are
    // initialised in order of declaration. As their parent, the dialog also deletes them, so the
    // raw pointers own nothing.
    QDialog dialog;
    QLineEdit* name = new QLineEdit(QStringLiteral("fw1"), &dialog);
    QLineEdit* fixed = new QLineEdit(QStringLiteral("kept off"), &dialog);
    QComboBox* type = new QComboBox(&dialog);
    QCheckBox* box = new QCheckBox(QStringLiteral("Save"), &dialog);
    QSpinBox* port = new QSpinBox(&dialog);
    QPlainTextEdit* note = new QPlainTextEdit(QStringLiteral("note"), &dialog);
    QListWidget* steps = new QListWidget(&dialog);
    QListWidget* picker = new QListWidget(&dialog);
    QPushButton* add = new QPushButton(QStringLiteral("Add"), &dialog);
    QPushButton* test = new QPushButton(QStringLiteral("Test"), &dialog);
    QDialogButtonBox* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
    // Counters raised by the slots connected in the constructor: a double click in `steps` adds to
    // the first, a click in `picker` to the second. A count of 0 shows that the click never
    // reached the form's own code.
    int opened = 0;
    int picked = 0;

    EditDialog()
    {
        type->addItems({QStringLiteral("A"), QStringLiteral("B")});
        // Off before any read-only state is set, so that a later test can tell a field the form
        // disabled itself from one the read-only state disabled.
        fixed->setEnabled(false);
        steps->addItems({QStringLiteral("one"), QStringLiteral("two")});
        steps->item(0)->setFlags(steps->item(0)->flags() | Qt::ItemIsUserCheckable);
        steps->item(0)->setCheckState(Qt::Unchecked);
        picker->addItems({QStringLiteral("f1"), QStringLiteral("f2")});
        // The two properties mark exceptions: this list counts as an input and goes off with the
        // fields, while the unmarked `steps` can still be browsed, and the marked button `test`
        // stays usable where `add` does not.
        picker->setProperty("tessReadOnlyInput", true);
        test->setProperty("tessReadOnlyKeep", true);
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{name, fixed, type, box, port, note, steps, picker, add, test})
            layout->addWidget(w);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(steps, &QListWidget::itemDoubleClicked, [this] { ++opened; });
        QObject::connect(picker, &QListWidget::itemClicked, [this] { ++picked; });
        // The form's own logic switches `add` on and off with the box. Nothing is toggled here, so
        // `add` starts enabled although the box starts unticked.
        QObject::connect(box, &QCheckBox::toggled, add, &QPushButton::setEnabled);
        dialog.resize(400, 900);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QPushButton* Ok() const { return buttons->button(QDialogButtonBox::Ok); }
    QPushButton* Cancel() const { return buttons->button(QDialogButtonBox::Cancel); }
    QPushButton* Help() const { return buttons->button(QDialogButtonBox::Help); }
    // visualItemRect gives coordinates of the list's viewport, so clicks at this point have to be
    // sent to `viewport()` and not to the list itself.
    QPoint RowCentre(QListWidget* list, int row) const { return list->visualItemRect(list->item(row)).center(); }
};

const QString kReason = QString::fromUtf8(ReadOnlyReason("viewers", "the equipment \"fw1\""));

}  // namespace

TEST(ReadOnlyForm, TheReasonNamesTheProfileAndTheObject)
{
    EXPECT_EQ(ReadOnlyReason("viewers", "the option \"smtp_host\""),
              "Your profile \"viewers\" does not allow changing the option \"smtp_host\".");
}

TEST(ReadOnlyForm, NothingTypedTickedChosenOrClickedChangesTheForm)
{
    EditDialog d;
    SetFormReadOnly(d.dialog, true, kReason);
    ASSERT_TRUE(IsFormReadOnly(d.dialog));
    ASSERT_NE(ReadOnlyLine(d.dialog), nullptr);
    EXPECT_TRUE(ReadOnlyLine(d.dialog)->isVisible());
    EXPECT_EQ(ReadOnlyLine(d.dialog)->text(), kReason);

    // Typing and clicking, as a user would.
    QTest::mouseClick(d.name, Qt::LeftButton);
    QTest::keyClicks(d.name, QStringLiteral("xyz"));
    QTest::mouseClick(d.box, Qt::LeftButton);
    QTest::mouseClick(d.note->viewport(), Qt::LeftButton);
    QTest::keyClicks(d.note, QStringLiteral("more"));
    // A click that got through would run accept() and hide the dialog, which the visibility check
    // below would show.
    QTest::mouseClick(d.Ok(), Qt::LeftButton);
    QTest::mouseClick(d.add, Qt::LeftButton);
    EXPECT_EQ(d.name->text(), QStringLiteral("fw1"));
    EXPECT_FALSE(d.box->isChecked());
    EXPECT_EQ(d.note->toPlainText(), QStringLiteral("note"));
    EXPECT_TRUE(d.dialog.isVisible()) << "OK accepted the dialog";

    struct Field {
        const char* what;
        QWidget* widget;
        bool usable;
    };
    const std::vector<Field> fields = {
        {"edit", d.name, false},        {"choice", d.type, false},   {"check box", d.box, false},
        {"spin box", d.port, false},    {"picker list", d.picker, false}, {"action button", d.add, false},
        {"OK", d.Ok(), false},          {"Cancel", d.Cancel(), true}, {"Help", d.Help(), true},
        {"marked button", d.test, true}, {"browsable list", d.steps, true},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.widget->isEnabled(), f.usable) << f.what;
    EXPECT_TRUE(d.note->isReadOnly());

    // The list is browsed: a row is selected, but not opened, ticked or deleted.
    QTest::mouseClick(d.steps->viewport(), Qt::LeftButton, {}, d.RowCentre(d.steps, 1));
    EXPECT_EQ(d.steps->currentRow(), 1);
    QTest::mouseDClick(d.steps->viewport(), Qt::LeftButton, {}, d.RowCentre(d.steps, 1));
    EXPECT_EQ(d.opened, 0);
    const QRect first = d.steps->visualItemRect(d.steps->item(0));
    // Eight pixels in from the row's left edge, at half its height, aims at the check box rather
    // than at the text.
    QTest::mouseClick(d.steps->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 8, first.center().y()));
    EXPECT_EQ(d.steps->item(0)->checkState(), Qt::Unchecked);
    // Space toggles the current row's check box in a Qt item view, so ticking is tried from the
    // keyboard as well as with the mouse.
    QTest::keyClick(d.steps, Qt::Key_Space);
    EXPECT_EQ(d.steps->item(0)->checkState(), Qt::Unchecked);
    QTest::keyClick(d.steps, Qt::Key_Down);
    EXPECT_EQ(d.steps->currentRow(), 1);
    QTest::mouseClick(d.picker->viewport(), Qt::LeftButton, {}, d.RowCentre(d.picker, 0));
    EXPECT_EQ(d.picked, 0);

    // The form's own code enabling a control does not undo the state.
    d.add->setEnabled(true);
    d.Ok()->setEnabled(true);
    // No event loop turn lies between setEnabled(true) and this check, so the read-only state has
    // to win during the call itself and not at some later event.
    EXPECT_FALSE(d.add->isEnabled());
    EXPECT_FALSE(d.Ok()->isEnabled());

    // Escape still closes it.
    QTest::keyClick(d.steps, Qt::Key_Escape);
    // Rejected is 0, which is also the result of a dialog that has not finished yet; the
    // visibility check after it is what shows that Escape closed the form.
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog.isVisible());
}

TEST(ReadOnlyForm, TheFocusGoesToCancelAndEnterClosesWithoutAccepting)
{
    EditDialog d;
    // The focus starts in a field that is about to be disabled, so the call has to move it to
    // Cancel.
    d.name->setFocus();
    SetFormReadOnly(d.dialog, true, kReason);
    EXPECT_EQ(QApplication::focusWidget(), d.Cancel());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog.isVisible());
}

TEST(ReadOnlyForm, ShownEditableAgainEverythingUsableBeforeIsUsableAgain)
{
    EditDialog d;
    SetFormReadOnly(d.dialog, true, kReason);
    SetFormReadOnly(d.dialog, true, kReason);  // twice: one line, undone at once
    // The reason line is found by its object name, whether visible or hidden, so a second call
    // that added another label would give 2 here.
    EXPECT_EQ(d.dialog.findChildren<QLabel*>(QStringLiteral("readOnlyReason")).size(), 1);
    SetFormReadOnly(d.dialog, false);
    EXPECT_FALSE(IsFormReadOnly(d.dialog));
    // Going back to editable hides the line but keeps it, so ReadOnlyLine still returns a label.
    // On a form that was never read-only it returns null, as the test of ShowReadOnlyUnless
    // checks.
    EXPECT_FALSE(ReadOnlyLine(d.dialog)->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{d.name, d.type, d.box, d.port, d.picker, d.add, d.Ok()})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(d.fixed->isEnabled()) << "a field disabled by the form itself stays so";
    EXPECT_FALSE(d.note->isReadOnly());

    QTest::mouseClick(d.name, Qt::LeftButton);
    // The click leaves the cursor wherever the mouse hit the text, so End puts it behind "fw1"
    // before the letter is typed.
    QTest::keyClick(d.name, Qt::Key_End);
    QTest::keyClicks(d.name, QStringLiteral("b"));
    EXPECT_EQ(d.name->text(), QStringLiteral("fw1b"));
    QTest::mouseClick(d.steps->viewport(), Qt::LeftButton, {}, d.RowCentre(d.steps, 1));
    QTest::mouseDClick(d.steps->viewport(), Qt::LeftButton, {}, d.RowCentre(d.steps, 1));
    EXPECT_EQ(d.opened, 1);
    QTest::mouseClick(d.Ok(), Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

TEST(ReadOnlyForm, ShowReadOnlyUnlessFollowsTheRight)
{
    EditDialog d;
    // With the right granted the form is left as it was built: no state is set and no reason line
    // is created, not even a hidden one.
    ShowReadOnlyUnless(d.dialog, true, "viewers", "the equipment \"fw1\"");
    EXPECT_FALSE(IsFormReadOnly(d.dialog));
    EXPECT_EQ(ReadOnlyLine(d.dialog), nullptr);
    EXPECT_TRUE(d.Ok()->isEnabled());
    ShowReadOnlyUnless(d.dialog, false, "viewers", "the equipment \"fw1\"");
    EXPECT_TRUE(IsFormReadOnly(d.dialog));
    EXPECT_EQ(ReadOnlyLine(d.dialog)->text(), kReason);
    EXPECT_FALSE(d.Ok()->isEnabled());
}

// A page laid out as columns gets its line on top of the first column, above its fields.
TEST(ReadOnlyForm, ThePageOfColumnsShowsTheLineAboveItsFirstColumn)
{
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    auto* column = new QVBoxLayout;
    auto* name = new QLineEdit(&page);
    column->addWidget(name);
    row->addLayout(column, 1);
    row->addStretch(1);
    page.resize(400, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    SetFormReadOnly(page, true, kReason);
    // The new label gets its place when the layout is next worked out, so pending events have to
    // run before the positions are compared.
    QApplication::processEvents();
    QLabel* line = ReadOnlyLine(page);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_LT(line->geometry().bottom(), name->geometry().top());
    EXPECT_FALSE(name->isEnabled());
}

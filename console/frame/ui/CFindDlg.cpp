/*
 * Edits a search, either a line number or a text with a case flag and word mode bits, and sends
 * the owner to its matches. SetSearch() stores the values, each show loads them into the controls,
 * and ReadControls() brings them back before a search or when the dialog ends through accept() or
 * reject(). m_settingsRead says that the members still match the controls in text mode: while it
 * holds, Next continues the search, otherwise it starts a new one. SetOwner() must come first,
 * since the search buttons do nothing without an owner.
 */
#include "console/frame/ui/CFindDlg.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindDlg::CFindDlg(const std::vector<std::string>* history, QWidget* parent)
    : QDialog(parent)
    , m_history(history)
{
    setWindowTitle(QStringLiteral("Find"));
    m_lineRadio = new QRadioButton(QStringLiteral("Line #"), this);
    m_lineEdit = new QLineEdit(this);
    // An empty box gets past the validator, so accept() checks the number again.
    m_lineEdit->setValidator(new QIntValidator(0, 2147483647, m_lineEdit));
    m_textRadio = new QRadioButton(QStringLiteral("Text"), this);
    m_textBox = new QComboBox(this);
    m_textBox->setEditable(true);
    // Typed text is not added to the list; the entries come from m_history alone.
    m_textBox->setInsertPolicy(QComboBox::NoInsert);
    m_textBox->setMinimumWidth(220);
    auto* kind = new QButtonGroup(this);
    kind->addButton(m_lineRadio);
    kind->addButton(m_textRadio);

    auto* words = new QGroupBox(this);
    m_sentence = new QRadioButton(QStringLiteral("Sentence"), words);
    m_all = new QRadioButton(QStringLiteral("All"), words);
    m_some = new QRadioButton(QStringLiteral("Some"), words);
    m_none = new QRadioButton(QStringLiteral("None"), words);
    auto* wordLayout = new QHBoxLayout(words);
    for (QRadioButton* r : {m_sentence, m_all, m_some, m_none})
        wordLayout->addWidget(r);
    m_caseBox = new QCheckBox(QStringLiteral("Case Sensitive"), this);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_first = new QPushButton(QStringLiteral("First"), this);
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_last = new QPushButton(QStringLiteral("Last"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(m_lineRadio, 0, 0);
    grid->addWidget(m_lineEdit, 0, 1);
    grid->addWidget(m_textRadio, 1, 0);
    grid->addWidget(m_textBox, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_first, m_previous, m_next, m_last})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(words);
    layout->addWidget(m_caseBox);
    layout->addLayout(buttons);

    // clicked fires for the user's action and not for setChecked(), so LayoutForMode() can set the
    // radios without coming back here.
    connect(m_lineRadio, &QRadioButton::clicked, this, [this] {
        m_byLine = true;
        LayoutForMode();
        FocusBox();
    });
    connect(m_textRadio, &QRadioButton::clicked, this, [this] {
        m_byLine = false;
        LayoutForMode();
        FocusBox();
    });
    connect(m_ok, &QPushButton::clicked, this, &CFindDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CFindDlg::reject);
    connect(m_first, &QPushButton::clicked, this, &CFindDlg::OnFirst);
    connect(m_previous, &QPushButton::clicked, this, &CFindDlg::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &CFindDlg::OnNext);
    connect(m_last, &QPushButton::clicked, this, &CFindDlg::OnLast);
}

void CFindDlg::SetOwner(FindDlgOwner* owner, int kind)
{
    m_owner = owner;
    m_ownerKind = kind;
}

// Kind 1 is a line number. It is kept out of m_boxText, so the text box still offers the last text
// after a search by line. The controls take the new values at the next show.
void CFindDlg::SetSearch(const std::string& text, bool caseSensitive, int kind, int modeBits)
{
    m_text = text;
    if (kind != 1)
        m_boxText = text;
    m_case = caseSensitive;
    m_byLine = kind == 1;
    m_mode = modeBits;
}

int CFindDlg::DoModal()
{
    return RunModal(*this);
}

QRadioButton* CFindDlg::WordRadio(int bit) const
{
    switch (bit) {
    case Sentence: return m_sentence;
    case All: return m_all;
    case Some: return m_some;
    case None: return m_none;
    default: return nullptr;
    }
}

void CFindDlg::showEvent(QShowEvent* event)
{
    // The controls must be filled before FocusBox() selects the text, or the selection would be
    // lost when the text is replaced.
    OnInitDialog();
    QDialog::showEvent(event);
    // What is typed at once goes into the box of the mode, over its old text.
    FocusBox();
}

void CFindDlg::FocusBox()
{
    if (m_byLine) {
        m_lineEdit->setFocus(Qt::OtherFocusReason);
        m_lineEdit->selectAll();
    } else {
        m_textBox->setFocus(Qt::OtherFocusReason);
        if (m_textBox->lineEdit())
            m_textBox->lineEdit()->selectAll();
    }
}

void CFindDlg::OnInitDialog()
{
    // Clearing the flag makes the first Next after opening start a new search.
    m_settingsRead = false;
    m_textBox->clear();
    if (m_history)
        for (const std::string& t : *m_history)
            m_textBox->addItem(QString::fromStdString(t));
    // Adding to an empty combo box selects its first entry. The selection is dropped before the
    // edit text is set, because a change of index rewrites that text.
    m_textBox->setCurrentIndex(-1);
    m_textBox->setEditText(QString::fromStdString(m_boxText));
    m_lineEdit->setText(m_byLine ? QString::fromStdString(m_text) : QString());
    LayoutForMode();
}

// An auto-exclusive radio that is checked cannot be unchecked by itself, so exclusivity is off
// while the four are cleared. If m_mode holds several word bits, the last one in the order below
// wins: Sentence with Some leaves Some checked. With no word bit, none is checked.
void CFindDlg::SetWordRadios()
{
    for (QRadioButton* r : {m_sentence, m_all, m_some, m_none}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    for (int bit : {Sentence, All, Some, None})
        if (m_mode & bit)
            WordRadio(bit)->setChecked(true);
}

// Makes the controls fit m_byLine and moves the default button, so Enter means OK for a line and
// Next for a text. Text mode also reloads the case box and the word radios from the members.
void CFindDlg::LayoutForMode()
{
    if (m_byLine) {
        m_lineEdit->setEnabled(true);
        m_lineRadio->setChecked(true);
        m_textBox->setEnabled(false);
        m_caseBox->setEnabled(false);
        for (QRadioButton* r : {m_sentence, m_all, m_some, m_none})
            r->setEnabled(false);
        m_ok->show();
        m_cancel->hide();
        m_first->hide();
        m_previous->hide();
        m_last->hide();
        m_next->show();
        // The Next button stands in for the hidden Cancel; OnNext() tests m_byLine to tell the two
        // roles apart.
        m_next->setText(QStringLiteral("Cancel"));
        m_ok->setDefault(true);
    } else {
        m_lineEdit->setEnabled(false);
        m_textRadio->setChecked(true);
        m_textBox->setEnabled(true);
        m_caseBox->setEnabled(true);
        m_caseBox->setChecked(m_case);
        for (QRadioButton* r : {m_sentence, m_all, m_some, m_none})
            r->setEnabled(true);
        SetWordRadios();
        m_ok->hide();
        for (QPushButton* b : {m_cancel, m_first, m_previous, m_last, m_next})
            b->show();
        m_next->setText(QStringLiteral("Next"));
        m_next->setDefault(true);
    }
}

int CFindDlg::ModeFromControls() const
{
    return (m_caseBox->isChecked() ? CaseSensitive : 0) | (m_sentence->isChecked() ? Sentence : 0) |
           (m_all->isChecked() ? All : 0) | (m_some->isChecked() ? Some : 0) | (m_none->isChecked() ? None : 0);
}

void CFindDlg::ReadControls()
{
    if (m_lineRadio->isChecked()) {
        m_byLine = true;
        m_text = m_lineEdit->text().toStdString();
        // A line number leaves the text settings alone: m_boxText, m_case and m_mode keep their
        // last values.
        return;
    }
    m_byLine = false;
    const int index = m_textBox->currentIndex();
    const QString text = (index >= 0 && m_textBox->itemText(index) == m_textBox->currentText())
                             ? m_textBox->itemText(index)
                             : m_textBox->currentText();
    m_text = text.toUtf8().toStdString();
    m_boxText = m_text;
    m_case = m_caseBox->isChecked();
    m_mode = ModeFromControls();
    m_settingsRead = true;
}

// Only ever clears the flag; ReadControls() sets it. After a search for "error", typing "errors"
// clears it, and the next press of Next starts a new search.
void CFindDlg::CheckChanged()
{
    if (m_byLine)
        return;
    if (ModeFromControls() != m_mode || m_textBox->currentText().toUtf8().toStdString() != m_text ||
        m_caseBox->isChecked() != m_case)
        m_settingsRead = false;
}

void CFindDlg::OnNext()
{
    if (m_byLine) {
        // In line mode this button is the dialog's Cancel.
        QDialog::done(2);
        return;
    }
    if (!m_owner)
        return;
    CheckChanged();
    // FindText() starts a search with freshly read settings, FindNext() goes on from the last
    // match. First sets m_edge to force a new start even when nothing has changed.
    if (!m_settingsRead || m_edge) {
        ReadControls();
        m_owner->FindText();
    } else {
        m_owner->FindNext();
    }
}

// Changed settings are read before the call, but unlike OnNext() this goes to the same owner
// method either way.
void CFindDlg::OnPrevious()
{
    if (m_byLine || !m_owner)
        return;
    CheckChanged();
    if (!m_settingsRead)
        ReadControls();
    m_owner->FindPrevious();
}

void CFindDlg::OnFirst()
{
    if (!m_owner)
        return;
    // m_edge is up just for this nested call. It must be down again afterwards, or a plain Next
    // would restart the search every time.
    m_edge = true;
    OnNext();
    m_edge = false;
}

void CFindDlg::OnLast()
{
    if (!m_owner)
        return;
    // As in OnFirst(), the flag covers the owner's call and is cleared after it.
    m_edge = true;
    OnPrevious();
    m_edge = false;
}

void CFindDlg::accept()
{
    // A line is sought by its number: anything else would silently go to the first line.
    if (m_lineRadio->isChecked()) {
        const QString text = m_lineEdit->text().trimmed();
        bool digits = !text.isEmpty();
        // Compares with 0 to 9 because QChar::isDigit() would also take digits of other scripts.
        // "42" passes; an empty box, "-5" and "4a" get the message and the dialog stays open.
        for (const QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits) {
            promptMessage("Tessaron",
                          text.isEmpty() ? std::string("Please enter the line number to go to")
                                         : "\"" + text.toStdString() +
                                               "\" is not a line number: please enter the line number to go to",
                          PromptIcon::Warning);
            FocusBox();
            return;
        }
    }
    ReadControls();
    // Ends with 1 for OK; both ways of cancelling end with 2.
    QDialog::done(1);
}

// The controls are read even on a cancel, so what was typed is there at the next opening. The
// Cancel of line mode ends in OnNext() without this reading.
void CFindDlg::reject()
{
    ReadControls();
    QDialog::done(2);
}

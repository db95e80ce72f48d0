/*
 * Runs a dialog with two faces, a line number to go to or a text to search for, on one set of
 * widgets. SetSettings fills the state, showEvent lays it out, and the mode radios switch it
 * through ApplyLayout. In text mode the search buttons call the owner's apply handler and then its
 * search handler; m_applied lets repeated searches with unchanged settings skip the first. In line
 * mode OK stores the number and accepts, and the owner reads the outcome through the getters.
 */
#include "console/results/ui/ResultFindDlg.h"

#include "common/platform/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

QPushButton* Button(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    // Keeps another button from taking over, on focus, the default role that the constructor gives
    // to OK.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ResultFindDlg::ResultFindDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find"));
    m_lineRadio = new QRadioButton(QStringLiteral("Line #"), this);
    m_lineRadio->setObjectName(QStringLiteral("radio1736"));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("edit2068"));
    m_lineEdit->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), m_lineEdit));
    m_textRadio = new QRadioButton(QStringLiteral("Text"), this);
    m_textRadio->setObjectName(QStringLiteral("radio2064"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("combo2081"));
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    const char* words[4] = {"Sentence", "All", "Some", "None"};
    const int wordIds[4] = {1737, 2065, 2069, 2070};
    auto* wordRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_wordRadios[i] = new QRadioButton(QString::fromLatin1(words[i]), this);
        m_wordRadios[i]->setObjectName(QStringLiteral("radio%1").arg(wordIds[i]));
        // The radios share one parent, so automatic exclusion would let a word mode uncheck "Line
        // #" or "Text". The click handler does the excluding itself, which also checks a button
        // again when a second click has toggled it off.
        m_wordRadios[i]->setAutoExclusive(false);
        wordRow->addWidget(m_wordRadios[i]);
        connect(m_wordRadios[i], &QRadioButton::clicked, this, [this, i] {
            // Word modes count from 1: "Some", at index 2, is mode 3.
            m_wordMode = i + 1;
            for (int j = 0; j < 4; ++j)
                m_wordRadios[j]->setChecked(j == i);
            // The owner still holds the old word mode, so the next search has to hand the settings
            // over again.
            m_applied = false;
        });
    }
    m_case = new QCheckBox(QStringLiteral("Case Sensitive"), this);
    m_case->setObjectName(QStringLiteral("check1657"));
    m_first = Button(this, "First", 2071);
    m_previous = Button(this, "Previous", 2072);
    m_next = Button(this, "Next", 2073);
    m_last = Button(this, "Last", 2074);
    m_ok = Button(this, "OK", 1);
    m_ok->setDefault(true);
    m_cancelButton = Button(this, "Cancel", 2);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_lineRadio, 0, 0);
    grid->addWidget(m_lineEdit, 0, 1);
    grid->addWidget(m_textRadio, 1, 0);
    grid->addWidget(m_combo, 1, 1);
    grid->addLayout(wordRow, 2, 0, 1, 2);
    grid->addWidget(m_case, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_first, m_previous, m_next, m_last, m_ok, m_cancelButton})
        buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(m_lineRadio, &QRadioButton::clicked, this, [this] {
        m_mode = kLineMode;
        ApplyLayout();
    });
    connect(m_textRadio, &QRadioButton::clicked, this, [this] {
        m_mode = kTextMode;
        ApplyLayout();
    });
    connect(m_first, &QPushButton::clicked, this, [this] { OnSearchButton(3); });
    connect(m_previous, &QPushButton::clicked, this, [this] { OnSearchButton(0); });
    // This button doubles as Cancel in line mode, where ApplyLayout renames it and hides the real
    // one.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_mode == kLineMode)
            reject();
        else
            OnSearchButton(2);
    });
    connect(m_last, &QPushButton::clicked, this, [this] { OnSearchButton(4); });
    connect(m_ok, &QPushButton::clicked, this, &ResultFindDlg::OnOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ResultFindDlg::SetSettings(const QString& text, bool caseSensitive, int mode, int wordMode)
{
    m_text = text;
    m_caseSensitive = caseSensitive;
    // A mode other than text counts as line, and a word mode outside 1 to 4 becomes 1, so that
    // text mode has a radio to check. The widgets change only when ApplyLayout next runs.
    m_mode = mode == kTextMode ? kTextMode : kLineMode;
    m_wordMode = wordMode >= 1 && wordMode <= 4 ? wordMode : 1;
}

void ResultFindDlg::showEvent(QShowEvent* event)
{
    // The first search after a show hands the settings over even when the text is unchanged.
    m_applied = false;
    ApplyLayout();
    QDialog::showEvent(event);
}

void ResultFindDlg::ApplyLayout()
{
    const bool text = m_mode == kTextMode;
    m_lineRadio->setChecked(!text);
    m_textRadio->setChecked(text);
    m_lineEdit->setEnabled(!text);
    m_combo->setEnabled(text);
    m_case->setEnabled(text);
    for (int i = 0; i < 4; ++i) {
        m_wordRadios[i]->setEnabled(text);
        // In line mode all four are cleared, which works only because they are not auto-exclusive;
        // m_wordMode still remembers the choice.
        m_wordRadios[i]->setChecked(text && i + 1 == m_wordMode);
    }
    if (text) {
        m_combo->clear();
        QStringList sorted = m_history;
        sorted.removeDuplicates();
        sorted.sort();
        m_combo->addItems(sorted);
        // Adding items to an empty combo box selects the first one. Dropping that choice also
        // clears the edit text, so m_text is put in afterwards.
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(m_text);
        m_case->setChecked(m_caseSensitive);
        m_next->setText(QStringLiteral("Next"));
    } else {
        m_lineEdit->setText(m_text);
        // Only the box is cleared; m_caseSensitive keeps its value and comes back with text mode.
        m_case->setChecked(false);
        m_next->setText(QStringLiteral("Cancel"));
    }
    m_ok->setVisible(!text);
    m_cancelButton->setVisible(text);
    m_previous->setVisible(text);
    m_first->setVisible(text);
    m_last->setVisible(text);
    m_next->setVisible(true);
}

QString ResultFindDlg::ComboText() const
{
    return m_combo->currentText();
}

void ResultFindDlg::OnSearchButton(int job)
{
    if (m_mode == kLineMode) {
        reject();
        return;
    }
    const QString text = ComboText();
    if (text.isEmpty()) {
        promptMessage("Tessaron", "Empty Text Search");
        return;
    }
    // Compared before the new values are stored, or a change would go unnoticed. Pressing Next
    // twice on the same text applies once and searches twice; ticking "Case Sensitive" in between
    // applies again.
    if (text != m_text || m_case->isChecked() != m_caseSensitive)
        m_applied = false;
    m_text = text;
    m_caseSensitive = m_case->isChecked();
    if (!m_applied) {
        if (m_apply)
            m_apply();
        m_applied = true;
    }
    if (m_search)
        m_search(job);
}

void ResultFindDlg::OnOk()
{
    // Acceptance is reserved for line mode, so the owner can take an accepted dialog to mean one
    // line search.
    if (m_mode == kTextMode) {
        reject();
        return;
    }
    m_text = m_lineEdit->text();
    accept();
}

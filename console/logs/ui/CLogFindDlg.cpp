/*
 * Turns four text boxes into the shared search criteria and hands the search direction to a
 * callback. Next and Previous both go through RunSearch, which stores the texts first and calls
 * m_search only if ReadCriteria returned true. The dialog keeps a reference to the caller's
 * criteria and a plain pointer to its history, so both must outlive it. It deletes itself on
 * closing, and m_closingByButton tells the close box from the other ways out.
 */
#include "console/logs/ui/CLogFindDlg.h"

#include "common/platform/Prompt.h"
#include "console/logs/ui/LogText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CLogFindDlg::CLogFindDlg(FindCriteria& criteria, const FindHistory* history, SearchFn search, QWidget* parent)
    : QDialog(parent), m_criteria(criteria), m_history(history), m_search(std::move(search))
{
    setWindowTitle(QStringLiteral("Find"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"All of these words :", "The exact phrase :", "At least one of these words :",
                            "None of these words :"};
    const int ids[] = {19022, 19023, 19024, 19025};
    for (int b = 0; b < kFindBoxCount; ++b) {
        auto* box = new QComboBox(this);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setObjectName(QStringLiteral("combo%1").arg(ids[b]));
        box->setMinimumWidth(260);
        if (m_history != nullptr)
            for (const auto& t : m_history->Load(b)) box->addItem(BytesToQString(t));
        // Has to follow the addItem loop: Qt selects the first item added to an empty combo, which
        // would leave a history entry in the edit field instead of the last text.
        box->setEditText(BytesToQString(m_criteria.lastText[static_cast<size_t>(b)]));
        grid->addWidget(new QLabel(QString::fromLatin1(labels[b]), this), b, 0);
        grid->addWidget(box, b, 1);
        m_boxes[static_cast<size_t>(b)] = box;
    }
    auto* buttons = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_ok->setDefault(false);
    // Push buttons in a QDialog are auto-default, so Enter typed in a box could otherwise click
    // one of these two.
    m_next->setAutoDefault(false);
    m_previous->setAutoDefault(false);
    for (QPushButton* b : {m_ok, m_cancel, m_help}) b->hide();
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    grid->addLayout(buttons, kFindBoxCount, 0, 1, 2);
    connect(m_next, &QPushButton::clicked, this, &CLogFindDlg::OnNext);
    connect(m_previous, &QPushButton::clicked, this, &CLogFindDlg::OnPrevious);
    connect(m_ok, &QPushButton::clicked, this, &CLogFindDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CLogFindDlg::OnCancel);
    m_boxes[0]->setFocus();
}

bool CLogFindDlg::ReadCriteria()
{
    std::array<std::string, kFindBoxCount> texts;
    for (int b = 0; b < kFindBoxCount; ++b) texts[static_cast<size_t>(b)] = QStringToBytes(m_boxes[static_cast<size_t>(b)]->currentText());
    FindHistory* history = const_cast<FindHistory*>(m_history);
    return m_criteria.Read(texts, history);
}

void CLogFindDlg::RunSearch(bool next)
{
    if (!ReadCriteria()) {
        promptMessage("Tessaron - Error", "All fields are empty.", PromptIcon::Error);
        return;
    }
    // Calling an empty std::function throws, so a dialog built without a callback only stores the
    // criteria.
    if (m_search) m_search(next);
}

void CLogFindDlg::OnNext() { RunSearch(true); }
void CLogFindDlg::OnPrevious() { RunSearch(false); }

void CLogFindDlg::OnOK()
{
    // Stores the texts without searching; the return value is not used, so the dialog closes even
    // when every box is empty.
    ReadCriteria();
    m_closingByButton = true;
    QDialog::accept();
    deleteLater();
}

void CLogFindDlg::OnCancel() { reject(); }

// Qt calls reject() for Escape too, so Escape leaves the criteria active just as Cancel does.
void CLogFindDlg::reject()
{
    m_closingByButton = true;
    QDialog::reject();
    deleteLater();
}

// The flag is tested before the base call because QDialog::closeEvent calls reject() on a visible
// dialog, and reject() sets the flag.
void CLogFindDlg::closeEvent(QCloseEvent* event)
{
    // The close box deactivates the criteria; OK and Cancel keep them.
    if (!m_closingByButton) m_criteria.active = false;
    m_closingByButton = true;
    QDialog::closeEvent(event);
}

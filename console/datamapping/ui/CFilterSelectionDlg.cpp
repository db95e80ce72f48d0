/*
 * Lets the user pick one log format of a capture set and keeps the index of its stream in
 * m_selection, but exec() shows the dialog only when there are at least two formats with records
 * to choose from.
 */
#include "console/datamapping/ui/CFilterSelectionDlg.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CFilterSelectionDlg::CFilterSelectionDlg(const CaptureSet& captures, QWidget* parent)
    : QDialog(parent), m_captures(captures)
{
    setWindowTitle("Filter selection");
    m_filterBox = new QComboBox(this);
    m_filterBox->setMinimumWidth(260);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filterBox);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_filterBox, &QComboBox::currentIndexChanged, this, &CFilterSelectionDlg::OnSelChangeFilter);
}

bool CFilterSelectionDlg::OnInitDialog()
{
    m_choices = ListFilterSelection(m_captures);
    // A single name needs no question: stream 0 is taken, whether or not it has records.
    if (m_choices.distinctNames == 1) {
        m_selection = 0;
        return false;
    }
    {
        // Keeps the slot from running while the box is filled; it is called once afterwards.
        QSignalBlocker block(m_filterBox);
        m_filterBox->clear();
        for (const FilterSelectionEntry& e : m_choices.entries)
            m_filterBox->addItem(BytesToQString(e.name));
        m_filterBox->setCurrentIndex(m_filterBox->count() > 0 ? 0 : -1);
    }
    OnSelChangeFilter();
    return m_filterBox->count() >= 2;
}

// Combo rows and m_choices.entries share their order, so the row is the index; no row gives -1.
void CFilterSelectionDlg::OnSelChangeFilter()
{
    const int entry = m_filterBox->currentIndex();
    m_selection = entry < 0 || entry >= static_cast<int>(m_choices.entries.size())
                      ? -1
                      : m_choices.entries[static_cast<size_t>(entry)].stream;
}

int CFilterSelectionDlg::exec()
{
    // Not shown but Accepted, so callers go on; with no entries the selection is -1.
    if (!OnInitDialog()) {
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    }
    return QDialog::exec();
}

#include "console/filters/ui/CFilterConditionsDlg.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CFilterConditionsDlg::CFilterConditionsDlg(QWidget* parent, const std::string& filterName,
                                           FilterConditions& conditions)
    : QDialog(parent), m_filterName(filterName), m_conditions(conditions)
{
    setWindowTitle(QStringLiteral("Filter Conditions"));
    setModal(true);
    m_filter = new QComboBox(this);
    m_filter->setEditable(true);
    m_list = new QTableWidget(0, 3, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Format"),
                                       QStringLiteral("Statement")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 70);
    m_list->setColumnWidth(2, 70);
    m_operator = new QComboBox(this);
    for (size_t m = 1; m < kConditionModeNames.size(); ++m)
        m_operator->addItem(QString::fromLatin1(kConditionModeNames[m]));
    m_value1 = new QLineEdit(this);
    m_value2 = new QLineEdit(this);

    auto* set = new QPushButton(QStringLiteral("Set Statement"), this);
    auto* reset = new QPushButton(QStringLiteral("Reset Statement"), this);
    auto* resetAll = new QPushButton(QStringLiteral("Reset All"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(set, &QPushButton::clicked, this, &CFilterConditionsDlg::OnSetStatement);
    connect(reset, &QPushButton::clicked, this, &CFilterConditionsDlg::OnResetStatement);
    connect(resetAll, &QPushButton::clicked, this, &CFilterConditionsDlg::OnResetAll);
    connect(ok, &QPushButton::clicked, this, &CFilterConditionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CFilterConditionsDlg::reject);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnSetStatement(); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Filter :"), this));
    top->addWidget(m_filter, 1);
    auto* statement = new QGridLayout;
    statement->addWidget(new QLabel(QStringLiteral("Operator :"), this), 0, 0);
    statement->addWidget(m_operator, 0, 1);
    statement->addWidget(new QLabel(QStringLiteral("Value :"), this), 1, 0);
    statement->addWidget(m_value1, 1, 1);
    statement->addWidget(new QLabel(QStringLiteral("And :"), this), 2, 0);
    statement->addWidget(m_value2, 2, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(set);
    edits->addWidget(reset);
    edits->addWidget(resetAll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Fields :"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(statement);
    layout->addLayout(edits);
    layout->addLayout(buttons);
    resize(420, 420);
}

int CFilterConditionsDlg::DoModal()
{
    m_filter->clear();
    m_filter->addItem(m_filterName.empty() ? QStringLiteral("[Current filter]") : QString::fromStdString(m_filterName));
    FillFields();
    return RunModal(*this);
}

void CFilterConditionsDlg::FillFields()
{
    m_conditions.ListFields(m_format);
    m_work = m_conditions;
    m_list->setRowCount(m_work.ListedSlots());
    for (int r = 0; r < m_work.ListedSlots(); ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(m_work.SlotName(r))));
        m_list->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(FilterConditions::FormatLabel(m_work.Slot(r).type))));
        m_list->setItem(r, 2, new QTableWidgetItem);
        ShowMark(r);
    }
    m_filter->setEnabled(m_work.CountStatements() == 0);
    if (m_work.ListedSlots() > 0)
        m_list->selectRow(0);
}

void CFilterConditionsDlg::ShowMark(int row)
{
    if (QTableWidgetItem* item = m_list->item(row, 2))
        item->setText(m_work.Slot(row).mode != COND_NONE ? QStringLiteral("1") : QString());
}

int CFilterConditionsDlg::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CFilterConditionsDlg::OnSetStatement()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    ConditionStatement s = m_work.Slot(row);
    s.mode = m_operator->currentIndex() + 1;
    if (!s.SetOperands(m_value1->text().toStdString(), m_value2->text().toStdString())) {
        promptMessage("Tessaron", "Invalid value", PromptIcon::Warning);
        return;
    }
    m_work.SetStatement(row, s);
    ShowMark(row);
    m_filter->setEnabled(false);
}

void CFilterConditionsDlg::OnResetStatement()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    m_work.ResetStatement(row);
    ShowMark(row);
    m_filter->setEnabled(m_work.CountStatements() == 0);
}

void CFilterConditionsDlg::OnResetAll()
{
    m_work.ResetAll();
    for (int r = 0; r < m_work.ListedSlots(); ++r)
        ShowMark(r);
    m_filter->setEnabled(true);
}

void CFilterConditionsDlg::accept()
{
    m_conditions = m_work;
    for (const std::string& message : m_conditions.LoadStatementFiles())
        promptMessage("Tessaron", message, PromptIcon::Warning);
    QDialog::accept();
}

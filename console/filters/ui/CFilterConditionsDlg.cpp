/*
 * Lets the user put statements on the fields of one log format, either given directly or picked
 * from a result's captured streams. DoModal fills the drop-down, then the table, which also makes
 * m_work a copy of the caller's conditions, and then runs the dialog. The button handlers change
 * m_work by row index, rewrite the statement cell and lock the drop-down while a statement is set.
 * OK copies m_work back to the caller and loads the statements' files.
 */
#include "console/filters/ui/CFilterConditionsDlg.h"

#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr const char* kCaption = "Tessaron";

// Frees the copied format on whichever return FillFields takes. It must hold only a format made by
// copyFilter, never m_format, which is not owned here, and must not itself be copied, or one
// format would be freed twice.
struct FormatGuard {
    LogFormat* format = nullptr;
    ~FormatGuard() { freeFilter(format); }
};

} // namespace

// The drop-down and the table stay empty here, because the format or capture set arrives through
// setters afterwards. The conditions are held by reference, so the caller's object must outlive
// the dialog.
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
    // SelectedRow relies on this: selectedRows() reports only rows whose cells are all selected,
    // so with single-cell selection a click would count as no selection.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 70);
    m_list->setColumnWidth(2, 70);
    m_list->horizontalHeader()->setStretchLastSection(true);   // room for the statement's text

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
    layout->addLayout(edits);
    layout->addLayout(buttons);
    resize(420, 420);
}

CFilterConditionsDlg::~CFilterConditionsDlg() = default;

// m_haveWork is cleared so that OK cannot hand back the statements of an earlier run when this
// listing fails. The drop-down is filled before the table because FillFields reads its current
// entry.
int CFilterConditionsDlg::DoModal()
{
    m_haveWork = false;
    FillFilters();
    FillFields();
    return RunModal(*this);
}

// A format set directly wins over the capture set and is then the single entry. The entry
// beginning with m_filterName is preselected, or else the first; with no entries the index stays
// -1, which FillFields takes as nothing to list.
void CFilterConditionsDlg::FillFilters()
{
    QSignalBlocker block(m_filter);
    m_filter->clear();
    if (m_format) {
        m_filter->addItem(m_format->Name[0] ? BytesToQString(m_format->Name) : QStringLiteral("[Current filter]"));
    } else if (m_captureSet) {
        for (int32_t i = 0; i < m_captureSet->StreamCount(); ++i) {
            const CaptureStream* stream = m_captureSet->Stream(i);
            const LogFormat* format = stream ? stream->FieldList() : nullptr;
            if (!format)
                continue;
            const QString name = BytesToQString(format->Name);
            bool present = false;
            for (int k = 0; k < m_filter->count() && !present; ++k)
                present = m_filter->itemText(k).startsWith(name);
            if (!present)
                m_filter->addItem(name);
        }
    }
    int chosen = 0;
    if (!m_filterName.empty())
        for (int k = 0; k < m_filter->count(); ++k)
            if (m_filter->itemText(k).startsWith(BytesToQString(m_filterName))) {
                chosen = k;
                break;
            }
    if (m_filter->count() > 0)
        m_filter->setCurrentIndex(chosen);
}

void CFilterConditionsDlg::FillFields()
{
    m_list->setRowCount(0);
    FormatGuard compiled;
    const LogFormat* format = m_format;
    if (!format) {
        if (m_filter->currentIndex() < 0)
            return;
        std::vector<std::string> captured;
        for (int32_t i = 0; m_captureSet && i < m_captureSet->StreamCount(); ++i)
            if (const CaptureStream* stream = m_captureSet->Stream(i); stream && stream->FieldList())
                captured.emplace_back(stream->FieldList()->Name);
        m_filterName = PickedName(m_filter->currentText(), captured);
        // The fields are those the result captured: a copy of the format of
        // the stream of that name, whatever the configuration holds now.
        for (int32_t i = 0; m_captureSet && i < m_captureSet->StreamCount() && !compiled.format; ++i)
            if (const CaptureStream* stream = m_captureSet->Stream(i))
                if (stream->FieldList() && m_filterName == stream->FieldList()->Name)
                    compiled.format = copyFilter(stream->FieldList());
        if (!compiled.format)
            return;
        // MapFieldsAsText alters the format it is given, so it works on the copy made above and
        // not on the stream's own const one.
        if (m_mode == PURPOSE_MAPPED)
            MapFieldsAsText(*compiled.format, m_sourceName);
        format = compiled.format;
    }
    m_conditions.ListFields(format);
    m_work = m_conditions;
    m_haveWork = true;
    m_list->setRowCount(m_work.ListedSlots());
    // Row r of the table is slot r of m_work. The handlers depend on it, so sorting the rows would
    // send edits to other fields.
    for (int r = 0; r < m_work.ListedSlots(); ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(BytesToQString(m_work.SlotName(r))));
        m_list->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(FilterConditions::FormatLabel(m_work.Slot(r).type))));
        m_list->setItem(r, 2, new QTableWidgetItem);
        ShowMark(r);
    }
    m_filter->setEnabled(m_work.CountStatements() == 0);
    // With every row selected, Set Statement acts on row 0 until the user picks another, because
    // SelectedRow returns the lowest.
    m_list->selectAll();
}

void CFilterConditionsDlg::ShowMark(int row)
{
    if (QTableWidgetItem* item = m_list->item(row, 2))
        item->setText(BytesToQString(m_work.Slot(row).Text()));
}

// Qt promises no order for the selected rows, so the lowest is searched for: rows 4 and 2 give 2,
// and no selection gives -1.
int CFilterConditionsDlg::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CFilterConditionsDlg::OnSetStatement()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return;
    }
    // The dialog edits this copy, so a cancelled edit leaves m_work as it was. It is declared
    // before dlg, which is given a pointer to it, and so outlives it.
    ConditionStatement statement = m_work.Slot(row);
    CStatementDlg dlg(this);
    dlg.SetField(m_format ? std::string(m_format->Name) : std::string(), statement.type);
    dlg.AttachRecord(&statement);
    if (RunModal(dlg) != QDialog::Accepted)
        return;
    m_work.SetStatement(row, statement);
    ShowMark(row);
    m_filter->setEnabled(m_work.CountStatements() == 0);
}

void CFilterConditionsDlg::OnResetStatement()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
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
    // Without listed fields (the filter could not be read) OK does nothing.
    if (!m_haveWork)
        return;
    // The copy goes first so that the files are loaded into the caller's object and not only into
    // the working copy. Messages are shown one by one, but the dialog still closes as accepted.
    m_conditions = m_work;
    for (const std::string& message : m_conditions.LoadStatementFiles())
        promptMessage(kCaption, message, PromptIcon::Warning);
    QDialog::accept();
}

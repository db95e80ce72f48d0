/*
 * Lets the user add a table to a report or edit one, with the shared fields and checks coming from
 * SummaryItemDlg. A null item means adding and chooses the title and the starting values. On OK,
 * accept() reads the fields, builds the table item from them and hands it to Finish().
 */
#include "console/reports/ui/CTableItemDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

CTableItemDlg::CTableItemDlg(const GodNode* item, SummaryItemContext context, const std::string& summaryName,
                             const std::string& variableLabel, QWidget* parent)
    : SummaryItemDlg(std::move(context), parent)
{
    m_summaryName = summaryName;
    m_variableLabel = variableLabel;
    setWindowTitle(item ? QStringLiteral("Edit Table Report") : QStringLiteral("Add Table to Report"));
    // Connected before the Summary_List check below, so the dialog has working buttons even when
    // nothing else is set up.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Form());
    layout->addWidget(buttons);

    // Without Summary_List nothing is set up: no radio, empty lists and numbers.
    if (!m_context.summaryList || !m_context.summaryList->is_smp())
        return;
    InitCommon(false);
    if (item)
        LoadCommon(*item, "the summary named %s doesn't exist");
    else
        PreselectNew();
    // Called by hand in both cases, after the starting values are in place.
    OnSelchangeSelect();
}

void CTableItemDlg::accept()
{
    SummaryItemFields fields;
    std::unique_ptr<GodNode> summary;
    // Returning here without Finish() keeps the dialog open for a correction.
    if (!ReadCommon(fields, "Please select a variable for the table", false, QString(), summary))
        return;
    Finish(MakeTableItem(fields, m_context.installPath));
}

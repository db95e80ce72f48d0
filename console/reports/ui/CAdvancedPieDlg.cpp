/*
 * Edits the options of a pie diagram on a working copy. The constructor puts the colours and
 * sectors into m_editor and the flags into the check boxes and radio buttons. Add and Remove
 * change m_editor first and then rebuild the table concerned from it, so table rows and m_editor
 * stay in step. Nothing reaches m_settings before accept(), which gathers m_editor and the buttons
 * in one go; after Cancel, Settings() still returns what was passed in.
 */
#include "console/reports/ui/CAdvancedPieDlg.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/reports/AppearanceEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Rows are selected whole and several at a time, which is what SelectedRows() relies on. The user
// can't type into cells, so the tables change only through code.
QTableWidget* HeaderlessList(QWidget* parent, int columns)
{
    auto* list = new QTableWidget(0, columns, parent);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Gives one index per fully selected row, in the order of the selection model, which need not be
// ascending.
std::vector<int> SelectedRows(const QTableWidget* list)
{
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

// A row outside the table is ignored, but the list still takes the focus. With 3 rows, row 2 is
// selected and row 3 is not.
void SelectAndFocus(QTableWidget* list, int row)
{
    if (row >= 0 && row < list->rowCount())
        list->selectRow(row);
    list->setFocus();
}

} // namespace

// The tables are created in the initialiser list and filled at the end of the body, once m_editor
// holds the values.
CAdvancedPieDlg::CAdvancedPieDlg(const PieAdvancedSettings& settings, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_colors(HeaderlessList(this, 3)),
      m_colour(new CColourPickerXP(this)),
      m_sectors(HeaderlessList(this, 2)),
      m_sector(new QLineEdit(this)),
      m_2d(new QRadioButton(QStringLiteral("2D"), this)),
      m_3d(new QRadioButton(QStringLiteral("3D"), this)),
      m_small(new QCheckBox(QStringLiteral("Small"), this)),
      m_donut(new QCheckBox(QStringLiteral("Donut"), this)),
      m_transparent(new QCheckBox(QStringLiteral("Transparent"), this)),
      m_proportional(new QCheckBox(QStringLiteral("Proportionnal Sector Height"), this)),
      m_value(new QCheckBox(QStringLiteral("Value"), this)),
      m_result(new QCheckBox(QStringLiteral("Result"), this)),
      m_percent(new QCheckBox(QStringLiteral("Percentage"), this)),
      m_background(new QCheckBox(QStringLiteral("Background"), this))
{
    setWindowTitle(QStringLiteral("Advanced Pie Properties"));
    m_colour->SetDefaultText(QString());
    // Colours in the settings are 0xRRGGBB, so this starts the picker on red. The picker works
    // with COLORREF, hence the conversion here and the reverse one in OnAddColor().
    m_colour->SetColour(AppearanceEditor::ToColorRef(0xFF0000));
    m_colors->setColumnWidth(0, 2);
    m_colors->setColumnWidth(1, 30);
    m_colors->setColumnWidth(2, 63);
    m_sectors->setColumnWidth(0, 2);
    m_sectors->setColumnWidth(1, 93);
    // At most nine digits, so the largest entry, 999999999, fits an int32_t. An empty field is
    // accepted too.
    m_sector->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_sector));
    auto* group = new QButtonGroup(this);
    group->addButton(m_2d);
    group->addButton(m_3d);

    auto* colourBox = new QGroupBox(QStringLiteral("Sector Colors"), this);
    auto* colourLayout = new QVBoxLayout(colourBox);
    colourLayout->addWidget(m_colors);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Color :"), colourBox));
    colourRow->addWidget(m_colour);
    auto* addColour = new QPushButton(QStringLiteral("Add"), colourBox);
    auto* removeColour = new QPushButton(QStringLiteral("Remove"), colourBox);
    colourRow->addWidget(addColour);
    colourRow->addWidget(removeColour);
    colourLayout->addLayout(colourRow);

    auto* sectorBox = new QGroupBox(QStringLiteral("Sectors To Detach"), this);
    auto* sectorLayout = new QVBoxLayout(sectorBox);
    sectorLayout->addWidget(m_sectors);
    auto* sectorRow = new QHBoxLayout;
    sectorRow->addWidget(new QLabel(QStringLiteral("Sector # :"), sectorBox));
    sectorRow->addWidget(m_sector);
    auto* addSector = new QPushButton(QStringLiteral("Add"), sectorBox);
    auto* removeSector = new QPushButton(QStringLiteral("Remove"), sectorBox);
    sectorRow->addWidget(addSector);
    sectorRow->addWidget(removeSector);
    sectorLayout->addLayout(sectorRow);

    auto* lists = new QHBoxLayout;
    lists->addWidget(colourBox);
    lists->addWidget(sectorBox);
    auto* options = new QGridLayout;
    options->addWidget(m_2d, 0, 0);
    options->addWidget(m_3d, 0, 1);
    options->addWidget(m_small, 0, 2);
    options->addWidget(m_donut, 0, 3);
    options->addWidget(m_transparent, 1, 0, 1, 2);
    options->addWidget(m_proportional, 1, 2, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("Labels :"), this), 2, 0);
    options->addWidget(m_value, 2, 1);
    options->addWidget(m_result, 2, 2);
    options->addWidget(m_percent, 2, 3);
    options->addWidget(m_background, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so OK runs the override below with its check on the colours, although
    // QDialog::accept is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(options);
    layout->addWidget(buttons);

    connect(addColour, &QPushButton::clicked, this, &CAdvancedPieDlg::OnAddColor);
    connect(removeColour, &QPushButton::clicked, this, &CAdvancedPieDlg::OnRemoveColors);
    connect(addSector, &QPushButton::clicked, this, &CAdvancedPieDlg::OnAddSector);
    connect(removeSector, &QPushButton::clicked, this, &CAdvancedPieDlg::OnRemoveSectors);
    // clicked() comes from the user's action and not from setChecked(), so the constructor has to
    // call both rules itself after loading the settings.
    connect(m_2d, &QRadioButton::clicked, this, &CAdvancedPieDlg::On3DRule);
    connect(m_3d, &QRadioButton::clicked, this, &CAdvancedPieDlg::On3DRule);
    for (QCheckBox* c : {m_value, m_result, m_percent})
        connect(c, &QCheckBox::clicked, this, &CAdvancedPieDlg::OnLabelRule);

    m_editor.colors = settings.colors;
    // The set sorts the sectors and drops duplicates: 3, 1, 3 becomes 1, 3. The colours above keep
    // their order and their duplicates.
    m_editor.sectors = std::set<int32_t>(settings.sectorsToDetach.begin(), settings.sectorsToDetach.end());
    FillColors(-1);
    FillSectors(-1);
    m_3d->setChecked(settings.threeDim);
    m_2d->setChecked(!settings.threeDim);
    m_small->setChecked(settings.smallPie);
    m_donut->setChecked(settings.donut);
    m_transparent->setChecked(settings.transparent);
    m_proportional->setChecked(settings.proportional);
    m_value->setChecked(settings.labelValue);
    m_result->setChecked(settings.labelResult);
    m_percent->setChecked(settings.labelPercent);
    m_background->setChecked(settings.labelBackground);
    // Run once all boxes have their loaded state, so that the optional ones start out shown or
    // hidden to match.
    On3DRule();
    OnLabelRule();
}

// Finds a check box by its visible label, compared exactly and with case, so a changed label must
// be changed in the callers too. An unknown text gives nullptr; the 2D and 3D radio buttons are
// not covered.
QCheckBox* CAdvancedPieDlg::Check(const char* text) const
{
    for (QCheckBox* c : {m_small, m_donut, m_transparent, m_proportional, m_value, m_result, m_percent, m_background})
        if (c->text() == QLatin1String(text))
            return c;
    return nullptr;
}

// Rebuilds the whole table, with row i showing colors[i]. OnRemoveColors() depends on this match
// when it passes table rows to m_editor. A negative `select` leaves selection and focus alone.
void CAdvancedPieDlg::FillColors(int select)
{
    // Dropping all rows deletes their items and the selection, so callers read the selected rows
    // before they come here.
    m_colors->setRowCount(0);
    for (size_t i = 0; i < m_editor.colors.size(); ++i) {
        const int row = static_cast<int>(i);
        const int32_t c = m_editor.colors[i];
        m_colors->insertRow(row);
        m_colors->setItem(row, 0, new QTableWidgetItem);
        // Numbers are shown from 1, while rows count from 0.
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_colors->setItem(row, 1, number);
        auto* swatch = new QTableWidgetItem;
        // Splits 0xRRGGBB into its bytes: 0xFF8000 gives 255, 128, 0.
        swatch->setBackground(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        m_colors->setItem(row, 2, swatch);
    }
    if (select >= 0)
        SelectAndFocus(m_colors, select);
}

// Walks the set in ascending order, so row 0 is the smallest sector number. OnRemoveSectors()
// passes these row positions to m_editor, not the sector numbers shown.
void CAdvancedPieDlg::FillSectors(int select)
{
    m_sectors->setRowCount(0);
    for (int32_t sector : m_editor.sectors) {
        const int row = m_sectors->rowCount();
        m_sectors->insertRow(row);
        m_sectors->setItem(row, 0, new QTableWidgetItem);
        m_sectors->setItem(row, 1, new QTableWidgetItem(QString::number(sector)));
    }
    if (select >= 0)
        SelectAndFocus(m_sectors, select);
}

// Appends at the end, and a colour already in the list may be added again.
void CAdvancedPieDlg::OnAddColor()
{
    const COLORREF c = m_colour->GetColour();
    // The automatic choice is a marker and not a real colour, so it is caught before the
    // conversion and stored as 0, black.
    m_editor.colors.push_back(c == kAutomaticColour ? 0 : AppearanceEditor::FromColorRef(c));
    FillColors(-1);
}

// With nothing selected the table is left untouched. Otherwise m_editor removes the rows and
// returns the row to select after the rebuild.
void CAdvancedPieDlg::OnRemoveColors()
{
    const std::vector<int> rows = SelectedRows(m_colors);
    if (rows.empty())
        return;
    FillColors(m_editor.RemoveColors(rows));
}

// Hands the text over as typed, even when empty, and rebuilds the table whatever AddSector() made
// of it. The field keeps its text.
void CAdvancedPieDlg::OnAddSector()
{
    m_editor.AddSector(m_sector->text().toStdString());
    FillSectors(-1);
}

void CAdvancedPieDlg::OnRemoveSectors()
{
    const std::vector<int> rows = SelectedRows(m_sectors);
    if (rows.empty())
        return;
    FillSectors(m_editor.RemoveSectors(rows));
}

// Only visibility changes. A box hidden by a switch to 2D keeps its check mark, shows it again on
// return to 3D, and accept() stores it either way.
void CAdvancedPieDlg::On3DRule()
{
    m_transparent->setVisible(m_3d->isChecked());
    m_proportional->setVisible(m_3d->isChecked());
}

// Hiding the box leaves its check mark as it is, as in On3DRule().
void CAdvancedPieDlg::OnLabelRule()
{
    m_background->setVisible(m_value->isChecked() || m_result->isChecked() || m_percent->isChecked());
}

// With fewer than two colours it warns and returns before the first assignment, so the dialog
// stays open and m_settings is unchanged.
void CAdvancedPieDlg::accept()
{
    if (m_editor.colors.size() < 2) {
        promptMessage("Tessaron", "Please enter at least two colors", PromptIcon::Warning);
        return;
    }
    m_settings.colors = m_editor.colors;
    // Written back in ascending order without duplicates, whatever order the settings came in.
    m_settings.sectorsToDetach.assign(m_editor.sectors.begin(), m_editor.sectors.end());
    m_settings.threeDim = m_3d->isChecked();
    m_settings.smallPie = m_small->isChecked();
    m_settings.donut = m_donut->isChecked();
    m_settings.transparent = m_transparent->isChecked();
    m_settings.proportional = m_proportional->isChecked();
    m_settings.labelValue = m_value->isChecked();
    m_settings.labelResult = m_result->isChecked();
    m_settings.labelPercent = m_percent->isChecked();
    m_settings.labelBackground = m_background->isChecked();
    // Comes last, because it ends the dialog with Accepted and the caller then reads Settings().
    QDialog::accept();
}

/*
 * Lets the user edit a list of value intervals, each shown as a symbol or an image. The vector
 * m_intervals holds the data and the table only mirrors it: each change to the vector is followed
 * by Refresh, which sorts it and rebuilds the rows, so a row number is also a vector index. Add,
 * Replace and Create take their input through Read, which gathers the fields, reports bad input
 * and hands back an interval only on success. OnMode keeps the enabled fields in step with the
 * radio buttons. The autosplit controls exist only when the dialog is built for splitting.
 */
#include "console/reports/ui/CAdvancedBubbleDlg.h"

#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/AppearanceEditor.h"
#include "console/reports/ui/CAdvancedMultiSymbolDlg.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The picker's automatic colour stands for transparent in an interval, so it is translated before
// the ordinary conversion. SetPicker does the reverse, and the two must stay in step for a colour
// to survive loading and replacing a row.
int32_t PickerColour(const CColourPickerXP* picker)
{
    const COLORREF c = picker->GetColour();
    return c == kAutomaticColour ? kTransparent : AppearanceEditor::FromColorRef(c);
}

void SetPicker(CColourPickerXP* picker, int32_t rgb)
{
    picker->SetColour(rgb == kTransparent ? kAutomaticColour : AppearanceEditor::ToColorRef(rgb));
}

} // namespace

// The public form always offers autosplit; the form with the flag lets a derived dialog leave it
// out.
CAdvancedBubbleDlg::CAdvancedBubbleDlg(std::vector<SubdivInterval> intervals, std::string installPath, QWidget* parent)
    : CAdvancedBubbleDlg(std::move(intervals), std::move(installPath), true, parent)
{
}

// The list is taken by value and moved in, so the dialog edits its own copy and the caller's list
// is untouched until the result is fetched.
CAdvancedBubbleDlg::CAdvancedBubbleDlg(std::vector<SubdivInterval> intervals, std::string installPath,
                                       bool splitting, QWidget* parent)
    : QDialog(parent),
      m_intervals(std::move(intervals)),
      m_installPath(std::move(installPath)),
      m_splitting(splitting),
      m_min(new QLineEdit(this)),
      m_max(new QLineEdit(this)),
      m_symbolMode(new QRadioButton(QStringLiteral("Symbol :"), this)),
      m_imageMode(new QRadioButton(QStringLiteral("Image :"), this)),
      m_symbol(new QComboBox(this)),
      m_size(new QLineEdit(this)),
      m_edge(new CColourPickerXP(this)),
      m_fill(new CColourPickerXP(this)),
      m_image(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("Browse..."), this)),
      m_add(new QPushButton(QStringLiteral("Add"), this)),
      m_replace(new QPushButton(QStringLiteral("Replace"), this)),
      m_list(new QTableWidget(0, 7, this))
{
    setWindowTitle(splitting ? QStringLiteral("Advanced Bubble Settings")
                             : QStringLiteral("Advanced Multi Symbol Line Settings"));
    // Allows an empty field, a lone minus and ten-digit numbers beyond int32, such as 9999999999,
    // so a text that passes here is not yet a valid number.
    const QRegularExpression number(QStringLiteral("-?[0-9]{0,10}"));
    m_min->setValidator(new QRegularExpressionValidator(number, m_min));
    m_max->setValidator(new QRegularExpressionValidator(number, m_max));
    // Digits only and two at most, so a size lies between 0 and 99 or is empty.
    m_size->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_size));
    m_size->setMaxLength(2);
    m_size->setText(QStringLiteral("10"));
    QStringList names;
    for (const std::string& n : ListSymbolNames())
        names << BytesToQString(n);
    // Sorting by name means the combo index is not the symbol number. That is why Read passes the
    // name on and LoadRow looks the name up.
    names.sort(Qt::CaseInsensitive);
    m_symbol->addItems(names);
    m_symbol->setCurrentIndex(0);
    m_edge->SetDefaultText(QString());
    m_edge->SetColour(AppearanceEditor::ToColorRef(0x00CD00));
    m_fill->SetDefaultText(QStringLiteral("Transparent"));
    // The fill starts as the automatic colour, which PickerColour reads as transparent.
    m_fill->SetColour(kAutomaticColour);

    // A button group is exclusive by default, so checking one mode unchecks the others, including
    // the split mode added further down.
    auto* group = new QButtonGroup(this);
    group->addButton(m_symbolMode);
    group->addButton(m_imageMode);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Minimum :"), this), 0, 0);
    grid->addWidget(m_min, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Maximum :"), this), 0, 2);
    grid->addWidget(m_max, 0, 3);
    grid->addWidget(m_symbolMode, 1, 0);
    grid->addWidget(m_symbol, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Size :"), this), 1, 2);
    grid->addWidget(m_size, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Edge Color :"), this), 2, 0);
    grid->addWidget(m_edge, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fill Color :"), this), 2, 2);
    grid->addWidget(m_fill, 2, 3);
    grid->addWidget(m_imageMode, 3, 0);
    grid->addWidget(m_image, 3, 1, 1, 2);
    grid->addWidget(m_browse, 3, 3);
    // Without splitting these widgets are never created, so code shared by both forms must test
    // m_splitMode or m_splitting first. OnCreate needs no test because it is connected only in
    // this block.
    if (splitting) {
        m_splitMode = new QRadioButton(QStringLiteral("Autosplit with"), this);
        group->addButton(m_splitMode);
        m_splits = new QLineEdit(QStringLiteral("9"), this);
        // One character limits the count to 9; the validator also lets the field be empty, so
        // AutoSplit can receive an empty text.
        m_splits->setMaxLength(1);
        m_splits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), m_splits));
        m_create = new QPushButton(QStringLiteral("Create"), this);
        grid->addWidget(m_splitMode, 4, 0);
        auto* split = new QHBoxLayout;
        split->addWidget(m_splits);
        split->addWidget(new QLabel(QStringLiteral("splits"), this));
        grid->addLayout(split, 4, 1);
        grid->addWidget(m_create, 4, 3);
        connect(m_splitMode, &QRadioButton::clicked, this, &CAdvancedBubbleDlg::OnMode);
        connect(m_create, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnCreate);
        m_splitMode->setChecked(true);
    } else {
        m_symbolMode->setChecked(true);
    }
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    auto* removeAll = new QPushButton(QStringLiteral("Remove All"), this);
    auto* edits = new QHBoxLayout;
    for (QPushButton* b : {m_replace, m_add, remove, removeAll})
        edits->addWidget(b);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Interval"), QStringLiteral("Type"), QStringLiteral("File"),
                                       QStringLiteral("Symbol"), QStringLiteral("Size"), QStringLiteral("Edge"),
                                       QStringLiteral("Fill")});
    const int widths[] = {55, 50, 80, 85, 35, 50, 50};
    for (int c = 0; c < 7; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A single whole row is selected at a time, which gives Replace and Remove one clear target.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are read-only because a text typed there would not reach m_intervals.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does not read the entry fields: values typed but not added or replaced stay out of the
    // list.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(edits);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(480, 420);

    connect(m_symbolMode, &QRadioButton::clicked, this, &CAdvancedBubbleDlg::OnMode);
    connect(m_imageMode, &QRadioButton::clicked, this, &CAdvancedBubbleDlg::OnMode);
    connect(m_browse, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnBrowse);
    connect(m_add, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnAdd);
    connect(m_replace, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnReplace);
    connect(remove, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CAdvancedBubbleDlg::OnRemoveAll);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row) { LoadRow(row); });
    // Calling setChecked from code does not emit clicked, so the starting mode has to be applied
    // by hand, once all the widgets exist.
    OnMode();
    Refresh();
}

void CAdvancedBubbleDlg::OnMode()
{
    const bool symbol = m_symbolMode->isChecked();
    const bool image = m_imageMode->isChecked();
    // The pointer test comes first because the form without autosplit has no such button.
    const bool split = m_splitMode && m_splitMode->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_symbol, m_size, m_edge, m_fill})
        w->setEnabled(symbol);
    m_image->setEnabled(image);
    m_browse->setEnabled(image);
    // In split mode Add and Replace are off, since Create adds the intervals. Without autosplit
    // either symbol or image is checked, so both buttons can simply stay enabled.
    if (m_splitting) {
        m_splits->setEnabled(split);
        m_create->setEnabled(split);
        m_add->setEnabled(symbol || image);
        m_replace->setEnabled(symbol || image);
        if (split)
            m_splits->setFocus();
    }
}

void CAdvancedBubbleDlg::OnBrowse()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open image file from");
    request.folder = BytesToQString(m_installPath + "/templates/images/");
    request.fileName = m_image->text().left(259);
    // Both upper and lower case patterns are listed because some platforms match file names by
    // case.
    request.filter = QStringLiteral("Image Files (*.PNG, *.GIF, *.JPG) (*.PNG *.GIF *.JPG *.png *.gif *.jpg)");
    request.defaultSuffix = QStringLiteral("PNG");
    // No choice, or an empty one, leaves the path in the field as it was.
    if (const auto chosen = ChooseFile(this, request); chosen && !chosen->isEmpty())
        m_image->setText(*chosen);
}

bool CAdvancedBubbleDlg::Read(SubdivInterval& out)
{
    IntervalInput in;
    // Symbol is the fallback when neither of the other modes is checked. The mode decides which of
    // the fields gathered below count.
    in.mode = m_splitMode && m_splitMode->isChecked() ? IntervalInput::Mode::Split
              : m_imageMode->isChecked()              ? IntervalInput::Mode::Image
                                                      : IntervalInput::Mode::Symbol;
    in.minimum = m_min->text().toStdString();
    in.maximum = m_max->text().toStdString();
    in.imageFile = m_image->text().toStdString();
    in.symbolName = m_symbol->currentText().toStdString();
    in.size = m_size->text().toStdString();
    in.edge = PickerColour(m_edge);
    in.fill = PickerColour(m_fill);
    // The picture file is tested only in image mode, so a path left over in the disabled field
    // cannot block a symbol or a split.
    if (in.mode == IntervalInput::Mode::Image && promptInputRefusal(InputFileRefusal(in.imageFile))) {
        m_image->setFocus();
        return false;
    }
    // ReadInterval gives nothing on bad input and names the field at fault. The caller's interval
    // is written only after success.
    std::string error, field;
    const auto interval = ReadInterval(in, error, field);
    if (!interval) {
        promptMessage("Tessaron", error, PromptIcon::Warning);
        // Any name other than these three puts the focus on the symbol box. The casts give the
        // branches one common type, as QLineEdit and QComboBox pointers do not convert to each
        // other.
        QWidget* focus = field == "minimum" ? static_cast<QWidget*>(m_min)
                         : field == "image" ? static_cast<QWidget*>(m_image)
                         : field == "size"  ? static_cast<QWidget*>(m_size)
                                            : static_cast<QWidget*>(m_symbol);
        focus->setFocus();
        return false;
    }
    out = *interval;
    return true;
}

void CAdvancedBubbleDlg::OnAdd()
{
    SubdivInterval s;
    if (!Read(s))
        return;
    m_intervals.push_back(s);
    // Prepares the next adjoining interval: after 0-9 the minimum becomes 10 and the cursor waits
    // in the empty maximum field.
    m_min->setText(QString::number(s.maximum + 1));
    m_max->clear();
    m_max->setFocus();
    Refresh();
}

void CAdvancedBubbleDlg::OnReplace()
{
    const int row = m_list->currentRow();
    // Qt keeps the current row apart from the selection, so a current row can exist with nothing
    // selected; both are tested before the list is changed.
    if (row < 0 || !m_list->selectionModel()->hasSelection())
        return;
    SubdivInterval s;
    if (!Read(s))
        return;
    // The row serves as index because the last Refresh built the table in the order of the sorted
    // vector.
    m_intervals[static_cast<size_t>(row)] = s;
    Refresh(row);
}

void CAdvancedBubbleDlg::OnRemove()
{
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->selectionModel()->hasSelection())
        return;
    m_intervals.erase(m_intervals.begin() + row);
    // Selects the interval that moved up into the gap, or the new last one: removing row 2 of 3
    // leaves size 2 and selects min(2, 1) = 1. Removing the only row gives -1, which selects
    // nothing.
    Refresh(std::min(row, static_cast<int>(m_intervals.size()) - 1));
}

void CAdvancedBubbleDlg::OnRemoveAll()
{
    m_intervals.clear();
    Refresh();
}

void CAdvancedBubbleDlg::OnCreate()
{
    SubdivInterval bounds;
    // In split mode the interval read here serves as the input that AutoSplit divides; it is not
    // added itself.
    if (!Read(bounds))
        return;
    std::string error;
    const auto split = AutoSplit(bounds, m_splits->text().toStdString(), error);
    if (!split) {
        promptMessage("Tessaron", error, PromptIcon::Warning);
        return;
    }
    // The pieces join the intervals already there and do not replace them; Refresh then puts the
    // whole list in order.
    m_intervals.insert(m_intervals.end(), split->begin(), split->end());
    Refresh();
}

void CAdvancedBubbleDlg::LoadRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_intervals.size()))
        return;
    const SubdivInterval& s = m_intervals[static_cast<size_t>(row)];
    m_min->setText(QString::number(s.minimum));
    // A maximum below the minimum marks an open interval, so 5 with -1 shows an empty field
    // instead of the stored -1.
    m_max->setText(s.maximum < s.minimum ? QString() : QString::number(s.maximum));
    // Only the fields of the row's own kind are filled; those of the other kind keep what they
    // held.
    if (s.isImage) {
        m_imageMode->setChecked(true);
        m_image->setText(BytesToQString(s.imageFile));
    } else {
        m_symbolMode->setChecked(true);
        // An unknown name makes findText return -1, which leaves the combo box with no choice.
        m_symbol->setCurrentIndex(m_symbol->findText(BytesToQString(SymbolName(s.symbol))));
        m_size->setText(QString::number(s.symbolSize));
        SetPicker(m_edge, s.edgeColor);
        SetPicker(m_fill, s.fillColor);
    }
    // Enables the fields of the mode just set, and turns Add and Replace back on if the dialog was
    // in split mode.
    OnMode();
}

void CAdvancedBubbleDlg::Refresh(int select)
{
    // Must come before the rows are built, as the handlers use row numbers to index this vector.
    SortIntervals(m_intervals);
    // Removing the rows deletes their items and loses the selection, which is why the caller
    // passes the row to select afterwards.
    m_list->setRowCount(0);
    for (const SubdivInterval& s : m_intervals) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        const auto texts = IntervalRowTexts(s);
        // IntervalRowTexts has to supply a text for each of the seven columns, in the order of the
        // header labels.
        for (int c = 0; c < 7; ++c)
            m_list->setItem(row, c, new QTableWidgetItem(BytesToQString(texts[static_cast<size_t>(c)])));
        // Image rows have no colours to show, and a transparent colour leaves the cell's normal
        // background. Otherwise the bytes are split from the top: 0x00CD00 gives red 0, green 205
        // and blue 0.
        if (!s.isImage) {
            if (s.edgeColor != kTransparent)
                m_list->item(row, 5)->setBackground(QColor((s.edgeColor >> 16) & 0xFF, (s.edgeColor >> 8) & 0xFF,
                                                           s.edgeColor & 0xFF));
            if (s.fillColor != kTransparent)
                m_list->item(row, 6)->setBackground(QColor((s.fillColor >> 16) & 0xFF, (s.fillColor >> 8) & 0xFF,
                                                           s.fillColor & 0xFF));
        }
    }
    // A row outside the table, such as -1, leaves nothing selected.
    if (select >= 0 && select < m_list->rowCount())
        m_list->selectRow(select);
}

// Uses the whole base dialog with splitting off: it has no autosplit row, takes the other window
// title and starts in symbol mode.
CAdvancedMultiSymbolDlg::CAdvancedMultiSymbolDlg(std::vector<SubdivInterval> intervals, std::string installPath,
                                                 QWidget* parent)
    : CAdvancedBubbleDlg(std::move(intervals), std::move(installPath), false, parent)
{
}

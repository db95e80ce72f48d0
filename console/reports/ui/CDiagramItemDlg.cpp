/*
 * Adds or edits a diagram item of a report. Choices flow downwards: the variable decides the types
 * offered, the type decides the preview, the visible options and the sort names, and the selection
 * then sets which sort boxes are enabled and their directions. Programmatic changes of the boxes
 * don't send activated(), so the code calls the next handler itself. The bubble, multi symbol and
 * pie settings are kept side by side in members, so changing the type doesn't lose them. accept()
 * collects everything into DiagramItemFields, from which the new item is made.
 */
#include "console/reports/ui/CDiagramItemDlg.h"

#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/reports/AppearanceEditor.h"
#include "console/reports/DiagramPreview.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/ui/CAdvancedMultiSymbolDlg.h"
#include "console/reports/ui/CAdvancedPieDlg.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Falls back when the node can't have children, when the key is missing and when the value isn't
// an integer.
int IntOf(const GodNode& node, std::string_view key, int fallback)
{
    const GodNode* c = node.is_smp() ? node.find_child(key) : nullptr;
    return c && c->is_int() ? c->int_value() : fallback;
}

// Returns the first row that starts with `prefix`, ignoring case, or -1. An empty prefix matches
// row 0 of any filled box, so callers for whom that matters must test for it first.
int RowBeginning(const QComboBox* box, const QString& prefix)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Builds a default interval; only range, symbol and edge colour vary. The size is 10, and the fill
// colour has its top byte set, which makes it negative as an int32_t.
SubdivInterval Symbol(int32_t min, int32_t max, int32_t symbol, int32_t edge)
{
    SubdivInterval s;
    s.minimum = min;
    s.maximum = max;
    s.symbol = symbol;
    s.symbolSize = 10;
    s.fillColor = static_cast<int32_t>(0xFF000000u);
    s.edgeColor = edge;
    return s;
}

// A combo box that keeps its rows in name order.
void AddSorted(QComboBox* box, const QString& text)
{
    // Goes past equal names too, so a name that is already there is followed by the new one.
    int at = 0;
    while (at < box->count() && box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    box->insertItem(at, text);
}

} // namespace

// The ranges join without gap or overlap: one ends at 200, the next starts at 201. The last has -1
// in place of an upper bound. Edge colours run from green through blue to red.
std::vector<SubdivInterval> CDiagramItemDlg::DefaultBubbleIntervals()
{
    return {Symbol(1, 200, 6, 0x00FF00),   Symbol(201, 400, 12, 0x007F7F), Symbol(401, 600, 15, 0x0000FF),
            Symbol(601, 800, 0, 0x5500AA), Symbol(801, 1000, 1, 0xAA0055), Symbol(1001, -1, 2, 0xFF0000)};
}

// Built like the bubble defaults, with three ranges: 1 to 100, 101 to 1000, and from 1001 with -1
// as maximum.
std::vector<SubdivInterval> CDiagramItemDlg::DefaultMultiSymbolIntervals()
{
    return {Symbol(1, 100, 6, 0x00CD00), Symbol(101, 1000, 0, 0xFFCD00), Symbol(1001, -1, 2, 0xFF0000)};
}

// Seven colours, which meets the minimum of two that the pie dialog demands on OK. Labels show the
// percentage on a background.
PieAdvancedSettings CDiagramItemDlg::DefaultPieSettings()
{
    PieAdvancedSettings p;
    p.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    p.labelPercent = true;
    p.labelBackground = true;
    return p;
}

// A null `item` means a new diagram. For an existing one the order of loading matters: type first,
// then selection, then the stored sorts, because each earlier step resets what the later ones set.
CDiagramItemDlg::CDiagramItemDlg(const GodNode* item, SummaryItemContext context, const std::string& summaryName,
                                 const std::string& variableLabel, QWidget* parent)
    : SummaryItemDlg(std::move(context), parent),
      m_type(new QComboBox(this)),
      m_preview(new QLabel(this)),
      m_colourLabel(new QLabel(QStringLiteral("Color :"), this)),
      m_colour(new CColourPickerXP(this)),
      m_global(new QCheckBox(QStringLiteral("Global"), this)),
      m_details(new QCheckBox(QStringLiteral("Details"), this)),
      m_frame(new QCheckBox(QStringLiteral("Use Frame"), this)),
      m_xSort(new QComboBox(this)),
      m_ySort(new QComboBox(this)),
      m_xSens(new QComboBox(this)),
      m_ySens(new QComboBox(this)),
      m_bubble(DefaultBubbleIntervals()),
      m_multiSymbol(DefaultMultiSymbolIntervals()),
      m_pie(DefaultPieSettings())
{
    m_summaryName = summaryName;
    m_variableLabel = variableLabel;
    setWindowTitle(item ? QStringLiteral("Edit Diagram Report") : QStringLiteral("Add Diagram to Report"));
    m_colour->SetDefaultText(QString());
    m_colour->SetCustomText(QString());
    // The row numbers count the rows that the base class has already put into Form(), so a change
    // there moves these controls. Each insertion goes directly below the one before.
    Form()->insertRow(4, QStringLiteral("Type :"), m_type);
    m_preview->setFixedSize(200, 110);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    Form()->insertRow(5, QString(), m_preview);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_colourLabel);
    colourRow->addWidget(m_colour);
    colourRow->addStretch();
    Form()->insertRow(6, QString(), colourRow);
    auto* bubble = new QHBoxLayout;
    bubble->addWidget(m_global);
    bubble->addWidget(m_details);
    bubble->addWidget(m_frame);
    bubble->addStretch();
    m_advanced = new QPushButton(QStringLiteral("Advanced..."), this);
    bubble->addWidget(m_advanced);
    connect(m_advanced, &QPushButton::clicked, this, &CDiagramItemDlg::OnAdvanced);
    Form()->insertRow(7, QString(), bubble);
    auto* xRow = new QHBoxLayout;
    xRow->addWidget(m_xSort, 1);
    xRow->addWidget(m_xSens);
    Form()->addRow(QStringLiteral("(X) Axis : "), xRow);
    auto* yRow = new QHBoxLayout;
    yRow->addWidget(m_ySort, 1);
    yRow->addWidget(m_ySens);
    Form()->addRow(QStringLiteral("(Y) Axis : "), yRow);
    for (QComboBox* sens : {m_xSens, m_ySens}) {
        sens->addItems({QStringLiteral("Ascending"), QStringLiteral("Descending")});
        sens->setCurrentIndex(0);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Form());
    layout->addWidget(buttons);

    // These fire for choices by the user only, hence the direct handler calls further down.
    connect(m_type, &QComboBox::activated, this, [this] { OnSelchangeType(); });
    connect(m_xSort, &QComboBox::activated, this, [this] { OnSelchangeXSort(); });
    connect(m_ySort, &QComboBox::activated, this, [this] { OnSelchangeYSort(); });
    connect(m_details, &QCheckBox::clicked, this, [this] { OnDetails(); });

    // Starting values for a new diagram; an existing item replaces them at the end of the
    // constructor.
    m_global->setChecked(true);
    m_details->setChecked(false);
    m_frame->setChecked(false);
    OnDetails();
    InitCommon(true);
    if (!item) {
        m_colour->SetColour(AppearanceEditor::ToColorRef(0xFF0000));
        PreselectNew();
        OnSelchangeSelect();
        return;
    }
    // An item without intervals of its own keeps the defaults set in the initialiser list. The
    // same goes for the two settings that follow.
    if (auto b = ReadSubdivIntervals(*item, "Bubble Subdiv Infos", m_context.installPath); !b.empty())
        m_bubble = std::move(b);
    if (auto m = ReadSubdivIntervals(*item, "Multi Symbol Subdiv Infos", m_context.installPath); !m.empty())
        m_multiSymbol = std::move(m);
    if (item->is_smp() && item->find_child("Pie Advanced Settings"))
        m_pie = PieAdvancedSettings::Read(*item);
    LoadCommon(*item, "The summary named %s doesn't exist");
    // The type can be found only once OnSelchangeVariable() has filled m_type. The second test is
    // needed because an empty text would match row 0 and select a type that was never stored.
    if (const int kind = RowBeginning(m_type, BytesToQString(StrOf(*item, "typ"))); kind >= 0 && !StrOf(*item, "typ").empty()) {
        m_type->setCurrentIndex(kind);
        OnSelchangeType();
    }
    m_colour->SetColour(AppearanceEditor::ToColorRef(IntOf(*item, "color", 0xFF0000)));
    OnSelchangeSelect();
    // Must follow OnSelchangeSelect(), which sets the directions from the sort and would overwrite
    // the stored ones. Setting the index here calls no handler, so the stored values stand as
    // read.
    const std::pair<QComboBox*, const char*> sorts[] = {
        {m_xSort, "x_sort"}, {m_xSens, "x_sens"}, {m_ySort, "y_sort"}, {m_ySens, "y_sens"}};
    for (const auto& [box, key] : sorts)
        if (const int row = RowBeginning(box, BytesToQString(StrOf(*item, key))); row >= 0)
            box->setCurrentIndex(row);
    // A missing key counts as unchecked, so an item without it shows "Global" off, although a new
    // diagram starts with it on.
    m_global->setChecked(IntOf(*item, "Buble_Global", 0) != 0);
    m_details->setChecked(IntOf(*item, "Buble_Details", 0) != 0);
    // setChecked() doesn't send clicked(), so the visibility of "Use Frame" is updated by hand.
    OnDetails();
    m_frame->setChecked(IntOf(*item, "Use Frame", 0) != 0);
}

// Draws the sample into a temporary folder and loads it from there. If the folder, the drawing or
// the loading fails, the label keeps its content, which OnSelchangeType() has cleared beforehand.
void CDiagramItemDlg::ShowPreview(const std::string& kind)
{
    // Deletes the folder when the function ends. The pixmap is read completely before that, so it
    // doesn't need the file any more.
    QTemporaryDir scratch;
    std::filesystem::path png;
    if (!scratch.isValid() || !DrawDiagramPreview(kind, AppearanceEditor::FromColorRef(m_colour->GetColour()),
                                                  scratch.path().toStdString(), png))
        return;
    const QPixmap picture(QString::fromStdString(png.string()));
    // Leaves 4 pixels for the frame: the label of 200 x 110 gives 196 x 106, and a picture of 400
    // x 300 is scaled to about 141 x 106.
    if (!picture.isNull())
        m_preview->setPixmap(picture.scaled(m_preview->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
}

// With no current row the type text is empty, so the next OnSelchangeVariable() has nothing to
// remember and takes the default type.
void CDiagramItemDlg::OnSummaryChanging()
{
    m_type->setCurrentIndex(-1);
}

// Uses isHidden() and not isVisible(): it reports whether the box itself was hidden, and so works
// before the dialog is on screen. For types other than Bubble "Details" is hidden, and the frame
// box stays away even if "Details" is checked.
void CDiagramItemDlg::OnDetails()
{
    m_frame->setVisible(m_details->isChecked() && !m_details->isHidden());
}

// Keeps the chosen type if the new variable offers it too; in that case it returns early and
// leaves the type's controls as they are. Otherwise it takes the default row and sets up the
// controls for it.
void CDiagramItemDlg::OnSelchangeVariable()
{
    // Read before clear(), which empties the current text.
    const QString remembered = m_type->currentText();
    m_type->clear();
    const KindChoice choice = KindsForVariable(VariableBox()->currentText().toStdString());
    for (const std::string& kind : choice.kinds)
        m_type->addItem(BytesToQString(kind));
    if (!remembered.isEmpty())
        if (const int row = RowBeginning(m_type, remembered); row >= 0) {
            m_type->setCurrentIndex(row);
            return;
        }
    m_type->setCurrentIndex(choice.defaultRow);
    OnSelchangeType();
}

// First brings all controls into a neutral state, then turns on what the type needs. A new type
// therefore only has to add its own part after the reset.
void CDiagramItemDlg::OnSelchangeType()
{
    const std::string kindText = m_type->currentText().toStdString();
    const DiagramKind* kind = FindDiagramKind(kindText);
    m_preview->clear();
    if (kind) {
        m_iconNumber = kind->image;
        ShowPreview(kindText);
    }
    // Hidden explicitly, because OnDetails() tests this very flag; the Bubble part shows the first
    // two again.
    m_global->hide();
    m_details->hide();
    m_frame->hide();
    // Only Bubble fills the X box later on. For other types it stays empty, and OnSelchangeXSort()
    // returns at once.
    m_xSort->clear();
    m_ySort->clear();
    for (QComboBox* box : {m_xSort, m_ySort, m_xSens, m_ySens})
        box->setEnabled(false);
    // The list type is spelled out because the elements are pointers to different widget classes,
    // from which it can't be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{SelectBox(), CountEdit(), FromEdit(), ToEdit(), m_colourLabel, m_colour})
        w->setEnabled(kind != nullptr);
    m_advanced->setEnabled(false);
    // Without a known type the colour controls are visible but disabled by the loop above.
    if (!kind) {
        m_colourLabel->show();
        m_colour->show();
        return;
    }
    m_advanced->setEnabled(kindText == "Pie" || kindText == "Multi Symbol Line" || kindText == "Bubble");
    // For other types the picker is hidden but keeps its colour, which accept() stores all the
    // same.
    const bool coloured = kindText == "2D Horizontal Bar" || kindText == "2D Vertical Bar" ||
                          kindText == "3D Vertical Bar" || kindText == "Multi Symbol Line";
    m_colourLabel->setVisible(coloured);
    m_colour->setVisible(coloured);
    if (kindText == "2D Horizontal Bar" || kindText == "2D Vertical Bar" || kindText == "Pie") {
        m_ySort->addItems({QStringLiteral("Sorted by count"), QStringLiteral("Sorted by value")});
        m_ySort->setCurrentIndex(0);
    }
    if (kindText == "Bubble") {
        m_global->show();
        m_details->show();
        // Called after show(), since it hides the frame box while "Details" counts as hidden.
        OnDetails();
        m_xSens->setCurrentIndex(0);
        m_ySens->setCurrentIndex(0);
        const auto names = BubbleSortNames(VariableBox()->currentText().toStdString());
        for (const std::string& name : names) {
            AddSorted(m_xSort, BytesToQString(name));
            AddSorted(m_ySort, BytesToQString(name));
        }
        // With two names, X takes the first and Y the second. Without this both boxes would stay
        // on the name that was added first, wherever sorting has moved it.
        if (names.size() == 2) {
            m_xSort->setCurrentIndex(0);
            m_ySort->setCurrentIndex(1);
        }
    }
    OnSelchangeSelect();
}

// Does nothing until both a selection and a type are chosen. The base class goes first, then the
// enabled states are set, so these have the last word. Only the X sort of a Bubble can be changed
// by hand; the other boxes are disabled and follow from the two handlers called at the end.
void CDiagramItemDlg::OnSelchangeSelect()
{
    if (SelectBox()->currentText().isEmpty() || m_type->currentText().isEmpty())
        return;
    SummaryItemDlg::OnSelchangeSelect();
    m_xSort->setEnabled(m_type->currentText() == QLatin1String("Bubble"));
    m_xSens->setEnabled(false);
    m_ySort->setEnabled(false);
    m_ySens->setEnabled(false);
    OnSelchangeXSort();
    OnSelchangeYSort();
}

namespace {

// "Sorted by count" gives "Descending", "Sorted by value" "Ascending".
void FollowSort(const QComboBox* sort, QComboBox* sens)
{
    // Any other sort text leaves the direction as it is.
    if (sort->currentText() == QLatin1String("Sorted by count"))
        sens->setCurrentIndex(sens->findText(QStringLiteral("Descending")));
    else if (sort->currentText() == QLatin1String("Sorted by value"))
        sens->setCurrentIndex(sens->findText(QStringLiteral("Ascending")));
}

} // namespace

// For a Bubble with two names Y always gets the other one: X on row 0 puts Y on row 1, and the
// reverse. setCurrentIndex() doesn't send activated(), so the two handlers can't call each other
// in a loop.
void CDiagramItemDlg::OnSelchangeXSort()
{
    if (SelectBox()->currentText().isEmpty() || m_type->currentText().isEmpty() || m_xSort->currentText().isEmpty())
        return;
    const bool bubble = m_type->currentText() == QLatin1String("Bubble");
    if (!bubble && SelectBox()->currentText() == QLatin1String("All"))
        FollowSort(m_xSort, m_xSens);
    if (bubble && m_ySort->count() == 2)
        m_ySort->setCurrentIndex(1 - m_xSort->currentIndex());
}

// For types other than Bubble the direction follows the sort, but only with the selection "All";
// with another selection it stays as it was.
void CDiagramItemDlg::OnSelchangeYSort()
{
    if (SelectBox()->currentText().isEmpty() || m_type->currentText().isEmpty() || m_ySort->currentText().isEmpty())
        return;
    const bool bubble = m_type->currentText() == QLatin1String("Bubble");
    if (!bubble && SelectBox()->currentText() == QLatin1String("All"))
        FollowSort(m_ySort, m_ySens);
    // Moves X only when both show the same name. After OnSelchangeXSort() they already differ, so
    // calling both in a row keeps the choice in X.
    if (bubble && m_xSort->count() == 2 && m_xSort->currentIndex() == m_ySort->currentIndex())
        m_xSort->setCurrentIndex(1 - m_ySort->currentIndex());
}

// Each dialog gets the current settings and hands back its result only on OK. The result stays in
// a member of this dialog and reaches the item in accept(), so cancelling this dialog drops it
// too.
void CDiagramItemDlg::OnAdvanced()
{
    const QString kind = m_type->currentText();
    if (kind == QLatin1String("Pie")) {
        CAdvancedPieDlg dialog(m_pie, this);
        if (RunModal(dialog) == QDialog::Accepted)
            m_pie = dialog.Settings();
    } else if (kind == QLatin1String("Multi Symbol Line")) {
        CAdvancedMultiSymbolDlg dialog(m_multiSymbol, m_context.installPath, this);
        if (RunModal(dialog) == QDialog::Accepted)
            m_multiSymbol = dialog.Intervals();
    } else if (kind == QLatin1String("Bubble")) {
        CAdvancedBubbleDlg dialog(m_bubble, m_context.installPath, this);
        if (RunModal(dialog) == QDialog::Accepted)
            m_bubble = dialog.Intervals();
    }
}

// Returns without calling Finish() when the common fields are refused or no item could be made.
void CDiagramItemDlg::accept()
{
    DiagramItemFields fields;
    std::unique_ptr<GodNode> summary;
    if (!ReadCommon(fields, "Please select a variable for the diagram", true, m_type->currentText(), summary))
        return;
    fields.kind = m_type->currentText().toStdString();
    fields.color = AppearanceEditor::FromColorRef(m_colour->GetColour());
    // An empty sort box gives an empty text, as for X in types other than Bubble. Disabled boxes
    // are read like enabled ones.
    fields.xSort = m_xSort->currentText().toStdString();
    fields.ySort = m_ySort->currentText().toStdString();
    fields.xSens = m_xSens->currentText().toStdString();
    fields.ySens = m_ySens->currentText().toStdString();
    fields.bubbleGlobal = m_global->isChecked();
    fields.bubbleDetails = m_details->isChecked();
    fields.useFrame = m_frame->isChecked();
    // The other types leave the intervals empty-handed, while the pie settings below are passed on
    // for every type.
    if (fields.kind == "Bubble")
        fields.intervals = m_bubble;
    else if (fields.kind == "Multi Symbol Line")
        fields.intervals = m_multiSymbol;
    fields.pie = m_pie;
    auto item = MakeDiagramItem(fields, m_context.installPath);
    if (!item)
        return;
    Finish(std::move(item));
}

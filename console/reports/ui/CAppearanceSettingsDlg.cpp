/*
 * Edits the report fonts and two background colours directly in m_editor.settings. One table row
 * is the selected item; SelectItem() loads its font into the controls, and each change of a
 * control goes straight into m_editor, followed by RefreshRow() for that row. There is no accept()
 * of its own, so Settings() holds the edits after Cancel as well, and the caller must look at the
 * dialog result before using them. m_loading keeps the table's own signal from re-entering
 * SelectItem().
 */
#include "console/reports/ui/CAppearanceSettingsDlg.h"

#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Expects 0xRRGGBB: 0xFFCD00 gives 255, 205, 0.
QColor FromRgb(int32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

// The settings go into m_editor before the table is filled, because RefreshRow() reads them from
// there. The signals are connected once the rows exist, and the first SelectItem() comes last.
CAppearanceSettingsDlg::CAppearanceSettingsDlg(const AppearanceSettings& settings,
                                               std::map<std::string, std::string> fonts, QWidget* parent)
    : QDialog(parent),
      m_fonts(std::move(fonts)),
      m_face(new QComboBox(this)),
      m_bold(new QCheckBox(QStringLiteral("B"), this)),
      m_italic(new QCheckBox(QStringLiteral("I"), this)),
      m_size(new QLineEdit(this)),
      m_colour(new CColourPickerXP(this)),
      m_angle(new QLineEdit(this)),
      m_list(new QTableWidget(kAppearanceItems, 6, this)),
      m_page(new CColourPickerXP(this)),
      m_diagram(new CColourPickerXP(this))
{
    setWindowTitle(QStringLiteral("Appearance Settings"));
    m_editor.settings = settings;
    // The map yields the faces in sorted order. Only the face is shown; the file is looked up
    // later, when SetFace() gets the whole map.
    for (const auto& [face, file] : m_fonts) {
        (void)file;
        m_face->addItem(BytesToQString(face));
    }
    QFont boldFont = m_bold->font();
    boldFont.setBold(true);
    m_bold->setFont(boldFont);
    QFont italicFont = m_italic->font();
    italicFont.setItalic(true);
    m_italic->setFont(italicFont);
    // Digits only, and an empty field is allowed. With the length limits, a size can be typed up
    // to 99 and an angle up to 999 before m_editor looks at it.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    m_size->setValidator(new QRegularExpressionValidator(digits, m_size));
    m_size->setMaxLength(2);
    m_angle->setValidator(new QRegularExpressionValidator(digits, m_angle));
    m_angle->setMaxLength(3);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Font :"), this), 0, 0);
    top->addWidget(m_face, 0, 1);
    top->addWidget(m_bold, 0, 2);
    top->addWidget(m_italic, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Size :"), this), 1, 0);
    top->addWidget(m_size, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Color :"), this), 2, 0);
    top->addWidget(m_colour, 2, 1);
    top->addWidget(new QLabel(QStringLiteral("Angle :"), this), 3, 0);
    top->addWidget(m_angle, 3, 1);

    m_list->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Font"), QStringLiteral("Style"),
                                       QStringLiteral("Size"), QStringLiteral("Color"), QStringLiteral("Angle")});
    const int widths[] = {80, 134, 35, 35, 40, 40};
    for (int c = 0; c < 6; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // Each cell needs an item before RefreshRow() runs, since item() returns nullptr for a cell
    // without one.
    for (int r = 0; r < kAppearanceItems; ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(kAppearanceItemNames[r])));
        for (int c = 1; c < 6; ++c)
            m_list->setItem(r, c, new QTableWidgetItem);
        RefreshRow(r);
    }

    auto* backgrounds = new QGridLayout;
    backgrounds->addWidget(new QLabel(QStringLiteral("Page Background :"), this), 0, 0);
    backgrounds->addWidget(m_page, 0, 1);
    backgrounds->addWidget(new QLabel(QStringLiteral("Diagram Background :"), this), 1, 0);
    backgrounds->addWidget(m_diagram, 1, 1);
    // Both pickers must hold the stored colours from the start. OnColourChanged() reads all of
    // them, so an unset one would overwrite its background when another colour is picked.
    m_page->SetColour(AppearanceEditor::ToColorRef(m_editor.settings.pageBackground));
    m_diagram->SetColour(AppearanceEditor::ToColorRef(m_editor.settings.diagramBackground));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list);
    layout->addLayout(backgrounds);
    layout->addWidget(buttons);
    resize(460, 480);

    // activated() is sent for a choice by the user and not for setCurrentIndex(), so loading an
    // item doesn't write the face back.
    connect(m_face, &QComboBox::activated, this, [this](int) {
        m_editor.SetFace(m_face->currentText().toStdString(), m_fonts);
        RefreshRow(m_editor.selected);
    });
    // When SetSize() returns a text, it replaces what was typed. setText() doesn't send
    // textEdited(), so this handler isn't called again by its own correction.
    connect(m_size, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto shown = m_editor.SetSize(text.toStdString()))
            m_size->setText(BytesToQString(*shown));
        RefreshRow(m_editor.selected);
    });
    connect(m_angle, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto shown = m_editor.SetAngle(text.toStdString()))
            m_angle->setText(BytesToQString(*shown));
        RefreshRow(m_editor.selected);
    });
    connect(m_bold, &QCheckBox::clicked, this, [this](bool on) {
        m_editor.Font().bold = on;
        RefreshRow(m_editor.selected);
    });
    connect(m_italic, &QCheckBox::clicked, this, [this](bool on) {
        m_editor.Font().italic = on;
        RefreshRow(m_editor.selected);
    });
    for (CColourPickerXP* picker : {m_colour, m_page, m_diagram})
        connect(picker, &CColourPickerXP::selectionConfirmed, this, [this](COLORREF) { OnColourChanged(); });
    // A row of -1 means no current cell. The m_loading test stops the selectRow() call in
    // SelectItem() from starting a second load.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_loading && row >= 0)
            SelectItem(row);
    });
    // Fills the controls, which have shown no item up to here.
    SelectItem(kPageHeader);
    m_list->setFocus();
}

// An index out of range is ignored and the present selection stays. `selected` is set before
// Font() is called, so that the controls are loaded from the new item and later edits go to it.
void CAppearanceSettingsDlg::SelectItem(int index)
{
    if (index < 0 || index >= kAppearanceItems)
        return;
    // Covers the whole load, as selectRow() moves the current cell and so sends
    // currentCellChanged().
    m_loading = true;
    m_editor.selected = index;
    m_list->selectRow(index);
    const FontSetting& font = m_editor.Font();
    // If the stored face isn't among those offered, the box stays on its previous entry. The
    // stored name is untouched and still appears in the table.
    const int face = m_face->findText(BytesToQString(font.name), Qt::MatchExactly);
    if (face >= 0)
        m_face->setCurrentIndex(face);
    m_bold->setChecked(font.bold);
    m_italic->setChecked(font.italic);
    m_size->setText(QString::number(font.size));
    m_colour->SetColour(AppearanceEditor::ToColorRef(font.color));
    // Items without an angle get a disabled, blank field instead of a number that has no use.
    const bool angle = AppearanceEditor::HasAngle(index);
    m_angle->setEnabled(angle);
    m_angle->setText(angle ? QString::number(font.angle) : QString());
    m_loading = false;
}

// Which picker sent the signal doesn't matter: the other two still hold the stored colours, so
// writing them back changes nothing. This works only while SelectItem() keeps m_colour in step
// with the selected item. The backgrounds have no table row, so one refresh is enough.
void CAppearanceSettingsDlg::OnColourChanged()
{
    m_editor.Font().color = AppearanceEditor::FromColorRef(m_colour->GetColour());
    m_editor.settings.diagramBackground = AppearanceEditor::FromColorRef(m_diagram->GetColour());
    m_editor.settings.pageBackground = AppearanceEditor::FromColorRef(m_page->GetColour());
    RefreshRow(m_editor.selected);
}

// `row` must be a valid item and its cells must exist; neither is checked here.
void CAppearanceSettingsDlg::RefreshRow(int row)
{
    const FontSetting& font = m_editor.settings.fonts[static_cast<size_t>(row)];
    m_list->item(row, 1)->setText(BytesToQString(font.name));
    m_list->item(row, 2)->setText(BytesToQString(AppearanceEditor::StyleText(font)));
    m_list->item(row, 3)->setText(QString::number(font.size));
    m_list->item(row, 4)->setBackground(FromRgb(font.color));
    // Blank for items without an angle, as in the angle field.
    m_list->item(row, 5)->setText(AppearanceEditor::HasAngle(row) ? QString::number(font.angle) : QString());
}

/*
 * Lets the user edit the font of the map labels and shows each change at once in a preview. The
 * constructor lays out the controls, fills them from the caller's FontStyleEdit and only then
 * connects them. From there on each control writes its value into that object and redraws the
 * preview, which takes its text from the same object.
 */
#include "console/Environment/ui/CDialogFontCfg.h"

#include "console/Environment/ui/EnvironmentUi.h"
#include "console/Environment/ui/MapStyleWidgets.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

// Sorts before removing duplicates, because std::unique drops only equal neighbours. The result
// can be empty if the system reports no Latin family, and the constructor allows for that.
std::vector<std::string> CDialogFontCfg::FontFaces()
{
    std::vector<std::string> faces;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        faces.push_back(QStringToBytes(family));
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// Keeps a reference to `edit`, not a copy, so the caller's object must outlive the dialog and
// changes with each control, before OK is pressed.
CDialogFontCfg::CDialogFontCfg(FontStyleEdit& edit, QWidget* parent)
    : MapStyleDialog(QStringLiteral("Font"), parent, QSize(396, 174))
    , m_edit(edit)
    , m_font(new QComboBox(this))
    , m_bold(new QCheckBox(QStringLiteral("Bold"), this))
    , m_italic(new QCheckBox(QStringLiteral("Italic"), this))
    , m_size(new QSpinBox(this))
    , m_colour(MakeStyleColourButton(this))
{
    SetPreviewText([this] { return m_edit.PreviewText(); });
    // Set before the value further down, because a spin box clamps a value to the range it has at
    // that moment.
    m_size->setRange(FontStyleEdit::kMinSize, FontStyleEdit::kMaxSize);
    m_size->setAlignment(Qt::AlignRight);
    if (auto* text = m_size->findChild<QLineEdit*>())
        text->setReadOnly(true); // the arrows set the size

    auto* fontGroup = new QGroupBox(QStringLiteral("Font"), this);
    auto* fontLayout = new QHBoxLayout(fontGroup);
    fontLayout->addWidget(m_font, 1);
    fontLayout->addWidget(m_bold);
    fontLayout->addWidget(m_italic);
    auto* row = new QHBoxLayout;
    row->addWidget(fontGroup, 1);
    row->addWidget(Group(QStringLiteral("Size"), m_size));
    row->addWidget(Group(QStringLiteral("Color"), m_colour));
    LayOutUnderPreview(row);

    const std::vector<std::string> faces = FontFaces();
    for (const std::string& face : faces)
        m_font->addItem(BytesToQString(face));
    // The controls are filled while no signal is connected yet, so loading the values does not
    // write them back into m_edit or redraw the preview each time.
    m_size->setValue(m_edit.Size());
    m_colour->SetColour(m_edit.ButtonColour());
    m_bold->setChecked(m_edit.Bold());
    m_italic->setChecked(m_edit.Italic());
    Preview()->SetStr(FontStyleEdit::PreviewSeed());
    if (!faces.empty()) {
        // The chosen face is written back by hand, since currentIndexChanged is not connected yet;
        // m_edit then names the face the box shows. Without any faces the font in m_edit stays as
        // it is.
        const int item = FontStyleEdit::FontItem(faces, m_edit.Font());
        m_font->setCurrentIndex(item);
        m_edit.SetFont(faces[static_cast<std::size_t>(item)]);
    }

    connect(m_size, &QSpinBox::valueChanged, this, [this](int value) {
        m_edit.SetSize(value);
        RefreshPreview();
    });
    connect(m_font, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports index -1 when it has no current item; there is then no face to
        // store.
        if (index < 0)
            return;
        m_edit.SetFont(QStringToBytes(m_font->itemText(index)));
        RefreshPreview();
    });
    connect(m_bold, &QCheckBox::toggled, this, [this](bool on) {
        m_edit.SetBold(on);
        RefreshPreview();
    });
    connect(m_italic, &QCheckBox::toggled, this, [this](bool on) {
        m_edit.SetItalic(on);
        RefreshPreview();
    });
    OnColour(m_colour, [this](COLORREF colour) {
        m_edit.SetButtonColour(colour);
        RefreshPreview();
    });
    SetUpDone(parent);
    // Needed once here, because filling the controls above triggered no refresh.
    RefreshPreview();
}

#include "console/Environment/ui/DialogLinkCfg.h"

#include "console/Environment/ui/MapStyleWidgets.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/DialogHelpers.h"

#include "common/platform/Prompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QGroupBox* Group(const QString& title, QWidget* inside, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(inside);
    return group;
}
} // namespace

CDialogLinkCfg::CDialogLinkCfg(LinkStyleEdit& edit, QWidget* parent)
    : QDialog(parent)
    , m_edit(edit)
    , m_preview(new MapPreview(QSize(414, 164), this))
    , m_colour(MakeStyleColourButton(this))
    , m_thickness(new QSpinBox(this))
    , m_style(MakeLineStyleBox(this))
{
    setWindowTitle(QStringLiteral("Link configuration"));
    m_thickness->setRange(LinkStyleEdit::kMinThickness, LinkStyleEdit::kMaxThickness);
    auto* row = new QHBoxLayout;
    row->addWidget(Group(QStringLiteral("Color"), m_colour, this));
    row->addWidget(Group(QStringLiteral("Thickness"), m_thickness, this));
    row->addWidget(Group(QStringLiteral("Style"), m_style, this), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addLayout(row);
    layout->addWidget(buttons);

    m_style->setCurrentIndex(m_edit.StyleIndex());
    m_thickness->setValue(m_edit.Thickness());
    m_colour->SetColour(m_edit.ButtonColour());
    m_preview->SetStr(m_edit.PreviewSeed());

    connect(m_thickness, &QSpinBox::valueChanged, this, [this](int value) {
        m_edit.SetThickness(value);
        RefreshPreview();
    });
    connect(m_style, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_edit.SetStyleIndex(index))
            promptMessage("Tessaron", "Unknow style");
        RefreshPreview();
    });
    auto colourChanged = [this](COLORREF colour) {
        m_edit.SetButtonColour(colour);
        RefreshPreview();
    };
    connect(m_colour, &CColourPickerXP::selectionChanged, this, colourChanged);
    connect(m_colour, &CColourPickerXP::selectionConfirmed, this, colourChanged);
    m_initialising = false;
    if (parent)
        CenterWindowOnParent(this, false);
}

void CDialogLinkCfg::RefreshPreview()
{
    if (m_initialising)
        return;
    m_preview->SetStr(m_edit.PreviewText());
}

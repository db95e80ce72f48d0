/*
 * Binds a colour button, a thickness box and a style box to a LinkStyleEdit that the caller owns
 * and must keep alive as long as the dialog. A change in a widget goes into the edit first, and
 * RefreshPreview then shows the result through the text callback set at the start.
 */
#include "console/Environment/ui/DialogLinkCfg.h"

#include "console/Environment/ui/MapStyleWidgets.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"

#include "common/platform/Prompt.h"

#include <QComboBox>
#include <QSpinBox>

CDialogLinkCfg::CDialogLinkCfg(LinkStyleEdit& edit, QWidget* parent)
    : MapStyleDialog(QStringLiteral("Link configuration"), parent, QSize(414, 164))
    , m_edit(edit)
    , m_colour(MakeStyleColourButton(this))
    , m_thickness(new QSpinBox(this))
    , m_style(MakeLineStyleBox(this))
{
    SetPreviewText([this] { return m_edit.PreviewText(); });
    m_thickness->setRange(LinkStyleEdit::kMinThickness, LinkStyleEdit::kMaxThickness);
    LayOutUnderPreview(LinkStyleRow(m_colour, m_thickness, m_style));

    // Loaded before the signals are connected below, so filling the boxes does not write back into
    // the edit.
    m_style->setCurrentIndex(m_edit.StyleIndex());
    m_thickness->setValue(m_edit.Thickness());
    m_colour->SetColour(m_edit.ButtonColour());
    Preview()->SetStr(m_edit.PreviewSeed());

    connect(m_thickness, &QSpinBox::valueChanged, this, [this](int value) {
        m_edit.SetThickness(value);
        RefreshPreview();
    });
    // The preview is refreshed even when the edit refuses the index.
    connect(m_style, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_edit.SetStyleIndex(index))
            promptMessage("Tessaron", "Unknow style");
        RefreshPreview();
    });
    OnColour(m_colour, [this](COLORREF colour) {
        m_edit.SetButtonColour(colour);
        RefreshPreview();
    });
    SetUpDone(parent);
}

/*
 * Builds the shared controls of the map style dialogs and keeps the preview in step with the edit.
 * A derived dialog makes its controls, lays them out, hooks up their changes, hands over a
 * function that yields the preview text, and calls SetUpDone last. Until then RefreshPreview
 * returns at once; afterwards it asks that function for the text and passes it to MapPreview,
 * whose model takes it and whose view repaints. SetUpDone draws nothing itself, so the first
 * picture needs a RefreshPreview after it.
 */
#include "console/Environment/ui/MapStyleWidgets.h"

#include "console/Environment/ui/BoardView.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/DialogHelpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QIcon LinePicture(int index)
{
    QPixmap pixmap(90, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QPen pen(Qt::black, 2);
    if (index == 1)
        pen.setDashPattern({3, 3});
    else if (index == 2)
        pen.setDashPattern({0.5, 2});
    // Dash lengths count in pen widths, here 2 pixels: {3, 3} draws 6 on and 6 off. For the dots,
    // {0.5, 2} is 1 on and 4 off, and the round caps add 1 pixel at each end, which makes 3-pixel
    // dots with gaps of 2.
    pen.setCapStyle(index == 2 ? Qt::RoundCap : Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(2, 8), QPointF(88, 8));
    return QIcon(pixmap);
}
} // namespace

QComboBox* MakeLineStyleBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setIconSize(QSize(90, 16));
    const char* const texts[] = {"Solid", "Dashed", "Dotted"};
    // The item's position doubles as the picture index, so the order of the texts must match the
    // cases in LinePicture.
    for (int i = 0; i < 3; ++i)
        box->addItem(LinePicture(i), texts[i]);
    return box;
}

CColourPickerXP* MakeStyleColourButton(QWidget* parent)
{
    auto* button = new CColourPickerXP(parent);
    button->SetDefaultText(QString());
    button->SetCustomText(QString());
    button->SetTrackSelection(true);
    return button;
}

MapPreview::MapPreview(const QSize& size, QWidget* parent) : QWidget(parent)
{
    m_view = new BoardView(m_model.Board(), this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(size);
}

MapPreview::~MapPreview()
{
    // Child widgets are destroyed by the QWidget base, after the members are gone. Left to that,
    // the view would outlive m_model.
    delete m_view; // it refers to the model
    m_view = nullptr;
}

void MapPreview::SetStr(const std::string& text)
{
    if (m_model.SetStr(text))
        m_view->update();
}

// A default QSize is invalid, which leaves m_preview null.
MapStyleDialog::MapStyleDialog(const QString& title, QWidget* parent, const QSize& previewSize)
    : QDialog(parent), m_preview(previewSize.isValid() ? new MapPreview(previewSize, this) : nullptr)
{
    setWindowTitle(title);
}

QGroupBox* MapStyleDialog::Group(const QString& title, QWidget* inside)
{
    auto* group = new QGroupBox(title, this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(inside);
    return group;
}

QHBoxLayout* MapStyleDialog::LinkStyleRow(CColourPickerXP* colour, QSpinBox* thickness, QComboBox* style)
{
    auto* row = new QHBoxLayout;
    row->addWidget(Group(QStringLiteral("Color"), colour));
    row->addWidget(Group(QStringLiteral("Thickness"), thickness));
    row->addWidget(Group(QStringLiteral("Style"), style), 1);
    return row;
}

QDialogButtonBox* MapStyleDialog::OkCancelButtons(const std::function<void()>& onOk)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does not close the dialog by itself: `onOk` has to call accept().
    connect(buttons, &QDialogButtonBox::accepted, this, onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

void MapStyleDialog::LayOutUnderPreview(QLayout* row)
{
    QDialogButtonBox* buttons = OkCancelButtons([this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void MapStyleDialog::OnColour(CColourPickerXP* button, const std::function<void(std::uint32_t)>& changed)
{
    connect(button, &CColourPickerXP::selectionChanged, this, changed);
    connect(button, &CColourPickerXP::selectionConfirmed, this, changed);
}

void MapStyleDialog::RefreshPreview()
{
    // Filling the controls during set-up can fire their change signals, when the edit may still be
    // half loaded.
    if (m_initialising || !m_preview || !m_previewText)
        return;
    m_preview->SetStr(m_previewText());
}

void MapStyleDialog::SetUpDone(QWidget* parent)
{
    m_initialising = false;
    if (parent)
        CenterWindowOnParent(this, false);
}

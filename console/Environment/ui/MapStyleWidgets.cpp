#include "console/Environment/ui/MapStyleWidgets.h"

#include "console/Environment/ui/BoardView.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"

#include <QComboBox>
#include <QPainter>
#include <QPen>
#include <QPixmap>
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
    delete m_view; // it refers to the model
    m_view = nullptr;
}

void MapPreview::SetStr(const std::string& text)
{
    if (m_model.SetStr(text))
        m_view->update();
}

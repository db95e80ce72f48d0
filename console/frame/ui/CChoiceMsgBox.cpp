/*
 * Builds a fixed-size warning box around its message and turns the way it ends into a number. A
 * button ends the dialog with its index plus one; reject() ends it with 2, like the second button,
 * but also sets m_dismissed, so DoModal() clears that flag before it runs the box.
 */
#include "console/frame/ui/CChoiceMsgBox.h"

#include "console/frame/ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

CChoiceMsgBox::CChoiceMsgBox(const QString& message, const QString& caption, const QString& first,
                             const QString& second, const QString& third, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_icon->setGeometry(20, 20, 32, 32);
    m_message = new QLabel(message, this);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Plain text keeps markup in a message literal, so the lines counted in Arrange() are the
    // lines shown.
    m_message->setTextFormat(Qt::PlainText);
    const QString texts[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(texts[i], this);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { done(i + 1); });
    }
    m_buttons[0]->setDefault(true);
    m_sameAnswer = new QCheckBox(QStringLiteral("Use the same aswer for the following warnings"), this);
    m_sameAnswer->hide();
    Arrange();
}

// Example: a widest line of 300 pixels and three lines of 16 give a box of 392 by 148, with the
// buttons at y 108 and x 66, 156 and 246. The least text width of 250 leaves room for the buttons
// under a short message.
void CChoiceMsgBox::Arrange()
{
    // The text is measured line by line with the dialog's font.
    const QFontMetrics fm(font());
    int textWidth = 250;
    int textHeight = 0;
    for (const QString& line : m_message->text().split('\n')) {
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
        textHeight += fm.height();
    }
    const int width = textWidth + 92;
    const int height = std::max(textHeight + 100, 140);
    setFixedSize(width, height);
    m_message->setGeometry(62, 20, textWidth, textHeight);
    const int y = height - 40;
    const int xs[3] = {width / 2 - 130, width / 2 - 40, width / 2 + 50};
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setGeometry(xs[i], y, 80, 23);
    m_sameAnswer->setGeometry(62, y - 24, 300, 20);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

int CChoiceMsgBox::DoModal()
{
    m_dismissed = false;
    return RunModal(*this);
}

QPushButton* CChoiceMsgBox::Button(int index) const
{
    return (index >= 0 && index < 3) ? m_buttons[index] : nullptr;
}

void CChoiceMsgBox::SetDefaultButton(int index)
{
    if (index < 0 || index > 2)
        return;
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setDefault(i == index);
        // An auto-default button becomes the default when it takes the focus, so the other two
        // must lose that property as well.
        m_buttons[i]->setAutoDefault(i == index);
    }
    m_buttons[index]->setFocus();
}

void CChoiceMsgBox::reject()
{
    m_dismissed = true;
    done(2);
}

/*
 * Builds the popup window and runs the queue of popups on the GUI thread. The queue's callback
 * posts a call to ShowNext, which takes one request and opens its dialog; Finished receives the
 * result code and either moves on or first asks whether to silence the action. m_dialog and
 * m_question together mark the screen as busy, so each must be cleared before ShowNext is called
 * again.
 */
#include "console/alerts/ui/PopupMessageDlg.h"

#include "console/alerts/PopupQueue.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

} // namespace

PopupMessageDlg::PopupMessageDlg(const QString& caption, const QString& message, QWidget* parent) : QDialog(parent)
{
    // A notice that must be seen: it stays above the console's windows, the Alerter included.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(caption);
    m_text = new QLabel(message, this);
    m_text->setTextFormat(Qt::PlainText);
    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kCancel); });

    // Sized to the message: its widest line and the sum of its line heights.
    const QFontMetrics metrics(m_text->font());
    // Blank lines count too: "a\n\nb" splits into three parts and gets three line heights.
    int widest = 0, height = 0;
    for (const QString& line : message.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        height += metrics.height();
    }
    const PopupSize size = PopupDialogSize(widest, height);
    setFixedSize(size.width, size.height);
    const int cw = size.width, ch = size.height;
    m_text->setGeometry(62, 20, widest, height);
    // The two buttons sit evenly about the centre, 20 pixels apart: at a width of 300, OK spans 60
    // to 140 and Cancel 160 to 240.
    m_ok->setGeometry(cw / 2 - 90, ch - 40, 80, 23);
    m_cancel->setGeometry(cw / 2 + 10, ch - 40, 80, 23);
    m_icon->setGeometry(10, (ch - 72) / 2, 32, 32);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - cw) / 2, (r.height() - ch) / 2);
    }
}

void PopupMessageDlg::reject()
{
    // A code of its own keeps closing the window apart from Cancel, so Finished does not ask about
    // silencing.
    done(kClosed);
}

PopupPresenter::PopupPresenter()
{
    QPointer<PopupPresenter> self(this);
    // The callback shows nothing itself but queues the work to the application object's thread.
    // The guarded pointer is tested when the queued call runs, since the presenter may be gone by
    // then.
    PopupQueue::Instance().SetPresenter([self] {
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->ShowNext();
                },
                Qt::QueuedConnection);
    });
}

PopupPresenter::~PopupPresenter()
{
    // Uninstalled first, so that the queue no longer holds a callback for an object being
    // destroyed.
    PopupQueue::Instance().SetPresenter(nullptr);
    delete m_question;
    delete m_dialog;
}

void PopupPresenter::ShowNext()
{
    // Nothing is lost by returning here: the request stays in the queue, and Finished calls again
    // once the screen is free.
    if (m_dialog || m_question)
        return;
    const std::optional<PopupRequest> next = PopupQueue::Instance().TakeNext();
    if (!next)
        return;
    m_dialog = new PopupMessageDlg(QStringLiteral("Tessaron - ") + BytesToQString(next->title), BytesToQString(next->ShownMessage()));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Copied because the request is local to this call, while the handler runs after the dialog is
    // answered.
    const std::string name = next->name;
    connect(m_dialog, &QDialog::finished, this, [this, name](int code) { Finished(name, code); });
    // Above every other window of the console (the Alerter that the same run shows included).
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void PopupPresenter::Finished(const std::string& name, int code)
{
    // The caption has to be read before the pointer is cleared; the question reuses it.
    const QString caption = m_dialog ? m_dialog->windowTitle() : QString();
    m_dialog = nullptr;   // deleted on close
    if (code != PopupMessageDlg::kCancel) {
        ShowNext();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, caption, QString::fromLatin1(kPopupSilenceQuestion),
                                QMessageBox::Yes | QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_question = box;
    // The next popup waits until the question is answered. Only Yes silences the action, and it
    // does so before ShowNext takes another request; No or closing the box just moves on.
    connect(box, &QMessageBox::finished, this, [this, box, name](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            PopupQueue::Instance().Silence(name);
        m_question = nullptr;
        ShowNext();
    });
    box->show();
}

/*
 * Builds the whole about box in the constructor: the icon beside the texts and OK below, with the
 * version line made by AboutVersionText.
 */
#include "console/frame/ui/CAboutDlg.h"

#include "console/frame/AboutVersion.h"
#include "console/frame/ui/ToolbarIcons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The default for buildDate is __DATE__ in the header, so it is the compile date of the source
// file that makes the call.
CAboutDlg::CAboutDlg(QWidget* parent, const char* buildDate)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tessaron"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    auto* name = new QLabel(QStringLiteral("<b>Tessaron</b>"), this);
    // A null date is passed on as an empty text.
    m_version = new QLabel(QString::fromStdString(AboutVersionText(buildDate ? buildDate : "")), this);
    m_version->setObjectName(QStringLiteral("version"));
    auto* blurb = new QLabel(QStringLiteral("Log management and event analysis console"), this);
    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(m_version);
    texts->addWidget(blurb);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

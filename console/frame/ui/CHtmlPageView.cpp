/*
 * Looks a page up below the install directory's html folder and loads it into a text browser; a
 * clicked link leaves through OpenUrl instead of replacing the page.
 */
#include "console/frame/ui/CHtmlPageView.h"

#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

CHtmlPageView::CHtmlPageView(QWidget* parent)
    : CNavView(parent)
    , m_browser(new QTextBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setOpenLinks(false);
    // Links inside the intro pages open in the desktop's browser.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A relative link has no meaning outside its page, so it is resolved first: "a.htm"
        // clicked in html/main.htm becomes the full path of html/a.htm.
        if (url.isRelative() || url.isLocalFile())
            OpenUrl(m_browser->source().resolved(url));
        else
            OpenUrl(url);
    });
}

bool CHtmlPageView::Navigate(const QString& page)
{
    const QString install = HasApp() ? QString::fromStdString(theApp().InstallPath) : QString();
    m_path = QDir(install).filePath(QStringLiteral("html/") + page);
    if (!QFileInfo::exists(m_path)) {
        // The path is escaped because characters such as & or < would otherwise be read as markup.
        m_browser->setHtml(QStringLiteral("<h3>Page not found</h3><p>%1</p>").arg(m_path.toHtmlEscaped()));
        return false;
    }
    m_browser->setSource(QUrl::fromLocalFile(m_path));
    return true;
}

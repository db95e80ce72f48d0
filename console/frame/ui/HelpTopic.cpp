/*
 * Opens the help page in the install folder through OpenUrl, at the section HelpAnchor gives for
 * the topic.
 */
#include "console/frame/ui/HelpTopic.h"

#include "console/frame/HelpAnchor.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"

#include <QDir>
#include <QUrl>

void OpenHelpTopic(const QString& page)
{
    const QString install = HasApp() ? QString::fromStdString(theApp().InstallPath) : QString();
    QUrl url = QUrl::fromLocalFile(QDir(install).filePath(QStringLiteral("html/help/Tessaron.htm")));
    // Set separately because fromLocalFile would escape a '#'.
    url.setFragment(QString::fromStdString(HelpAnchor(page.toStdString())));
    OpenUrl(url);
}

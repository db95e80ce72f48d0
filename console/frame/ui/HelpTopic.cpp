#include "console/frame/ui/HelpTopic.h"

#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"

#include <QDir>
#include <QUrl>

void OpenHelpTopic(const QString& page)
{
    const QString install = HasApp() ? QString::fromStdString(theApp().InstallPath) : QString();
    QUrl url = QUrl::fromLocalFile(QDir(install).filePath(QStringLiteral("html/help/Tessaron.htm")));
    QString topic = page;
    if (topic.endsWith(QStringLiteral(".htm"))) topic.chop(4);
    url.setFragment(topic);
    OpenUrl(url);
}

#pragma once
// The Help buttons of the dialogs: the program's help pages
// (InstallPath/html/help/Tessaron.htm) at the dialog's topic, in the
// desktop's browser. GUI thread only.

#include <QString>

// `page` is the topic page, such as "filtersdefine3.htm" (HelpAnchor gives its section).
void OpenHelpTopic(const QString& page);

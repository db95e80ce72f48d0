#pragma once
// CHtmlPageView: a view that shows one local HTML page (the welcome page and
// the modules' intro pages under InstallPath/html). A missing page shows a
// short error text instead. UI thread only.

#include "console/frame/ui/CNavView.h"

class QTextBrowser;

class CHtmlPageView : public CNavView {
    Q_OBJECT
public:
    explicit CHtmlPageView(QWidget* parent = nullptr);

    // Shows InstallPath/html/<page>; false when the file does not exist.
    bool Navigate(const QString& page);
    QTextBrowser* Browser() const { return m_browser; }
    const QString& PagePath() const { return m_path; }

private:
    QTextBrowser* m_browser;
    QString m_path;
};

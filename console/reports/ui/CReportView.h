#pragma once
// CReportView: one generated report shown in a tab of the reports view, in an
// embedded browser (QtWebEngine) on <ResultPath>/Reports/<name>/index_1.html.
// It only loads pages of the reports folder (and about:blank); page alerts and
// confirmations come through the prompt captioned "Tessaron" with the
// information icon; no context menu, no drops, no error page; a page's
// window.close() asks the owner to close the tab (closeRequested). Print puts
// the page through the print dialog with a head (name, date) and a foot
// (notice, "Page p/P"). UI thread only.

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <functional>
#include <string>

class QPrinter;
class QWebEngineProfile;

// The page of a report viewer: refuses navigations and requests outside the reports folder and
// hands script dialogs to the prompt.
class ReportWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    ReportWebPage(QWebEngineProfile* profile, std::filesystem::path reportsRoot, QObject* parent);

    // True for about:blank and for file URLs whose file lies under the reports folder.
    bool IsAllowedUrl(const QUrl& url) const;

signals:
    // A page of the report called window.close().
    void pageClosing();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::filesystem::path m_root;
};

class CReportView : public QWebEngineView {
    Q_OBJECT
public:
    // `resultPath` is the result folder (the reports are in its Reports folder).
    CReportView(const std::filesystem::path& resultPath, QWidget* parent = nullptr);
    ~CReportView() override;

    // Loads the report's first page; false (and nothing loaded) for a name that is not usable as
    // a folder name under Reports.
    bool OpenReport(const std::string& name);
    const std::string& ReportName() const { return m_name; }
    // Scrolls the shown document back to its top; nothing while no document is loaded.
    void ScrollToTop();
    // Command 17226: prints the shown page through the print dialog with the head and foot.
    // False when the page could not be printed (a message says why) or the dialog was cancelled.
    bool OnPrint();

    // The head and foot of a printed page: head name on the left, date on the right; foot
    // notice on the left, "Page p/P" on the right.
    struct PrintTexts {
        QString name, date, notice;
    };
    PrintTexts PrintHead() const;
    // Draws a rendered page of `count` pages on the printer with the head and foot. Public for tests.
    static void DrawPrintedPage(QPrinter& printer, class QPainter& painter, const QImage& page, int number, int count,
                                const PrintTexts& texts);

    ReportWebPage* ReportPage() const { return m_page; }

    // The notice on the left of the printed foot.
    static constexpr const char* kPrintNotice = "Tessaron report";

signals:
    // The page asked to close its window: the owner removes the tab.
    void closeRequested(CReportView* view);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::filesystem::path m_resultPath;
    std::string m_name;
    QWebEngineProfile* m_profile;
    ReportWebPage* m_page;
};

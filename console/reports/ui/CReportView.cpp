/*
 * Shows a generated report in an embedded browser that is confined to the reports folder, and
 * prints it with a head and foot. AllowedUrl() is the single rule for addresses: the page applies
 * it to navigations and the profile's request filter applies it to what is fetched. An injected
 * script turns window.close() into a console message, which travels as pageClosing and then
 * closeRequested to the owner. Printing goes from the engine to a temporary PDF, then to page
 * images drawn on the chosen printer.
 */
#include "console/reports/ui/CReportView.h"
#include "console/frame/ui/PrintedFile.h"

#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What a page writes to the console when it calls window.close().
const QString kCloseNotice = QStringLiteral("\x01tessaron:window-close");

// The browser refuses window.close() of a window it did not open: every page gets this one.
const char* const kCloseScript = R"((function () {
    var notice = '\u0001tessaron:window-close';
    var log = console.log.bind(console);
    window.close = function () { log(notice); };
})();)";

// Resolves links and dot parts even when the end of the path does not exist. A failure gives an
// empty path, which IsUnder() refuses.
fs::path Canonical(const fs::path& p)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(p, ec);
    return ec ? fs::path() : out;
}

bool IsUnder(const fs::path& file, const fs::path& root)
{
    if (file.empty() || root.empty())
        return false;
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty())
            continue;   // a trailing separator of the root
        if (f == file.end() || *f != *r)
            return false;
    }
    return true;
}

bool AllowedUrl(const QUrl& url, const fs::path& root)
{
    if (url.scheme() == QLatin1String("about"))
        return url.path() == QLatin1String("blank");
    if (url.scheme() == QLatin1String("data"))
        return true;   // inline data holds no address
    if (!url.isLocalFile())
        return false;
    return IsUnder(Canonical(fs::path(url.toLocalFile().toStdString())), root);
}

// Lets only the reports folder's files (and inline data) be fetched.
class ReportRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    ReportRequestFilter(fs::path root, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_root(std::move(root)) {}
    // Covers what a page pulls in, such as images, scripts and frames, which
    // acceptNavigationRequest() alone would not see.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!AllowedUrl(info.requestUrl(), m_root))
            info.block(true);
    }

private:
    fs::path m_root;
};

} // namespace

// ---- ReportWebPage ----------------------------------------------------------

ReportWebPage::ReportWebPage(QWebEngineProfile* profile, fs::path reportsRoot, QObject* parent)
    : QWebEnginePage(profile, parent), m_root(std::move(reportsRoot))
{
}

bool ReportWebPage::IsAllowedUrl(const QUrl& url) const
{
    return AllowedUrl(url, m_root);
}

// Frames follow the same rule as the main page, since isMainFrame plays no part.
bool ReportWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    (void)type;
    (void)isMainFrame;
    return IsAllowedUrl(url);
}

void ReportWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    (void)securityOrigin;
    promptMessage("Tessaron", msg.toStdString(), PromptIcon::Information);
}

// The script gets true only for OK; any other answer gives false.
bool ReportWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    (void)securityOrigin;
    return promptQuestion("Tessaron", msg.toStdString(), PromptButtons::OkCancel, PROMPT_OK,
                          PromptIcon::Information) == PROMPT_OK;
}

// Only a message equal to the whole notice counts as a close. Other console output is dropped
// here, because the base class is not called.
void ReportWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                             int lineNumber, const QString& sourceID)
{
    (void)level;
    (void)lineNumber;
    (void)sourceID;
    if (message == kCloseNotice)
        emit pageClosing();
}

QWebEnginePage* ReportWebPage::createWindow(WebWindowType type)
{
    (void)type;
    return this;   // a link to a new window opens in this one (and passes the same checks)
}

// ---- CReportView -------------------------------------------------------------

CReportView::CReportView(const fs::path& resultPath, QWidget* parent)
    : QWebEngineView(parent), m_resultPath(resultPath), m_profile(new QWebEngineProfile(this))
{
    // The page and the filter get the same canonical root. If it cannot be resolved it is empty,
    // and every file URL is refused.
    const fs::path root = Canonical(resultPath / "Reports");
    m_profile->setUrlRequestInterceptor(new ReportRequestFilter(root, m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);

    QWebEngineScript close;
    close.setName(QStringLiteral("tessaron-window-close"));
    close.setSourceCode(QString::fromLatin1(kCloseScript));
    // Runs before the page's own scripts, so that even an early call of window.close() meets the
    // replacement.
    close.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Must be the page's own script world: in an isolated world the page would still see the
    // browser's window.close().
    close.setWorldId(QWebEngineScript::MainWorld);
    close.setRunsOnSubFrames(true);
    m_profile->scripts()->insert(close);

    m_page = new ReportWebPage(m_profile, root, this);
    QWebEngineSettings* s = m_page->settings();
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Lets a report page use the other files of its folder; the request filter still holds them to
    // the root.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setPage(m_page);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &ReportWebPage::pageClosing, this, [this] {
        // Leave the page's call first: the owner destroys this view.
        QTimer::singleShot(0, this, [this] { emit closeRequested(this); });
    });
    // With the engine's error page switched off, a failed load is replaced by an empty document.
    // setHtml() loads through a data: URL, one of the forms AllowedUrl() accepts.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            m_page->setHtml(QString(), QUrl(QStringLiteral("about:blank")));   // no error page
    });
}

CReportView::~CReportView()
{
    // The page must go before its profile.
    setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

// The name is stored only after both checks, so a refused name leaves the shown report and
// ReportName() as they were. True means that loading has begun; a later failure shows up only in
// loadFinished.
bool CReportView::OpenReport(const std::string& name)
{
    if (CheckPathComponent(name) != PathNameProblem::None)
        return false;
    const auto folder = ChildPathInFolder(m_resultPath / "Reports", name);
    if (!folder)
        return false;
    m_name = name;
    load(QUrl::fromLocalFile(QString::fromStdString((*folder / "index_1.html").string())));
    return true;
}

void CReportView::ScrollToTop()
{
    // Both elements are reset because the one that scrolls depends on whether the document is in
    // quirks or standards mode.
    m_page->runJavaScript(QStringLiteral("if (document.body) { document.body.scrollTop = 0; "
                                         "document.documentElement.scrollTop = 0; }"));
}

void CReportView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();   // report pages show no menu
}

CReportView::PrintTexts CReportView::PrintHead() const
{
    PrintTexts texts;
    texts.notice = QString::fromLatin1(kPrintNotice);
    texts.name = BytesToQString(m_name);
    // The definition of that name gives the date; without one, the generation date of the folder.
    std::string date;
    {
        // The process tree is read only while its lock is held. Without the lock the date stays
        // empty and the lookup in report.ini below takes over, outside the lock. If that finds
        // nothing either, the right of the head stays blank.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        if (hold.owns())
            date = StrOf(ChildOf(ChildOf(g_processTree, "Report_List"), m_name), "last_modif");
    }
    if (date.empty())
        if (const auto folder = ChildPathInFolder(m_resultPath / "Reports", m_name))
            date = GetPrivateProfileString("Profile", "last_gen", "", 256, *folder / "report.ini");
    texts.date = QString::fromStdString(date);
    return texts;
}

void CReportView::DrawPrintedPage(QPrinter& printer, QPainter& painter, const QImage& page, int number, int count,
                                  const PrintTexts& texts)
{
    // Moves the printable area to the origin, where the painter's coordinates start: a 2000x3000
    // area at (100,100) becomes (0,0) with the same size. Keeping the offset would count the
    // margin twice.
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    const qreal line = painter.fontMetrics().height() * 1.5;
    const QRectF head(area.left(), area.top(), area.width(), line);
    const QRectF foot(area.left(), area.bottom() - line, area.width(), line);
    painter.setPen(Qt::black);
    painter.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, texts.name);
    painter.drawText(head, Qt::AlignRight | Qt::AlignVCenter, texts.date);
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, texts.notice);
    painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1/%2").arg(number).arg(count));
    // The body is what the two text bands leave: with a height of 3000 and a line of 60, the head
    // takes 0 to 60, the foot 2940 to 3000, and the body is 2880 high.
    const QRectF body(area.left(), head.bottom(), area.width(), foot.top() - head.bottom());
    // The head and foot are already drawn, so a page that could not be rendered still prints with
    // its number.
    if (page.isNull())
        return;
    QSizeF size = page.size();
    // Fits the image by the tighter side: 2550x3300 in a body of 2000x2880 is limited by the width
    // and becomes about 2000x2588, placed at the top left.
    size.scale(body.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(body.topLeft(), size), page);
}

bool CReportView::OnPrint()
{
    // The page as PDF from the engine.
    QByteArray pdf;
    {
        // printToPdf() answers through a callback, so a local event loop waits for it; the
        // callback writes to locals of this function, which must not return earlier. The done flag
        // covers a callback that runs at once: quit() before exec() has no effect, and the loop
        // would then wait for ever.
        QEventLoop loop;
        bool done = false;
        m_page->printToPdf([&](const QByteArray& bytes) {
            pdf = bytes;
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
    }
    QTemporaryFile file;
    // The flush matters because QPdfDocument opens the file by name and would miss bytes still in
    // the buffer. The temporary file is removed with this object, so it is declared before the
    // document that reads it.
    if (pdf.isEmpty() || !file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        promptMessage("Tessaron", "The report page could not be printed.", PromptIcon::Error);
        return false;
    }
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() <= 0) {
        promptMessage("Tessaron", "The report page could not be printed.", PromptIcon::Error);
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(BytesToQString(m_name));
    QPrintDialog dialog(&printer, this);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    // A print to a file writes the chosen file through the one writer of named outputs.
    PrintedFile printed;
    const std::optional<QString> printTo = printed.Prepare(printer.outputFileName());
    if (!printTo)
        return false;
    // An empty name leaves the printer's output as the dialog set it. The name has to be set
    // before painter.begin(), which opens the output.
    if (!printTo->isEmpty())
        printer.setOutputFileName(*printTo);
    const PrintTexts texts = PrintHead();
    QPainter painter;
    if (!painter.begin(&printer)) {
        // Prepare() has already succeeded here, so the printed file is told of the failure before
        // the message is shown.
        printed.Finish(false);
        promptMessage("Tessaron", "The printer could not be started.", PromptIcon::Error);
        return false;
    }
    const int count = document.pageCount();
    // Caps the rendering at 300 dpi to bound the image size. PDF sizes are in points, 72 to the
    // inch: on a 1200 dpi printer a 612x792 page is rendered as 2550x3300 pixels instead of
    // 10200x13200.
    const qreal dpi = std::min(printer.resolution(), 300);
    for (int i = 0; i < count; ++i) {
        // begin() has already opened the first sheet, so a new page is needed only between pages.
        if (i > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(i);
        const QImage image = document.render(i, (points * dpi / 72.0).toSize());
        DrawPrintedPage(printer, painter, image, i + 1, count, texts);
    }
    // end() runs before Finish(), so the output is closed by then and its success decides the
    // result.
    return printed.Finish(painter.end());
}

#include "console/reports/ui/ReportRenderers.h"

#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ModuleServices.h"
#include "console/reports/ReportOutput.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

class PngReportImage : public ReportImage {
public:
    PngReportImage(int width, int height, COLORREF background)
        : m_image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
    {
        m_image.fill(QPainterCanvas::ToQColor(background));
        m_canvas = std::make_unique<QPainterCanvas>(m_image);
    }
    ChartCanvas& Canvas() override { return *m_canvas; }
    bool SavePng(const std::filesystem::path& path) override
    {
        m_canvas->Flush();
        return m_image.save(QString::fromStdString(path.string()), "PNG");
    }

private:
    QImage m_image;
    std::unique_ptr<QPainterCanvas> m_canvas;
};

} // namespace

namespace {

constexpr char kKeepWithNext[] = "tessaron-keep-with-next";
constexpr char kFoot[] = "tessaron-report-foot";
constexpr char kNote[] = "tessaron-note-text";

bool HasAnchor(const QTextBlock& block, const QString& name)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid() && it.fragment().charFormat().anchorNames().contains(name))
            return true;
    return false;
}

// Text or a picture: what a reader sees of a block.
bool HasContent(const QTextBlock& block)
{
    const QString text = block.text();
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return !c.isSpace() || c == QChar::ObjectReplacementCharacter; });
}

bool InTable(QTextDocument& doc, const QTextBlock& b)
{
    return qobject_cast<QTextTable*>(doc.frameAt(b.position())) != nullptr;
}

// The report's name, which ends its head: the first heading of the document.
QTextBlock ReportNameBlock(QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (HasAnchor(b, QLatin1String(kKeepWithNext)))
            return b;
    return {};
}

// The first block of the headings that stand right above `block` (an item's title and its
// warnings, blank blocks between them), or `block` itself when none does: what must share a
// page with it. The report's head is not one of them: it has a page of its own to share.
QTextBlock HeadingsAbove(QTextDocument& doc, const QTextBlock& block)
{
    const QString keep = QLatin1String(kKeepWithNext);
    const QTextBlock name = ReportNameBlock(doc);
    QTextBlock first = block;
    for (QTextBlock b = block.previous(); b.isValid() && b != name; b = b.previous()) {
        if (!HasContent(b))
            continue;
        if (!HasAnchor(b, keep) || HasAnchor(b, QLatin1String(kNote)) || InTable(doc, b))
            break;
        first = b;
    }
    return first;
}

// Page breaks before an item's title (with its warnings) that would end a page without what
// it announces, and before the last item when the report's foot would stand alone on a page
// of its own. True when a break was added.
bool KeepTogether(QTextDocument& doc, qreal usableHeight)
{
    bool added = false;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const qreal pageHeight = doc.pageSize().height();
    const QString keep = QLatin1String(kKeepWithNext);
    const QString foot = QLatin1String(kFoot);
    auto rect = [layout](const QTextBlock& b) { return layout->blockBoundingRect(b); };
    auto pageOf = [&](const QTextBlock& b) { return int(rect(b).top() / pageHeight); };
    // The page of what a reader sees of a block: its first line that holds text or a picture
    // (a picture's paragraph starts with blank lines, which may stay on the page before it).
    auto contentPageOf = [&](const QTextBlock& b) {
        const QTextLayout* lines = b.layout();
        const QString text = b.text();
        for (int l = 0; lines && l < lines->lineCount(); ++l) {
            const QTextLine line = lines->lineAt(l);
            for (int c = line.textStart(); c < line.textStart() + line.textLength() && c < text.size(); ++c)
                if (!text[c].isSpace() || text[c] == QChar::ObjectReplacementCharacter)
                    return int((rect(b).top() + line.y()) / pageHeight);
        }
        return pageOf(b);
    };
    auto inTable = [&doc](const QTextBlock& b) { return InTable(doc, b); };
    auto breakBefore = [](const QTextBlock& b) {
        QTextBlockFormat format = b.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            return false;
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(b).setBlockFormat(format);
        return true;
    };
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<QTextBlock> blocks;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            blocks.push_back(b);
        bool changed = false;
        int lastTitle = -1, lastContent = -1, footFirst = -1, footLast = -1;
        // A block that opens its page gets no break before it: that would only leave a page
        // with nothing on it but its number.
        std::vector<bool> opensPage(blocks.size(), false);
        int contentPage = -1;
        for (int i = 0; i < int(blocks.size()); ++i) {
            const QTextBlock& b = blocks[size_t(i)];
            if (HasAnchor(b, foot)) {
                footFirst = footFirst < 0 ? i : footFirst;
                footLast = i;
                continue;
            }
            if (footFirst >= 0 || !HasContent(b))
                continue;
            lastContent = i;
            opensPage[size_t(i)] = pageOf(b) != contentPage;
            contentPage = pageOf(b);
            // A note's title shares its block with the note's text, which is no heading.
            if (!HasAnchor(b, keep) || HasAnchor(b, QLatin1String(kNote)) || inTable(b))
                continue;
            // The title goes with its warnings: a break comes before the first of them.
            const QTextBlock first = HeadingsAbove(doc, b);
            int at = i;
            while (at > 0 && blocks[size_t(at)] != first)
                --at;
            lastTitle = at;
            int next = i + 1;
            while (next < int(blocks.size()) && !HasContent(blocks[size_t(next)]))
                ++next;
            if (next < int(blocks.size()) && pageOf(b) != contentPageOf(blocks[size_t(next)]) && !opensPage[size_t(at)] &&
                breakBefore(blocks[size_t(at)]))
                changed = true;
        }
        if (footFirst >= 0 && lastContent >= 0 && pageOf(blocks[size_t(lastContent)]) != pageOf(blocks[size_t(footLast)])) {
            qreal footHeight = 0;
            for (int i = lastContent + 1; i <= footLast; ++i)
                footHeight += rect(blocks[size_t(i)]).height();
            const QTextBlock& title = blocks[size_t(std::max(lastTitle, 0))];
            const bool itemFits = lastTitle >= 0 && pageOf(title) == pageOf(blocks[size_t(lastContent)]) &&
                                  rect(blocks[size_t(lastContent)]).bottom() - rect(title).top() + footHeight <= usableHeight;
            const int moved = itemFits ? std::max(lastTitle, 0) : lastContent;
            if (!opensPage[size_t(moved)] && (itemFits || !inTable(blocks[size_t(lastContent)])) &&
                breakBefore(blocks[size_t(moved)]))
                changed = true;
        }
        if (!changed)
            break;
        added = true;
    }
    return added;
}

// The tables of a frame and of the frames within it, in the order of the document.
void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables.push_back(table);
        CollectTables(child, tables);
    }
}

// Rows of tables kept whole on a page. The page layout moves a row to the next page only when
// the first line of every cell falls past the page's foot; a row whose first lines start above
// it (a value wrapped over several lines) is parted: its top and first lines stay on one page
// and the rest goes to the next. Such a row gets, above the text of its cells, the room left
// down to the page's foot: its first lines then fall past it and the layout moves the row whole,
// growing the row above to the foot; on its new page the row keeps that room above its text.
// The margins of a cell's paragraphs cannot do it (the layout keeps none at a cell's ends), nor
// the padding below the row above (it raises the foot inside that row, which is parted instead).
// `grown` holds the top padding each moved cell had before (by its first position), so that a
// later run starts from the rows as the report wrote them. A row taller than a page is left to
// be parted. True when a row moved (one at a time: the rows below it are then laid out anew).
bool KeepRowsWhole(QTextDocument& doc, qreal bottomMargin, qreal usableHeight, std::map<int, qreal>& grown)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const qreal pageHeight = doc.pageSize().height();
    auto pageAt = [pageHeight](qreal y) { return int(std::floor(y / pageHeight)); };
    std::vector<QTextTable*> tables;
    CollectTables(doc.rootFrame(), tables);
    for (QTextTable* table : tables) {
        // Rows of the header, which the layout repeats, and the first row after it move with
        // the whole table.
        const int firstMovable = std::max(1, table->format().headerRowCount() + 1);
        for (int r = firstMovable; r < table->rows(); ++r) {
            qreal top = std::numeric_limits<qreal>::max(), bottom = std::numeric_limits<qreal>::lowest();
            int firstPage = std::numeric_limits<int>::max(), lastPage = -1;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.rowSpan() > 1)
                    continue;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock b = it.currentBlock();
                    if (!b.isValid())
                        continue;
                    const QRectF rect = layout->blockBoundingRect(b);
                    top = std::min(top, rect.top());
                    firstPage = std::min(firstPage, pageAt(rect.top()));
                    lastPage = std::max(lastPage, pageAt(rect.top()));
                    const QTextLayout* lines = b.layout();
                    for (int l = 0; lines && l < lines->lineCount(); ++l) {
                        const QTextLine line = lines->lineAt(l);
                        const qreal lineTop = rect.top() + line.y();
                        const qreal lineBottom = lineTop + line.height();
                        bottom = std::max(bottom, lineBottom);
                        firstPage = std::min(firstPage, pageAt(lineTop));
                        lastPage = std::max(lastPage, pageAt(lineBottom - 0.01));
                    }
                }
            }
            if (lastPage <= firstPage || bottom - top > usableHeight)
                continue;
            // A row moved once and still parted is left as it is: growing it again would only
            // push its text further down.
            const QTextTableCell first = table->cellAt(r, 0);
            if (first.isValid() && grown.count(first.firstPosition()) > 0)
                continue;
            // The row's first line then starts past the foot of its page, which moves it.
            const qreal grow = (firstPage + 1) * pageHeight - bottomMargin - top + 1;
            if (grow <= 0)
                continue;
            // The row's cells start lower by as much: their first lines then fall past the foot,
            // which moves the row whole to the next page, where it keeps that room above its text.
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue;
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                grown.emplace(cell.firstPosition(), format.topPadding());
                format.setTopPadding(format.topPadding() + grow);
                cell.setFormat(format);
            }
            return true;   // the rows below moved: they are looked at again as laid out anew
        }
    }
    return false;
}

// Puts back the top padding of the cells KeepRowsWhole moved.
void UngrowRows(QTextDocument& doc, std::map<int, qreal>& grown)
{
    std::vector<QTextTable*> tables;
    CollectTables(doc.rootFrame(), tables);
    for (QTextTable* table : tables)
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                const auto it = cell.isValid() ? grown.find(cell.firstPosition()) : grown.end();
                if (it == grown.end())
                    continue;
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                format.setTopPadding(it->second);
                cell.setFormat(format);
            }
    grown.clear();
}

// The height of the report's head (the logo and the report's name, up to the name's block) and
// of its foot (from the block after the last content before the foot to the end), as laid out.
struct HeadAndFoot {
    qreal head = 0;
    qreal foot = 0;
};

HeadAndFoot MeasureHeadAndFoot(QTextDocument& doc)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    HeadAndFoot h;
    const QString keep = QLatin1String(kKeepWithNext);
    const QString foot = QLatin1String(kFoot);
    const qreal top = layout->blockBoundingRect(doc.begin()).top();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (HasAnchor(b, keep)) {
            h.head = layout->blockBoundingRect(b).bottom() - top;
            break;
        }
    QTextBlock afterContent;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (HasAnchor(b, foot))
            break;
        if (HasContent(b))
            afterContent = b.next();
    }
    if (afterContent.isValid())
        h.foot = layout->blockBoundingRect(doc.lastBlock()).bottom() - layout->blockBoundingRect(afterContent).top();
    return h;
}

// The height of a block's lines and its margins, without the line that holds `skipAt` (a position
// in the block; none when negative). Unlike the block's bounding rectangle it does not depend on
// where the page breaks fall.
qreal LinesHeight(const QTextBlock& block, int skipAt = -1)
{
    const QTextBlockFormat format = block.blockFormat();
    qreal height = format.topMargin() + format.bottomMargin();
    if (const QTextLayout* lines = block.layout())
        for (int l = 0; l < lines->lineCount(); ++l) {
            const QTextLine line = lines->lineAt(l);
            if (skipAt >= line.textStart() && skipAt < line.textStart() + std::max(line.textLength(), 1))
                continue;
            height += line.height();
        }
    return height;
}

// Pictures larger than `area` are scaled down, keeping their proportions, so that each fits
// on one page with the title and the warnings above it and the lines of its own paragraph
// (at least `minRoom` is left for them): a chart taller than a page (a pie of hundreds of
// values) would otherwise be cut across pages or parted from its title.
void FitPictures(QTextDocument& doc, const QSizeF& area, qreal minRoom)
{
    doc.documentLayout()->documentSize();   // every block laid out
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Picture> large;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl url(format.name());
            const QSize natural = QImageReader(url.isLocalFile() ? url.toLocalFile() : format.name()).size();
            QSizeF size(format.width(), format.height());
            if (natural.isValid() && natural.width() > 0 && natural.height() > 0) {
                // A side the page does not give follows the picture's proportions.
                if (size.width() <= 0 && size.height() <= 0)
                    size = natural;
                else if (size.width() <= 0)
                    size.setWidth(size.height() * natural.width() / natural.height());
                else if (size.height() <= 0)
                    size.setHeight(size.width() * natural.height() / natural.width());
            }
            if (size.width() <= 0 || size.height() <= 0)
                continue;
            // The room the lines around it take, measured line by line: a block's bounding
            // rectangle also spans the blank that a page break left inside it, which says nothing
            // of what must share the picture's page.
            const QTextBlock first = HeadingsAbove(doc, b);
            qreal room = LinesHeight(b, fragment.position() - b.position());
            for (QTextBlock h = first; h.isValid() && h != b; h = h.next())
                room += LinesHeight(h);
            const qreal height = area.height() - std::max(room, minRoom);
            const qreal scale = std::min({qreal(1), area.width() / size.width(), height / size.height()});
            if (scale >= 1)
                continue;
            format.setWidth(size.width() * scale);
            format.setHeight(size.height() * scale);
            large.push_back({fragment.position(), fragment.length(), format});
        }
    }
    for (const Picture& p : large) {
        QTextCursor cursor(&doc);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
}

// Lays the document out on the writer's pages (2 cm margins), keeps together what belongs
// together, and prints each page with its number at the bottom right.
void PrintPaginated(QTextDocument& doc, QPdfWriter& writer)
{
    doc.documentLayout()->setPaintDevice(&writer);
    const qreal margin = 2 / 2.54 * writer.logicalDpiY();
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    frame.setLeftMargin(margin);
    frame.setRightMargin(margin);
    frame.setTopMargin(margin);
    frame.setBottomMargin(margin);
    doc.rootFrame()->setFrameFormat(frame);
    const QSizeF page(writer.width(), writer.height());
    doc.setPageSize(page);
    // A picture leaves room on its page for the title and warnings above it, and for the report's head and
    // foot: the first item then always starts on the page of the head and the last one ends on
    // the page of the foot, and no page holds only the logo and the name or only the foot.
    const qreal titleRoom = 4 * QFontMetricsF(doc.defaultFont(), &writer).lineSpacing();
    const HeadAndFoot around = MeasureHeadAndFoot(doc);
    FitPictures(doc,
                QSizeF(page.width() - 2 * margin - 2 * doc.documentMargin(),
                       page.height() - 2 * margin - 2 * doc.documentMargin() - around.head - around.foot),
                titleRoom);
    // Titles kept with what they announce and rows kept whole, until neither moves anything:
    // a break before a title moves the rows below it, so rows are kept whole again from the
    // rows as written each time.
    std::map<int, qreal> grown;
    for (int round = 0; round < 6; ++round) {
        const bool broke = KeepTogether(doc, page.height() - 2 * margin);
        if (round > 0 && !broke)
            break;
        UngrowRows(doc, grown);
        for (int pass = 0; pass < 1000 && KeepRowsWhole(doc, margin, page.height() - 2 * margin, grown); ++pass) {
        }
    }
    QPainter painter(&writer);
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.setClipping(false);
        painter.setFont(doc.defaultFont());
        const QString number = QString::number(i + 1);
        painter.drawText(QPointF(page.width() - margin - painter.fontMetrics().horizontalAdvance(number),
                                 view.bottom() - margin + painter.fontMetrics().ascent() + 5 * writer.logicalDpiY() / 72.0),
                         number);
        painter.restore();
    }
}

bool Convert(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
             std::string& error)
{
    QFile in(QString::fromStdString(html.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        error = "Cannot read " + html.string();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    // The PDF keeps text and images only.
    static const QRegularExpression script(QStringLiteral("<script\\b.*?</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression map(QStringLiteral("<map\\b.*?</map\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
    text.remove(script);
    text.remove(map);
    // The page indent of the screen style would squeeze every table cell of the printed copy.
    text.replace(QStringLiteral("text-indent: 10px;"), QString());
    // Pictures are named relative to the document's folder. Printing works on a copy of the
    // document that has no base address, so each name becomes the full address of its file.
    const QUrl base = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(html.string())).absolutePath() + "/");
    static const QRegularExpression source(QStringLiteral("(<img\\b[^>]*?\\bsrc\\s*=\\s*)(['\"])([^'\"]*)\\2"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString resolved;
    qsizetype done = 0;
    for (auto it = source.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QUrl name(m.captured(3));
        const QString full = name.isRelative() ? base.resolved(name).toString(QUrl::FullyEncoded) : m.captured(3);
        resolved += text.mid(done, m.capturedStart(0) - done);
        resolved += m.captured(1) + m.captured(2) + full.toHtmlEscaped() + m.captured(2);
        done = m.capturedEnd(0);
    }
    resolved += text.mid(done);
    text = resolved;
    // Item titles and warnings (class "header") keep with what follows them, and the report's foot
    // (class "footer") with the end of the report: each is marked with a named anchor, which the
    // text layout keeps on the first character after it.
    static const QRegularExpression header(QStringLiteral("(<span\\s+class\\s*=\\s*\"?header\"?\\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression footer(QStringLiteral("(<span\\s+class\\s*=\\s*\"?footer\"?\\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression note(QStringLiteral("(<span\\s+class\\s*=\\s*\"?notecontent\"?\\s*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    text.replace(header, QStringLiteral("\\1<a name=\"%1\"></a>").arg(QLatin1String(kKeepWithNext)));
    // A note's text is marked too: the layout puts it in the block of the note's title.
    text.replace(note, QStringLiteral("\\1<a name=\"%1\"></a>").arg(QLatin1String(kNote)));
    text.replace(footer, QStringLiteral("\\1<a name=\"%1\"></a>").arg(QLatin1String(kFoot)));
    // A table's row of column names is its header, which the layout repeats on every page the
    // table runs onto.
    static const QRegularExpression headerRow(QStringLiteral("(<table\\b[^>]*>)(\\s*<tr>\\s*<th\\b.*?</tr>)"),
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption);
    text.replace(headerRow, QStringLiteral("\\1<thead>\\2</thead>"));
    QTextDocument doc;
    doc.setBaseUrl(base);
    doc.setHtml(text);
    const QString pdfPath = QString::fromStdString(pdf.string());
    {
        QPdfWriter writer(pdfPath);
        writer.setTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
        writer.setCreator(QStringLiteral("Tessaron"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(96);
        PrintPaginated(doc, writer);
    }
    if (QFileInfo(pdfPath).size() <= 0) {
        error = "Cannot write " + pdf.string();
        return false;
    }
    return true;
}

} // namespace

bool ConvertHtmlToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
                      std::string& error)
{
    // The text layout starts timers, which need a thread that Qt knows: the conversion runs on a
    // QThread of its own while the calling thread waits.
    bool ok = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { ok = Convert(html, pdf, title, error); }));
    thread->start();
    thread->wait();
    return ok;
}

void InstallReportRenderers()
{
    InstallReportImageFactory([](int width, int height, COLORREF background) -> std::unique_ptr<ReportImage> {
        return std::make_unique<PngReportImage>(width, height, background);
    });
    ModuleServices& m = Modules();
    m.pdfHostExists = [] { return HasReportPdfConverter(); };
    m.createPdfHost = [] { InstallReportPdfConverter(ConvertHtmlToPdf); };
    m.destroyPdfHost = [] { InstallReportPdfConverter(nullptr); };
}

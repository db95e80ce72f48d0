#pragma once
// What the pages of a report's PDF copy show, read back from the PDF itself: the words and the
// pictures of each page with their boxes (pdftohtml -xml), and each page drawn (pdftoppm) to
// look at the table borders. Boxes are in the pixels of a page drawn at 108 dpi.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pdf_check {

constexpr int kDpi = 108;   // pdftohtml's boxes: 1.5 pixels a point

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    int Bottom() const { return top + height; }
};
struct Word {
    Box box;
    QString text;
};
struct Picture {
    Box box;
};
struct Page {
    int width = 0, height = 0;
    std::vector<Word> words;
    std::vector<Picture> pictures;
    QImage drawn;   // the page at kDpi
};

inline bool ToolsPresent()
{
    for (const char* tool : {"pdftohtml", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline Box BoxOf(const QRegularExpressionMatch& m)
{
    return {m.captured(QStringLiteral("left")).toInt(), m.captured(QStringLiteral("top")).toInt(),
            m.captured(QStringLiteral("width")).toInt(), m.captured(QStringLiteral("height")).toInt()};
}

inline std::vector<Page> ReadPages(const std::filesystem::path& pdf)
{
    QTemporaryDir dir;
    const QString file = QString::fromStdString(pdf.string());
    const QString xml = Run(QStringLiteral("pdftohtml"),
                            {QStringLiteral("-xml"), QStringLiteral("-q"), QStringLiteral("-stdout"), file,
                             dir.filePath(QStringLiteral("x"))});
    std::vector<Page> pages;
    static const QRegularExpression element(
        QStringLiteral("<(?<tag>page|image|text)\\b[^>]*?top=\"(?<top>-?\\d+)\" left=\"(?<left>-?\\d+)\" "
                       "(?:height=\"(?<h1>\\d+)\" width=\"(?<w1>\\d+)\"|width=\"(?<width>\\d+)\" "
                       "height=\"(?<height>\\d+)\")[^>]*>(?<rest>[^\\n]*)"));
    for (auto it = element.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString tag = m.captured(QStringLiteral("tag"));
        if (tag == QLatin1String("page")) {
            Page page;
            page.width = m.captured(QStringLiteral("w1")).toInt();
            page.height = m.captured(QStringLiteral("h1")).toInt();
            pages.push_back(page);
        } else if (!pages.empty() && tag == QLatin1String("image")) {
            pages.back().pictures.push_back({BoxOf(m)});
        } else if (!pages.empty()) {
            QString text = m.captured(QStringLiteral("rest"));
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            text.replace(QChar(0xA0), QLatin1Char(' '));
            pages.back().words.push_back({BoxOf(m), text.trimmed()});
        }
    }
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"), file, dir.filePath(QStringLiteral("p"))});
    const int digits = QString::number(int(pages.size())).size();
    for (size_t p = 0; p < pages.size(); ++p) {
        QString number = QString::number(p + 1);
        for (int d = number.size(); d < digits; ++d)
            number.prepend(QLatin1Char('0'));
        pages[p].drawn = QImage(dir.filePath(QStringLiteral("p-%1.png").arg(number))).convertToFormat(QImage::Format_RGB32);
    }
    return pages;
}

inline bool Dark(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    return qGray(image.pixel(x, y)) < 160;
}

// The words of a page whose text is `text`, top to bottom.
inline std::vector<Word> WordsOf(const Page& page, const QString& text)
{
    std::vector<Word> found;
    for (const Word& w : page.words)
        if (w.text == text)
            found.push_back(w);
    return found;
}

// Whether the table row around `cell` (a word in its first column, the table drawn with
// borders) is closed on this page: the table's left border, followed down from the word, ends
// on the page where a line across closes the row. A row parted by the page runs its left
// border on down to the page's edge with nothing closing it. Says what it found in `why`.
inline bool RowClosedOnItsPage(const Page& page, const Word& cell, std::string& why)
{
    const QImage& image = page.drawn;
    if (image.isNull()) {
        why = "the page was not drawn";
        return false;
    }
    const int y = cell.box.top + cell.box.height / 2;
    int border = -1;
    for (int x = cell.box.left - 1; x >= std::max(0, cell.box.left - 40); --x)
        if (Dark(image, x, y)) {
            border = x;
            break;
        }
    if (border < 0) {
        why = "no left border beside the row";
        return false;
    }
    int end = y;
    while (end + 1 < image.height() && Dark(image, border, end + 1))
        ++end;
    // The line that closes the row leaves the border to the right, below the word.
    bool closed = false;
    for (int dy = -1; dy <= 1 && !closed; ++dy)
        closed = end + dy > cell.box.Bottom() - 2 && Dark(image, border + 6, end + dy) && Dark(image, border + 12, end + dy);
    if (!closed || end >= image.height() - 2) {
        why = "the row's border runs from y " + std::to_string(cell.box.top) + " to " + std::to_string(end) +
              " on a page of " + std::to_string(image.height()) + " with no line closing it";
        return false;
    }
    return true;
}

// The rows of a table column of long values that wrap over several lines (each value starting
// with `start`) which this page does not hold whole: the lines of the column on the page, top to
// bottom, are cut into values at each `start`; a value not in `whole` was parted by the page
// (or the page starts inside one). Empty when every row on the page is whole.
inline std::vector<std::string> PartedRows(const Page& page, const QString& start, const std::vector<std::string>& whole,
                                           const std::vector<QString>& otherWords = {})
{
    int column = -1;   // where the lines of the column start
    for (const Word& w : page.words)
        if (w.text.startsWith(start))
            column = w.box.left;
    std::vector<const Word*> pieces;
    for (const Word& w : page.words) {
        bool other = false;
        for (const QString& o : otherWords)
            other = other || w.text.startsWith(o);
        if (column >= 0 && std::abs(w.box.left - column) <= 2 && !other)
            pieces.push_back(&w);
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Word* a, const Word* b) { return a->box.top < b->box.top; });
    QString lines;
    for (const Word* w : pieces)
        lines += w->text;
    std::vector<std::string> parted;
    if (lines.isEmpty())
        return parted;
    if (!lines.startsWith(start))
        parted.push_back("the page starts inside a row: " + lines.left(60).toStdString());
    for (const QString& part : lines.split(start, Qt::SkipEmptyParts)) {
        const std::string value = (start + part).toStdString();
        if (std::find(whole.begin(), whole.end(), value) == whole.end())
            parted.push_back(value);
    }
    return parted;
}

} // namespace pdf_check

/*
 * Builds a report as a folder of linked HTML pages, with an optional PDF copy, under a staging
 * name, and renames it into place at the end. Start claims the process-wide flag, prepares the
 * staging folder and launches the thread. Run fills the templates once, then hands the items one
 * by one to the writer for their type, and the writers meet in ReportPageFrame, which numbers,
 * links and saves the pages. Finish joins the thread, then swaps the folder in or deletes it; it
 * needs a Start that succeeded, because it uses the context made there. RunJob drives the same
 * sequence from a job's status record.
 */
#include "console/reports/ReportGeneration.h"

#include "common/platform/RegularFile.h"

#include "common/platform/FileOps.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/StoredPath.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportHtml.h"
#include "common/config/GodValues.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report_resources {
std::string_view HeadTemplate();
std::string_view FootTemplate();
std::string_view LogoGif();
} // namespace report_resources

namespace {

// Claimed by the compare-exchange in Start and given back by Start's own error paths, Finish or
// the destructor. m_owner records which generator holds it, so that one refused as busy does not
// release another's claim.
std::atomic<bool> g_generating{false};

// Gives null for a node that is not a keyed container as well, so callers test the one pointer
// before they go a level deeper.
const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.is_smp() ? node.find_child(key) : nullptr;
}

std::string Hex6(int32_t colour)
{
    char buf[16];
    // The mask keeps the low 24 bits, so a negative colour cannot print more than six digits: -1
    // gives FFFFFF, 255 gives 0000FF.
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(colour) & 0xFFFFFFu);
    return buf;
}

// Fills the five marks of one text style. With x = "Title" the first is %TitleFontName%; the name
// is free text and is escaped for the style sheet, the other values come from fixed words or
// numbers.
void FillFont(std::string& head, const std::string& x, const FontSetting& f)
{
    ReplaceAll(head, "%" + x + "FontName%", EscapeCssString(f.name));
    ReplaceAll(head, "%" + x + "FontWeight%", f.bold ? "700" : "400");
    ReplaceAll(head, "%" + x + "FontStyle%", f.italic ? "italic" : "normal");
    ReplaceAll(head, "%" + x + "FontSize%", std::to_string(f.size));
    ReplaceAll(head, "%" + x + "FontColor%", Hex6(f.color));
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may reach the disk only here and a full disk
    // would otherwise go unnoticed. A file that could not be opened fails the same test.
    out.close();
    return !out.fail();
}

// Number 0 is the index page, so the "previous" link of page 1, PageName(0), leads to the index
// without a special case.
std::string PageName(uint32_t n)
{
    return "index_" + std::to_string(n) + ".html";
}

// "Cannot load summary", the summary's name and why, for the user or the job's text.
std::string SummaryFailure(const GodNode& item, const std::string& reason)
{
    std::string text = "Cannot load summary";
    if (const std::string name = StrOf(item, "sum"); !name.empty())
        text += " \"" + name + "\"";
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

// Removes a folder of the generator's own under Reports: a link is removed, never followed.
bool RemoveOwnFolder(const std::filesystem::path& folder, std::error_code& ec)
{
    ec.clear();
    // Looks at the entry itself, not at what a link points to; otherwise a link would be taken for
    // the folder behind it.
    const auto st = std::filesystem::symlink_status(folder, ec);
    if (ec || !std::filesystem::exists(st)) {
        // The lookup may report a missing path as an error. For a removal that is success, so the
        // code is wiped before returning.
        ec.clear();
        return true;
    }
    if (std::filesystem::is_symlink(st))
        return std::filesystem::remove(folder, ec);
    std::filesystem::remove_all(folder, ec);
    return !ec;
}

} // namespace

void ReportGenContext::Fail(const std::string& text)
{
    if (job) {
        // The first failure is kept apart because the job's text is overwritten later, by the next
        // failure or by "Generating Report...". Run and Finish bring it back from here.
        if (jobError.empty())
            jobError = text;
        job->SetText(text);
    } else {
        messages.push_back(text);
    }
}

uint32_t ReportPageFrame(ReportGenContext& ctx, const GodNode& item, const std::string& body,
                         const PageFrameOptions& options)
{
    // The number is taken before anything is written, so pages start at 1 and 0 stays free to mean
    // failure.
    const uint32_t n = ++ctx.page;
    if (ctx.indexOpen)
        ctx.indexFile << "<li><a href=\"" << PageName(n) << "\" target=\"_top\">Page " << n << "</a></li>\r\n";
    std::string page;
    // The flag is not cleared here: once a logo item has set it, the logo heads all the pages that
    // follow.
    if (ctx.logoPending)
        page += ctx.logoHtml;
    page += ctx.head;
    std::string title;
    if (const GodNode* name = Child(item, "name"); name && name->is_str())
        title = "<center><span class=\"header\">" + EscapeHtml(name->str_value()) + "</span></center>\r\n";
    page += title;
    if (!options.warning.empty())
        page += options.warning;
    // manyPages comes from the number of items other than logos, fixed before the first page is
    // made, and not from the pages written so far.
    if (ctx.manyPages) {
        page += std::string(options.blankPageLine ? "<center> <span" : "<center><span") + " class=\"header\">Page # "
                + std::to_string(n) + "</span></center>\r\n";
        page += "<li><a href=\"index_0.html\" target=\"_top\">Home</a></li>\r\n";
        page += "<li><a href=\"" + PageName(n - 1) + "\" target=\"_top\">Previous page</a></li>\r\n";
    }
    // The link is written before the next page exists, so it rests on what is known ahead: more
    // items to come, or a writer that announces more pages of its own on the last item.
    if (!ctx.lastItem || options.forceNext || options.moreOwnPages)
        page += "<li><a href=\"" + PageName(n + 1) + "\" target=\"_top\">Next page</a></li>\r\n";
    page += body;
    // Navigation, head and foot are left out: Run puts one head and one foot around the whole
    // collected text.
    if (ctx.pdfText) {
        // The copy shows each item under its title, as its page does.
        *ctx.pdfText += title;
        *ctx.pdfText += options.warning;
        *ctx.pdfText += body;
    }
    page += ctx.foot;
    if (!WriteWhole(ctx.folder / PageName(n), page)) {
        ctx.Fail("Error writing file : " + (ctx.folder / PageName(n)).string());
        return 0;
    }
    return n;
}

// A false result ends the whole generation in Run, which is why Run checks the type before it
// calls here.
bool WriteNotesPage(ReportGenContext& ctx, const GodNode& item, uint32_t)
{
    if (StrOf(item, "type") != "Notes")
        return false;
    const std::string body =
        "<br><br><br><span class=\"notecontent\">" + EscapeHtml(StrOf(item, "notes")) + "</span>\r\n";
    return ReportPageFrame(ctx, item, body) != 0;
}

// The refusals gather in `why`, and an empty `why` means success. Later checks run only while it
// is still empty, so the first cause is the one reported.
bool ReadReportPicture(const std::filesystem::path& source, std::string& data, std::string* reason)
{
    constexpr off_t kMaxPicture = off_t(64) << 20;
    data.clear();
    std::string why;
    // Only a regular file, opened without waiting: a FIFO without a writer must not hang the generation.
    std::string refusal;
    const int fd = OpenRegularFileRead(source, &refusal);
    if (fd < 0) {
        why = refusal.empty() ? std::strerror(errno) : refusal;
    } else {
        // Size and type are taken from the open descriptor, so they describe the very file that is
        // read even if the path is replaced meanwhile. Exactly 64 MB passes; under 8 bytes, the
        // length of the longest signature tested, is refused.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            why = std::strerror(errno);
        else if (st.st_size > kMaxPicture)
            why = "larger than 64 MB";
        else if (st.st_size < 8)
            why = "not a PNG, GIF, JPEG or BMP picture";
        if (why.empty()) {
            data.resize(size_t(st.st_size));
            size_t have = 0;
            // One read may return fewer bytes than asked, so the loop goes on from `have`. An
            // interrupted call is retried, and 0 means that the file ended early.
            while (have < data.size()) {
                const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    why = std::strerror(errno);
                if (got <= 0)
                    break;
                have += size_t(got);
            }
            // The file shrank after its size was taken; a cut picture is refused rather than
            // passed on.
            if (why.empty() && have != data.size())
                why = "shorter than its size";
        }
        ::close(fd);
    }
    const auto sig = [&](std::string_view s) { return data.compare(0, s.size(), s) == 0; };
    if (why.empty() && !(sig("\x89PNG\r\n\x1a\n") || sig("GIF87a") || sig("GIF89a") || sig("\xFF\xD8\xFF") || sig("BM")))
        why = "not a PNG, GIF, JPEG or BMP picture";
    // A refused file may already have been read in part or whole; clearing keeps the promise that
    // false comes with no bytes.
    if (!why.empty())
        data.clear();
    // Set on success too, where it becomes empty, so a reason left from an earlier call does not
    // survive.
    if (reason)
        *reason = why;
    return why.empty();
}

bool SaveChartPicture(ReportGenContext& ctx, ReportImage& image, const std::string& file)
{
    const std::filesystem::path path = ctx.folder / file;
    if (image.SavePng(path))
        return true;
    ctx.Fail("Error writing file : " + path.string());
    return false;
}

bool ReadChartImage(ReportGenContext& ctx, const std::string& path, std::string& bytes, std::string& pageNote)
{
    std::string reason;
    if (ReadReportPicture(path, bytes, &reason))
        return true;
    const std::string text = "The image " + path + " of a chart cannot be read (" + reason + ")";
    const std::string line = "<br>[" + EscapeHtml(text) + ": this report is incomplete]<br>\n";
    // The note doubles as the record of what was already said: the same path and reason give the
    // same line, so an image shared by many intervals is reported once per note.
    if (pageNote.find(line) == std::string::npos) {
        ctx.Fail(text + ": the report is incomplete.");
        pageNote += line;
    }
    return false;
}

bool CopyReportPicture(const std::filesystem::path& source, const std::filesystem::path& target, std::string* reason)
{
    std::string data;
    // The source is read and checked whole before the target is touched, so a refused picture
    // leaves no file in the report's folder.
    if (!ReadReportPicture(source, data, reason))
        return false;
    std::error_code ec;
    if (AtomicReplaceFile(target, data, ec))
        return true;
    if (reason)
        *reason = "cannot be copied to " + target.string() + ": " + ec.message();
    return false;
}

bool WritePicturePage(ReportGenContext& ctx, const GodNode& item, uint32_t itemNumber)
{
    const std::string type = StrOf(item, "type");
    if (type != "Picture" && type != "Logo")
        return false;
    char copy[32];
    // Named after the item number, so that two items showing the same source file do not collide:
    // item 3 gives img003, and item 1200 simply widens to img1200.
    std::snprintf(copy, sizeof copy, "img%03u", itemNumber);
    std::string name = copy;
    const std::string source = MakeAbsolutePath(StrOf(item, "source"), ctx.installPath);
    // The extension from the file name only, never from a folder name.
    const std::string fileName = std::filesystem::path(source).filename().string();
    if (const size_t dot = fileName.rfind('.'); dot != std::string::npos) {
        std::string ext = fileName.substr(dot);
        // The extension goes into a file name and an HTML attribute, so it is kept only when short
        // and alphanumeric after the dot: "photo.JPG" as item 3 becomes img003.JPG, while "a.p%g"
        // becomes plain img003.
        bool plain = ext.size() <= 16;
        for (char c : ext.substr(1))
            plain = plain && std::isalnum(static_cast<unsigned char>(c));
        if (plain)
            name += ext;
    }
    std::string align = StrOf(item, "align");
    // Limited to the three known words, since the value is put into the attribute without
    // escaping.
    if (align != "left" && align != "center" && align != "right")
        align = "left";
    std::string paragraph;
    std::string reason;
    // A picture that cannot be copied does not fail the item: the page or logo carries a note in
    // its place, the failure is recorded, and the generation goes on.
    if (CopyReportPicture(source, ctx.folder / name, &reason)) {
        paragraph = "<p align=\"" + align + "\"><img src=\"" + EscapeHtmlAttribute(name) + "\" border=0><p>\n";
    } else {
        // Said at the generation, and in the report where the picture goes: it is incomplete.
        const std::string text = "The picture " + source + " cannot be read (" + reason + ")";
        ctx.Fail(text + ": the report is incomplete.");
        paragraph = "<p align=\"" + align + "\">[" + EscapeHtml(text) + ": this report is incomplete]<p>\n";
    }
    if (type == "Logo") {
        // A logo makes no page of its own. It is held for ReportPageFrame and the PDF text, and a
        // later logo item replaces it.
        ctx.logoHtml = paragraph;
        ctx.logoPending = true;
        return true;
    }
    return ReportPageFrame(ctx, item, "<br><br><br><br>" + paragraph) != 0;
}

// Cuts before the second "(" when there is one, otherwise before the first: "TOP(SUM(x))" gives
// "TOP(SUM", "COUNT(user)" gives "COUNT", and text without a bracket comes back whole.
std::string FunctionText(const std::string& source)
{
    const size_t first = source.find('(');
    if (first == std::string::npos)
        return source;
    const size_t second = source.find('(', first + 1);
    return source.substr(0, second != std::string::npos ? second : first);
}

bool WriteTableItem(ReportGenContext& ctx, const GodNode& item)
{
    const GodNode* summary = Child(item, "summary");
    const SummarySelection sel = TableSelection(item);
    std::string reason;
    std::unique_ptr<ReportSummaryTable> table =
        summary ? LoadReportSummary(*summary, ctx.installPath, sel, &reason) : nullptr;
    // A missing "summary" ends here as well, with no reason given. Past this point `summary` is
    // not null, which the later lookups in it rely on.
    if (!table) {
        ctx.Fail(SummaryFailure(item, reason));
        return false;
    }
    // The values the table lists, and those it leaves out for their result 0.
    const uint64_t listed = table->selectedRows;
    // Builds the bracketed count of the heading: 12 listed and 3 zero rows give "12 values; 3 with
    // result 0 not listed".
    std::string count = std::to_string(listed) + (listed == 1 ? " value" : " values");
    if (table->zeroRows > 0)
        count += "; " + std::to_string(table->zeroRows) + " with result 0 not listed";
    // What the function left out (values out of range, not found), as the summary's grid says.
    if (const std::string leftOut = value_marks::LeftOutWords(table->held); !leftOut.empty())
        count += "; " + leftOut;
    std::string body = "<span class=\"title\"><br><br>Summary : " + EscapeHtml(StrOf(item, "sum"))
                       + "<br>Function : " + EscapeHtml(StrOf(item, "var")) + " <br>Select : "
                       + EscapeHtml(StrOf(item, "sel_type")) + " (" + count + ")</span><br>";
    if (sel.letter == 'R')
        body += "<span class=\"title\">Result between " + std::to_string(sel.from) + " and " + std::to_string(sel.to)
                + "</span><br>";
    body += "<br><table border=1 cellpadding=2 cellspacing=0><tr>";
    const GodNode* content = summary ? Child(*summary, "content") : nullptr;
    // The fields may be stored as a map by number or as a list. Null stands for a field that is
    // not there, so its heading is blank.
    auto entry = [&](int32_t c) -> const GodNode* {
        if (!content)
            return nullptr;
        if (content->is_imp()) {
            auto it = content->imp_map()->find(c);
            return it == content->imp_map()->end() ? nullptr : it->second.get();
        }
        if (content->is_vec() && size_t(c) < content->vec_list()->size())
            return (*content->vec_list())[size_t(c)].get();
        return nullptr;
    };
    for (int32_t c = 0; c < table->keyCount; ++c) {
        const GodNode* e = entry(c);
        body += "<th align=left><span class=\"tableheader\">&nbsp;" + EscapeHtml(e ? StrOf(*e, "field_name") : "")
                + "&nbsp;</span></th>";
    }
    // Drops the argument, so "SUM(size)" becomes "SUM". The short form heads the result column and
    // also tells SummaryResultText which function made the values.
    std::string var = StrOf(item, "var");
    if (const size_t p = var.find('('); p != std::string::npos)
        var.resize(p);
    body += "<th align=right>&nbsp;<span class=\"tableheader\">" + EscapeHtml(var) + "</span>&nbsp;</th></tr>\n";
    const GodNode* m = Child(*summary, "is_mapped");
    const bool mapped = m && m->is_int() && m->int_value() != 0;
    // The values' field type: the first field's (MIN to TOPMIN take one field).
    const GodNode* valueField = entry(0);
    const GodNode* valueType = valueField ? Child(*valueField, "type") : nullptr;
    // -1 stands for a type that is absent or not an integer.
    const int32_t type = valueType && valueType->is_int() ? static_cast<int32_t>(valueType->int_value()) : -1;
    const EventTimeHolds eventTimes = SummaryEventTimes(summary);
    for (size_t r = 0; r < table->Rows(); ++r) {
        for (int32_t c = 0; c < table->keyCount; ++c) {
            // The first key cell opens the row and the result cell after this loop closes it.
            body += c == 0 ? "<tr>\t" : "\t";
            body += "<td align=left><span class=\"tablecontent\">"
                    + EscapeHtml(ctx.formatter.FormatKey(entry(c), mapped, *table, c, r, eventTimes))
                    + "</span></td>\n";
        }
        body += "\t<td align=right><span class=\"tablecontent\">" + SummaryResultText(var, type, table->results[r], table->ExactResult(r))
                + "</span></td>\n</tr>\n";
    }
    body += "</table><br>\n";
    return ReportPageFrame(ctx, item, body) != 0;
}

bool WriteDiagramItem(ReportGenContext& ctx, const GodNode& item, uint32_t itemNumber)
{
    const std::string type = StrOf(item, "type");
    // The prefix is 10 characters long, so "Diagram - Pie" leaves "Pie" as the kind that picks the
    // writer and the selection.
    if (type.compare(0, 10, "Diagram - ") != 0)
        return false;
    const std::string kind = type.substr(10);
    const DiagramKind* entry = FindDiagramKind(kind);
    const GodNode* summary = Child(item, "summary");
    std::string reason;
    std::unique_ptr<ReportSummaryTable> table =
        summary ? LoadReportSummary(*summary, ctx.installPath, DiagramSelection(item, kind), &reason) : nullptr;
    if (!table) {
        ctx.Fail(SummaryFailure(item, reason));
        return false;
    }
    // A kind without a writer adds no page but counts as done, so the other items are still
    // generated. Its summary must load all the same.
    if (!entry || !entry->writer)
        return true;
    return entry->writer(ctx, item, *table, itemNumber, entry->dimension);
}

// ---- the generator ---------------------------------------------------------

ReportGenerator::ReportGenerator() = default;

ReportGenerator::~ReportGenerator()
{
    // The thread works on this object's context and on the caller's definition, so it has to end
    // before either goes away.
    if (m_thread.joinable()) {
        m_cancelled = true;
        m_thread.request_stop();
        m_thread.join();
    }
    // Released after the join, so no other generation begins while this thread may still write. A
    // staging folder left behind is removed by the next Start for the same name.
    if (m_owner)
        g_generating = false;
}

bool ReportGenerator::Start(GodNode& definition, const Options& options, std::string& message)
{
    bool expected = false;
    if (!g_generating.compare_exchange_strong(expected, true)) {
        // RunJob compares this exact text to tell "wait and try again" from a lasting error.
        message = kReportBusyMessage;
        return false;
    }
    m_owner = true;
    m_name = StrOf(definition, "name");
    m_resultPath = options.resultPath;
    const auto folder = ReportResultFolder(options.resultPath, m_name);
    if (!folder) {
        message = "Invalid report name";
        g_generating = false;
        m_owner = false;
        return false;
    }
    m_folder = *folder;
    // The new result is made beside the old one, under a name the report list never shows,
    // and takes its place only once it is whole (Finish): a failed generation leaves the
    // last good result as it was.
    m_staging = m_folder.parent_path() / ("." + m_name + ".new");
    std::error_code ec;
    // A staging folder left from an interrupted run is cleared first. create_directory makes one
    // level only, so the parent folder must exist by now.
    if (!RemoveOwnFolder(m_staging, ec) || !std::filesystem::create_directory(m_staging, ec)) {
        message = "The report folder \"" + m_staging.string() + "\" cannot be made: " + ec.message();
        g_generating = false;
        m_owner = false;
        return false;
    }

    const std::time_t now = std::time(nullptr);
    // These two values change the caller's definition at once; Finish erases them again when the
    // result is dropped.
    definition["last_gen"].set_str(FormatLocalDateTime(now, 2));
    definition["path"].set_str(m_folder.string());

    ProfileIni ini;
    ini.setValue("Profile", "last_gen", IniSafeValue(FormatGenerationStamp(now)));
    ini.setValue("Profile", "nb_Item", IniSafeValue(StrOf(definition, "nb_item")));
    if (const GodNode* c = Child(definition, "comment"); c && c->is_str())
        ini.setValue("Profile", "comment", IniSafeValue(c->str_value()));
    ini.setValue("Profile", "Content", IniSafeValue(ReportContentText(definition)));
    // Saved inside the staging folder, so the description and the pages take the final name
    // together.
    ini.save(m_staging / "report.ini", ec);

    m_ctx = std::make_unique<ReportGenContext>(options.installPath);
    m_ctx->appearance.Read(definition);
    m_ctx->login = options.login;
    m_ctx->job = options.job;
    m_ctx->folder = m_staging;
    m_definition = &definition;
    m_finished = false;
    m_cancelled = false;
    m_failed = false;
    // Started last: the thread reads the context, the definition and the flags as soon as it runs,
    // so all of them are set above.
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop, m_definition); });
    return true;
}

void ReportGenerator::Run(std::stop_token stop, GodNode* definition)
{
    ReportGenContext& ctx = *m_ctx;
    ctx.stop = stop;
    const std::string name = StrOf(*definition, "name");
    // One instant serves both marks of the foot, so its date and time cannot fall on different
    // sides of midnight.
    const std::time_t now = std::time(nullptr);

    std::string head(report_resources::HeadTemplate());
    // The two arrays run in parallel: xs[i] names the marks in the head and items[i] the font that
    // fills them, so a change to one needs the same change to the other.
    static const char* const xs[] = {"Title", "Header", "Footer", "TableHeader", "TableContent", "NoteContent"};
    static const AppearanceItem items[] = {kTitle, kPageHeader, kPageFooter, kTableHeader, kTableContent,
                                           kNoteContent};
    for (size_t i = 0; i < 6; ++i)
        FillFont(head, xs[i], ctx.appearance.fonts[items[i]]);
    ReplaceAll(head, "%BackgroundColor%", Hex6(ctx.appearance.pageBackground));
    ReplaceAll(head, "%Name%", EscapeHtml(name));
    // The mark is emptied because ReportPageFrame puts the logo in front of the head instead.
    ReplaceAll(head, "%Logo%", "");
    std::string foot(report_resources::FootTemplate());
    ReplaceAll(foot, "%Name%", EscapeHtml(name));
    ReplaceAll(foot, "%Date%", EscapeHtml(FormatLocalDateTime(now, 1)));
    ReplaceAll(foot, "%Time%", EscapeHtml(FormatLocalDateTime(now, 0)));
    ReplaceAll(foot, "%Login%", EscapeHtml(ctx.login));
    ctx.head = std::move(head);
    ctx.foot = std::move(foot);

    WriteWhole(ctx.folder / "tessaron.gif", std::string(report_resources::LogoGif()));

    const GodNode* list = Child(*definition, "report_item");
    std::vector<const GodNode*> itemNodes;
    std::vector<int32_t> keys;
    if (list && list->is_imp())
        for (const auto& [key, node] : *list->imp_map()) {
            itemNodes.push_back(node.get());
            keys.push_back(key);
        }
    // Logos make no page and are not counted. The loop below counts down to find the last item:
    // Logo, Notes, Table starts at 2, Notes leaves 1, and Table reaches 0 and sets lastItem.
    int count = 0;
    for (const GodNode* node : itemNodes)
        if (StrOf(*node, "type") != "Logo")
            ++count;
    auto finish = [&] {
        // The text goes in before the state, because RunJob leaves its polling as soon as it sees
        // a state other than 0.
        if (ctx.job && !ctx.jobError.empty())
            ctx.job->SetText(ctx.jobError);
        if (ctx.job)
            ctx.job->state = 2;
        m_finished = true;
    };
    if (count == 0) {
        ctx.Fail("Nothing to do in this report !");
        // A plain bool is enough: the thread writes it, and Finish reads it after the join.
        m_error = true;
        finish();
        return;
    }
    const auto indexPath = ctx.folder / "index_0.html";
    ctx.indexFile.open(indexPath, std::ios::binary | std::ios::trunc);
    if (!ctx.indexFile) {
        ctx.Fail("Error Opening file : " + indexPath.string());
        m_error = true;
        finish();
        return;
    }
    // From here ReportPageFrame adds a link for each page. The index stays open until Finish has
    // joined the thread and writes the foot.
    ctx.indexOpen = true;
    ctx.indexFile << ctx.head;
    ctx.manyPages = count > 1;
    ctx.logoPending = false;
    ctx.lastItem = false;
    const GodNode* pdf = Child(*definition, "PDF");
    // The text exists only when a PDF is wanted; its presence is what makes ReportPageFrame
    // collect.
    if (pdf && pdf->is_int() && pdf->int_value() != 0)
        ctx.pdfText.emplace();

    for (size_t i = 0; i < itemNodes.size(); ++i) {
        if (stop.stop_requested() || m_cancelled)
            return;   // Stop or Cancel: the caller ends the folder after the join
        const GodNode& item = *itemNodes[i];
        const std::string type = StrOf(item, "type");
        // Set before the writer runs, because the page frame decides on the Next link from it.
        if (type != "Logo" && --count == 0)
            ctx.lastItem = true;
        // Items are numbered by their key and not by their position, so key 4 is item 5 even when
        // lower keys are missing.
        const auto n = static_cast<uint32_t>(keys[i]) + 1;
        if (ctx.job) {
            ctx.job->SetText("Generating Report...");
        }
        bool ok = true;
        if (type.compare(0, 10, "Diagram - ") == 0)
            ok = WriteDiagramItem(ctx, item, n);
        else if (type == "Notes")
            ok = WriteNotesPage(ctx, item, n);
        else if (type == "Picture" || type == "Logo")
            ok = WritePicturePage(ctx, item, n);
        else if (type.compare(0, 5, "Table") == 0)
            ok = WriteTableItem(ctx, item);
        else
            continue;
        // Once the job is no longer running, a failed item is not held against it: RunJob sees the
        // same state and calls Finish, which settles the outcome.
        if (ctx.job && ctx.job->state.load() != 0)
            continue;
        if (!ok) {
            // A job generates as the Generate command does: an item that fails (a summary that
            // cannot be loaded, a page that cannot be written) ends the generation, no PDF copy
            // is made and Finish drops the result made so far, keeping the previous one.
            m_failed = true;
            finish();
            return;
        }
    }
    // A stop may arrive during the last item; checking again spares the PDF conversion.
    if (stop.stop_requested() || m_cancelled)
        return;
    if (ctx.pdfText) {
        const auto html = ctx.folder / "tmp_html_concat.html";
        std::string doc;
        if (ctx.logoPending)
            doc += ctx.logoHtml;
        doc += ctx.head;
        doc += *ctx.pdfText;
        doc += ctx.foot;
        // The text is already copied into `doc`, so its memory is freed before the conversion.
        ctx.pdfText.reset();
        std::string error;
        // If the page itself cannot be written the converter is not called, `error` stays empty
        // and the message ends without a cause. Either failure drops the HTML pages as well.
        if (!WriteWhole(html, doc) || !ConvertReportToPdf(html, ctx.folder / (name + ".pdf"), name, error)) {
            ctx.Fail("The PDF copy could not be made" + (error.empty() ? std::string() : ": " + error));
            m_failed = true;
        }
        std::error_code ec;
        // Removed on both paths, so the working page is not carried into the final folder.
        std::filesystem::remove(html, ec);
    }
    finish();
}

ReportGenerator::Outcome ReportGenerator::Finish(End end, std::vector<std::string>& messages)
{
    if (end == End::Cancel)
        m_cancelled = true;
    if (m_thread.joinable()) {
        // With Finished nothing is asked of the thread, so the join waits until the work is done,
        // however long that takes.
        if (end != End::Finished)
            m_thread.request_stop();
        m_thread.join();
    }
    ReportGenContext& ctx = *m_ctx;
    // After the join this thread alone uses the context, so no lock is needed. The index is open
    // only if Run got that far.
    if (ctx.indexOpen) {
        ctx.indexFile << ctx.foot;
        ctx.indexFile.close();
        ctx.indexOpen = false;
    }
    Outcome outcome = Outcome::Shown;
    // Cancel and "nothing to do" outrank a failed item: a cancelled run ends as Removed, even if
    // an item had failed before.
    const bool failed = m_failed && end != End::Cancel && !m_error;
    // A failed generation says in one message what failed (the file and why) and what is left.
    if (!failed)
        messages.insert(messages.end(), ctx.messages.begin(), ctx.messages.end());
    if (end == End::Cancel || m_error || failed) {
        if (m_definition) {
            m_definition->erase("last_gen");
            m_definition->erase("path");
        }
        std::error_code ec;
        RemoveOwnFolder(m_staging, ec);
        outcome = failed ? Outcome::Failed : Outcome::Removed;
        if (failed) {
            std::error_code sec;
            const bool kept = std::filesystem::exists(m_folder, sec);
            // A job's step fails with the words the Generate command shows.
            std::vector<std::string> causes = ctx.messages;
            // In a job the cause is in jobError and the message list is empty; interactively it is
            // the other way round. The same text can thus be built for both.
            if (ctx.job && !ctx.jobError.empty())
                causes.push_back(ctx.jobError);
            std::string text = "The report \"" + m_name + "\" was not generated";
            // The first cause follows a colon and the others take a line each: "... was not
            // generated: A", then "B" below it.
            for (size_t i = 0; i < causes.size(); ++i)
                text += (i == 0 ? ": " : "\n") + causes[i];
            text += kept ? (causes.empty() ? ": its previous result is kept as it was."
                                           : "\nIts previous result is kept as it was.")
                         : std::string(causes.empty() ? "." : "");
            if (ctx.job)
                ctx.job->SetText(text);
            else
                messages.push_back(text);
        }
    } else {
        // A stopped report ends on a closing page with links back but none forward, so the chain
        // of Next links stops there. It is written under the last number begun, or as page 1 when
        // no page was begun.
        if (end == End::Stop) {
            uint32_t n = ctx.page.load();
            if (n == 0)
                n = 1;
            std::string page = ctx.head + "<center><span class=\"header\">Page # " + std::to_string(n)
                               + "</span></center>\r\n<li><a href=\"index_0.html\" target=\"_top\">Home</a></li>\r\n"
                               + "<li><a href=\"" + PageName(n - 1) + "\" target=\"_top\">Previous page</a></li>\r\n"
                               + ctx.foot;
            WriteWhole(m_staging / PageName(n), page);
        }
        std::string error;
        // The index must be closed and the closing page written by now, as the whole folder is
        // renamed here.
        if (!ReplaceResult(error)) {
            if (m_definition) {
                m_definition->erase("last_gen");
                m_definition->erase("path");
            }
            const std::string text =
                "The report \"" + m_name + "\" could not take the place of its previous result: " + error;
            if (ctx.job)
                ctx.Fail(text);
            else
                messages.push_back(text);
            outcome = Outcome::Failed;
        }
    }
    if (m_owner) {
        // Given back after the swap, because a new run of the same report would use the same
        // staging and ".old" names.
        g_generating = false;
        m_owner = false;
    }
    return outcome;
}

bool ReportGenerator::ReplaceResult(std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path old = m_folder.parent_path() / ("." + m_name + ".old");
    std::error_code ec;
    // Leftovers of an earlier swap go first, since a folder cannot be renamed onto one that is not
    // empty.
    if (!RemoveOwnFolder(old, ec)) {
        error = ec.message();
        return false;
    }
    // The old result steps aside, the new one takes its name, then the old one goes: at every
    // moment one whole result is there.
    const auto st = fs::symlink_status(m_folder, ec);
    // A link counts as an old result even when its target is gone; the rename then moves the link
    // itself.
    const bool hadOld = !ec && fs::exists(st);
    ec.clear();
    if (hadOld) {
        fs::rename(m_folder, old, ec);
        if (ec) {
            // Copied before the clean-up, which reuses and clears `ec`.
            error = ec.message();
            RemoveOwnFolder(m_staging, ec);
            return false;
        }
    }
    // Both names lie in the same parent folder, so this is a plain rename and not a copy.
    fs::rename(m_staging, m_folder, ec);
    if (ec) {
        error = ec.message();
        // The way back has an error code of its own, and the caller gets the cause of the first
        // failure.
        std::error_code back;
        if (hadOld)
            fs::rename(old, m_folder, back);
        RemoveOwnFolder(m_staging, back);
        return false;
    }
    // A failure here does not spoil the new result; what remains is cleared by the next swap.
    RemoveOwnFolder(old, ec);
    return true;
}

ReportGenerator::Outcome ReportGenerator::RunJob(GodNode& definition, const Options& options,
                                                 std::atomic<int32_t>* nextPage)
{
    using namespace std::chrono_literals;
    ReportJobStatus* job = options.job;
    ReportGenerator gen;
    std::string message;
    // Wait for our turn while the job keeps running.
    while (!gen.Start(definition, options, message)) {
        // Only a busy generator is worth waiting for. An invalid name or a folder that cannot be
        // made would fail again, and a job that is no longer running gives up its turn.
        if (message != kReportBusyMessage || !job || job->state.load() != 0) {
            if (job) {
                job->SetText(message);
                // Marked finished only if still running, so that a stop or discard asked in the
                // meantime is not overwritten.
                if (job->state.load() == 0)
                    job->state = 2;
            }
            return Outcome::Removed;
        }
        std::this_thread::sleep_for(100ms);
    }
    auto last = std::chrono::steady_clock::now();
    // Leaves when Run reports 2 or someone else changes the state. The state is checked every 50
    // ms, but the page number is published about once a second.
    while (job->state.load() == 0) {
        std::this_thread::sleep_for(50ms);
        if (std::chrono::steady_clock::now() - last >= 1s) {
            last = std::chrono::steady_clock::now();
            job->progress = static_cast<int32_t>(gen.Page());
            if (nextPage)
                *nextPage = static_cast<int32_t>(gen.Page()) + 1;
        }
    }
    const int32_t state = job->state.load();
    // 2 becomes Finished and 1 becomes Stop; another value, 3 for instance, becomes Cancel and the
    // result is dropped.
    const End end = state == 2 ? End::Finished : state == 1 ? End::Stop : End::Cancel;
    // Not needed here, because in a job the failures reach the user through the job's text.
    std::vector<std::string> ignored;
    return gen.Finish(end, ignored);
}

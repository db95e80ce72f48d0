/*
 * Builds a MIME mail and delivers it over a plain IPv4 SMTP connection that can serve several
 * mails in a row. Send checks the input, connects or resets the session, and names sender and
 * recipient; StreamMessage then writes headers, body and attachments through DataWriter, and a
 * last reply decides success. Step pairs a command with its reply, using SendAll and ReadReply on
 * a non-blocking socket with deadlines. The session's state is the descriptor, -1 when closed, and
 * the received bytes not yet read as a reply. Once the conversation has begun, a failure closes
 * the connection, so the next Send starts afresh.
 */
#include "console/alerts/SmtpClient.h"

#include "common/platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The same string stands in the Content-Type header, before the parts and, followed by "--", at
// the end; a reader finds the parts by this match.
constexpr const char* kBoundary = "TessaronMIMESepStr";
constexpr size_t kFoldWidth = 98;
// Bounds both a whole reply and an unfinished line, so a server that keeps sending cannot grow the
// memory without end.
constexpr size_t kMaxReply = 65536;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using Clock = std::chrono::steady_clock;

// Gives poll its timeout. A passed deadline gives 0, not a negative number, because poll waits
// forever on a negative timeout. The upper bound keeps the value within int.
int MillisLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Three bytes become four characters of 6 bits: "Man" is 0x4D616E, split into 19, 22, 5 and 46,
// which gives "TWFu". Padding is written at the end of each call whose length is not a multiple of
// 3, so a caller that encodes a stream in pieces must pass multiples of 3 until the last piece.
void AppendBase64(std::string& out, const unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One byte left over gives two characters and "==", so "M" becomes "TQ==". Two bytes give
    // three characters and one "=".
    if (n - i == 1) {
        const uint32_t v = uint32_t{p[i]} << 16;
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
}

// Valid UTF-8 holding at least one byte from 0x80 up.
bool IsNonAsciiUtf8(std::string_view s)
{
    bool wide = false;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        size_t n = 0;
        // The lead byte tells how many continuation bytes follow. 0x80 to 0xC1 and 0xF5 upwards
        // cannot begin a character in UTF-8, so they end the check with false.
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // The character would run past the end of the text, so the text is not valid UTF-8.
        if (i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return wide;
}

// The DATA stream: dot-stuffs the lines and sends in blocks.
class DataWriter {
public:
    using Sender = std::function<bool(std::string_view)>;
    explicit DataWriter(Sender send) : m_send(std::move(send)) { m_buffer.reserve(kBlock + 256); }
    bool Put(std::string_view text)
    {
        for (const char c : text) {
            // A line holding a lone dot ends an SMTP message, so a dot at the start of a line is
            // doubled and the server removes the extra one. The line state is kept between calls,
            // so this also works when a line break ends one Put and the dot begins the next.
            if (m_atLineStart && c == '.')
                m_buffer.push_back('.');
            m_buffer.push_back(c);
            m_atLineStart = c == '\n';
        }
        // True may mean that the text is still in the buffer; a send error then shows on a later
        // Put, Raw or Flush.
        return m_buffer.size() < kBlock || Flush();
    }
    // Bytes sent as they are (the end of data).
    bool Raw(std::string_view text)
    {
        // Put would double the dot of the end mark, and the server would go on waiting for the end
        // of the message.
        m_buffer.append(text);
        return Flush();
    }
    bool Flush()
    {
        if (m_buffer.empty())
            return true;
        const bool ok = m_send(m_buffer);
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr size_t kBlock = 65536;
    Sender m_send;
    std::string m_buffer;
    bool m_atLineStart = true;
};

} // namespace

// Turns line breaks of any style into CRLF and cuts long lines: 200 ASCII characters without a
// break come out as lines of 98, 98 and 4. Widths are counted in bytes, not characters.
std::string FoldLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 40 + 2);
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            count = 0;
            // A CR and LF next to each other, in either order, are one break. Two equal characters
            // are two breaks, so blank lines survive.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
                ++i;
            continue;
        }
        out.push_back(c);
        if (++count >= kFoldWidth) {
            // A UTF-8 character is not cut: its continuation bytes stay on this line.
            const bool inside = i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                                count < kFoldWidth + 3;
            if (!inside) {
                out += "\r\n";
                count = 0;
            }
        }
    }
    return out;
}

std::string Base64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

std::string AttachmentName(std::string_view path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
    // The name is meant to stand between quotes in a part header, where a quote or a line break
    // would end it early.
    for (char& c : name)
        if (c == '"' || c == '\r' || c == '\n' || c == '\0')
            c = '_';
    return name;
}

bool HasLineBreak(std::string_view text)
{
    // The length 3 is given so that the zero byte belongs to the searched set; without it the
    // literal would stop before that byte.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// local@domain with both sides present and no blank, bracket or second '@'.
bool IsPlainAddress(std::string_view text)
{
    const size_t at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
           text.find_first_of(" \t<>()[]:;,\"", 0) == std::string_view::npos && text.find('@', at + 1) == std::string_view::npos;
}

// A display name as a header may carry it: as it is when plain ASCII words, in quotes when it
// holds specials, RFC 2047 encoded when it holds bytes from 0x80 up.
std::string DisplayName(std::string_view name)
{
    bool wide = false, special = false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        wide = wide || b >= 0x80;
        special = special || std::string_view("()<>[]:;@\\,.\"").find(c) != std::string_view::npos;
    }
    // Encoding comes before quoting, since an encoded word is not recognised inside a quoted
    // string.
    if (wide)
        return "=?UTF-8?B?" + Base64(name) + "?=";
    if (!special)
        return std::string(name);
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

} // namespace

// Returns the From header text and the bare address for MAIL FROM. Text ending in a plain address
// in angle brackets is kept as the header, and its inside is the envelope. A plain address serves
// as both. Other text is taken as a display name before an address made from "tessaron" and the
// domain, with "Tessaron" as the name when the text is empty.
MailSender SenderOf(std::string_view sender, std::string_view domain)
{
    const std::string_view text = Trimmed(sender);
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    // The test on open must stay first: for empty text, size() - 1 wraps round to npos and would
    // equal close.
    if (open != std::string_view::npos && close == text.size() - 1 && open < close &&
        IsPlainAddress(text.substr(open + 1, close - open - 1)))
        return {std::string(text), std::string(text.substr(open + 1, close - open - 1))};
    if (IsPlainAddress(text))
        return {std::string(text), std::string(text)};
    const std::string address = "tessaron@" + std::string(domain.empty() ? std::string_view("localhost") : domain);
    const std::string_view name = text.empty() ? std::string_view("Tessaron") : text;
    return {DisplayName(name) + " <" + address + ">", address};
}

const std::string& LocalMailDomain()
{
    // Worked out on the first call and kept for the life of the process, so the resolver is asked
    // at most once and a later change of host name is not seen.
    static const std::string domain = [] {
        // The zeroed buffer and the size less one keep the name terminated even when gethostname
        // cuts it.
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
            return std::string("localhost");
        std::string host = name;
        // A name with a dot is used as it is. For a short name the resolver's canonical name is
        // taken if it has a dot; otherwise the short name stays.
        if (host.find('.') == std::string::npos) {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_flags = AI_CANONNAME;
            addrinfo* found = nullptr;
            if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
                if (found->ai_canonname && std::strchr(found->ai_canonname, '.'))
                    host = found->ai_canonname;
                ::freeaddrinfo(found);
            }
        }
        return host;
    }();
    return domain;
}

// Pure ASCII and empty text count as UTF-8. Text with high bytes that do not form UTF-8 is
// labelled ISO-8859-1, which gives a character to any byte, so no conversion is needed.
const char* BodyCharset(std::string_view text)
{
    return IsNonAsciiUtf8(text) || std::all_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x80;
           })
               ? "UTF-8"
               : "ISO-8859-1";
}

std::string EncodedHeaderText(std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F;
    });
    // Printable ASCII goes out unchanged unless it holds "=?", which a mail reader could take for
    // the start of an encoded word.
    if (plain && text.find("=?") == std::string_view::npos)
        return std::string(text);
    const std::string charset = BodyCharset(text);
    const bool utf8 = charset == "UTF-8";
    // For UTF-8 this opening is 10 characters, so (66 - 10 - 2) / 4 * 3 gives 39 bytes a word: 52
    // base64 characters plus 12 around them, 64 in all. For ISO-8859-1 it is 15 characters, which
    // gives 36 bytes and 65 characters.
    const std::string open = "=?" + charset + "?B?";
    // Each word is at most 66 characters: with "Subject: " before it, the line stays within 76.
    const size_t bytesPerWord = (66 - open.size() - 2) / 4 * 3;
    std::string out;
    size_t at = 0;
    do {
        size_t n = std::min(bytesPerWord, text.size() - at);
        // A UTF-8 character stays in one word: the cut moves back to the start of the character.
        if (utf8 && at + n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
                --n;
        // Keeps the loop advancing: with n at 0 it would add empty words without end.
        if (n == 0)
            n = std::min(bytesPerWord, text.size() - at);
        // A line break followed by a space continues the header. Readers drop the blank between
        // two encoded words, so the text joins up again.
        if (!out.empty())
            out += "\r\n ";
        out += open + Base64(text.substr(at, n)) + "?=";
        at += n;
    } while (at < text.size());
    return out;
}

std::string MailDate(std::time_t t)
{
    // Mail dates need English names, so they come from tables and not from the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // The sign is chosen apart from the digits, because the hours of -30 minutes divide to 0 and
    // would lose it. An offset of -12600 seconds is -210 minutes and prints as "-0330".
    const long offset = tm.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text;
}

std::string NewMessageId(std::string_view domain)
{
    // The counter is atomic and shared by the whole process, so ids made in the same second differ
    // even across threads. The random part separates processes.
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    const uint64_t noise = (uint64_t{random()} << 32) ^ random();
    char text[96];
    std::snprintf(text, sizeof text, "%lld.%x.%016llx", static_cast<long long>(std::time(nullptr)), ++serial,
                  static_cast<unsigned long long>(noise));
    return "<" + std::string(text) + "@" + std::string(domain.empty() ? std::string_view(LocalMailDomain()) : domain) +
           ">";
}

SmtpSession::~SmtpSession()
{
    Close();
}

void SmtpSession::Close()
{
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
    }
    // The -1 makes a second Close harmless and tells Send to connect again. Leftover bytes are
    // dropped because they would otherwise be read as the first reply of the next connection.
    m_fd = -1;
    m_pending.clear();
}

bool SmtpSession::Connect(const MailSettings& settings, std::string& error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // A port outside 1 to 65535 falls back to 25, the standard SMTP port.
    const int port = settings.port > 0 && settings.port <= 65535 ? settings.port : 25;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (settings.host.empty()) {
        error = "invalid hostname or IPv4 address";
        return false;
    }
    // A numeric IPv4 address is used directly; other text goes to the resolver.
    if (::inet_pton(AF_INET, settings.host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints{};
        // Both address families are asked for, so that a host with no IPv4 address gets its own
        // error text and not the one for an unknown name.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(settings.host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            error = "invalid hostname or IPv4 address";
            return false;
        }
        const addrinfo* v4 = nullptr;
        for (const addrinfo* a = found; a; a = a->ai_next)
            if (a->ai_family == AF_INET) {
                v4 = a;
                break;
            }
        if (!v4) {
            ::freeaddrinfo(found);
            error = "hostname resolves to a non-IPv4 address";
            return false;
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(v4->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    // Non-blocking, so that connect, send and recv return at once and the waiting is done in poll,
    // under a deadline. SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        error = "socket: can't create socket";
        return false;
    }
    int rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{m_fd, POLLOUT, 0};
        const auto deadline = Clock::now() + settings.connectTimeout;
        // A signal restarts the wait with the time that is left, not with the full timeout.
        do {
            rc = ::poll(&p, 1, MillisLeft(deadline));
        } while (rc < 0 && errno == EINTR);
        // The socket also becomes writable when the connection fails, so SO_ERROR must be read to
        // know the outcome.
        int soError = 0;
        socklen_t len = sizeof soError;
        rc = rc == 1 && ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0 ? 0 : -1;
    }
    if (rc != 0) {
        Close();
        error = "Impossible to connect to the SMTP server";
        return false;
    }
    ++m_connections;
    m_replyTimeout = settings.replyTimeout;
    return true;
}

bool SmtpSession::SendAll(std::string_view bytes, const char* label, std::string& error)
{
    // The deadline covers the whole call, however many partial sends it takes. A message goes out
    // in several calls, and each has its own.
    const auto deadline = Clock::now() + m_replyTimeout;
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, MillisLeft(deadline)) > 0 || errno == EINTR)
                continue;
        }
        error = std::string("Error while sending mail (sending command ") + label + ")";
        return false;
    }
    return true;
}

// Collects lines until the last one of a reply and returns true when its code begins with 2 or 3.
// Bytes received after that line stay in m_pending for the next call. The label is used for the
// error texts.
bool SmtpSession::ReadReply(const char* label, std::string& reply, std::string& error)
{
    const auto deadline = Clock::now() + m_replyTimeout;
    reply.clear();
    const auto receiving = [&] { error = std::string("Error while sending mail (command ") + label + ", receiving response)"; };
    for (;;) {
        // Whole lines: the reply ends with its "NNN " (or bare "NNN") line.
        size_t nl;
        while ((nl = m_pending.find('\n')) != std::string::npos) {
            std::string line = m_pending.substr(0, nl + 1);
            m_pending.erase(0, nl + 1);
            reply += line;
            if (reply.size() > kMaxReply) {
                receiving();
                return false;
            }
            // "250-SIZE" has a dash in fourth place, so more lines follow; "250 OK" and a bare
            // "250" end the reply. A line under three bytes is added to the reply but does not end
            // it.
            const bool final = line.size() >= 3 && (line.size() < 4 || line[3] != '-');
            if (final) {
                if (line[0] != '2' && line[0] != '3') {
                    error = std::string("Error while sending mail\n\nCommand sent: ") + label +
                            "\nServer answered: " + reply;
                    return false;
                }
                return true;
            }
        }
        if (m_pending.size() > kMaxReply) {
            receiving();
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, MillisLeft(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0) {
            receiving();
            return false;
        }
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        // Poll can report data that recv then does not deliver, so this goes back to waiting under
        // the same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0) {
            receiving();
            return false;
        }
        if (n == 0) {
            // Closed: what came is the answer.
            reply += m_pending;
            m_pending.clear();
            error = std::string("Error while sending mail\n\nCommand sent: ") + label + "\nServer answered: " + reply;
            return false;
        }
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

bool SmtpSession::Step(std::string_view command, const char* label, std::string& error)
{
    // An empty command sends nothing and just waits for a reply, which is how Send reads the
    // server's greeting.
    if (!command.empty() && !SendAll(command, label, error))
        return false;
    std::string reply;
    return ReadReply(label, reply, error);
}

// Must run after the server has accepted DATA. On a false return the end mark has not been sent
// successfully, and Send closes the connection, so the server is not told that a partly written
// message is complete.
bool SmtpSession::StreamMessage(const MailSettings& settings, const MailContent& mail, std::string& error)
{
    DataWriter out([&](std::string_view bytes) { return SendAll(bytes, "message", error); });
    const MailSender sender = SenderOf(settings.sender, LocalMailDomain());
    // The Message-ID takes the domain of the envelope address, so it matches the sender.
    const size_t at = sender.envelope.rfind('@');
    const std::string domain = at == std::string::npos ? std::string() : sender.envelope.substr(at + 1);
    std::string head;
    head += "From: " + sender.header + "\r\nTo: " + mail.to + "\r\nSubject: " + EncodedHeaderText(mail.subject) +
            "\r\nDate: " + MailDate(std::time(nullptr)) + "\r\nMessage-ID: " + NewMessageId(domain) +
            "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + kBoundary + "\"\r\n\r\n";
    head += std::string("--") + kBoundary + "\r\nContent-Type: text/plain; charset=" + BodyCharset(mail.body) +
            "; format=flowed\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    if (!out.Put(head) || !out.Put(FoldLines(mail.body)) || !out.Put("\r\n"))
        return false;
    std::vector<unsigned char> block(49152);   // a multiple of 3: whole base64 groups
    std::string encoded;
    for (const MailAttachment& a : mail.attachments) {
        std::string refusal;
        std::FILE* f = OpenRegularFileStream(a.path, &refusal);
        if (!f) {
            error = WithRefusal("Couldn't attach the file" + a.name, refusal);
            return false;
        }
        const std::string part = std::string("\r\n--") + kBoundary +
                                 "\r\nContent-Type: application/octet-stream; name=\"" + a.name +
                                 "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        bool ok = out.Put(part);
        // The column runs on from block to block: 49152 bytes give 65536 characters, which are 668
        // full lines and 72 characters, so the next block adds 26 before its first break.
        size_t column = 0;
        size_t total = 0;
        while (ok) {
            size_t n = 0;
            // fread may return less than asked before the end of the file. Filling the block keeps
            // base64 padding out of the middle of the data.
            while (n < block.size()) {
                const size_t r = std::fread(block.data() + n, 1, block.size() - n, f);
                if (r == 0)
                    break;
                n += r;
            }
            if (n == 0)
                break;
            total += n;
            encoded.clear();
            AppendBase64(encoded, block.data(), n);
            std::string folded;
            folded.reserve(encoded.size() + encoded.size() / kFoldWidth * 2 + 2);
            for (const char c : encoded) {
                folded.push_back(c);
                if (++column == kFoldWidth) {
                    folded += "\r\n";
                    column = 0;
                }
            }
            ok = out.Put(folded);
            if (n < block.size())
                break;
        }
        // The error state has to be read before fclose, after which the stream may not be used.
        const bool readError = std::ferror(f) != 0;
        std::fclose(f);
        // Send has already found a first byte in the file, but it is opened anew here and may have
        // changed meanwhile, so an empty one still fails the mail.
        if (readError || total == 0) {
            error = "Couldn't attach the file" + a.name;
            return false;
        }
        if (!ok || !out.Put("\r\n"))
            return false;
    }
    if (!out.Put(std::string("\r\n--") + kBoundary + "--\r\n"))
        return false;
    // The leading line break makes sure that the dot stands on a line of its own.
    return out.Raw("\r\n.\r\n");
}

// Sends one mail and leaves the connection open on success, so that the next call can reuse it;
// Quit ends it. Failures found before the first command leave an open connection as it was.
bool SmtpSession::Send(const MailSettings& settings, const MailContent& mail, std::string& error)
{
    // These texts go into header lines and, for the addresses, into commands, where a break would
    // start a further line.
    if (HasLineBreak(mail.to) || HasLineBreak(mail.subject) || HasLineBreak(settings.sender)) {
        error = "Error while sending mail: the recipient, the subject and the sender may not hold line breaks";
        return false;
    }
    // Attachments that cannot be read fail the mail before anything is sent.
    for (const MailAttachment& a : mail.attachments) {
        // Only a regular file is attached: a named pipe would hold the mail until a writer came.
        std::string refusal;
        std::FILE* f = OpenRegularFileStream(a.path, &refusal);
        // Reading one byte also refuses an empty file, as StreamMessage does.
        const bool readable = f && std::fgetc(f) != EOF;
        if (f)
            std::fclose(f);
        if (!readable) {
            error = WithRefusal("Couldn't attach the file" + a.name, refusal);
            return false;
        }
    }
    const auto bracket = [](const std::string& address) {
        return !address.empty() && address.front() == '<' ? address : "<" + address + ">";
    };
    bool ok;
    if (m_fd < 0) {
        ok = Connect(settings, error) && Step({}, "none", error) && Step("EHLO Tessaron\r\n", "HELO", error);
    } else {
        // RSET clears what is left of the previous mail on a reused connection. If the server has
        // dropped that connection, this mail fails and the next Send connects again.
        ok = Step("RSET\r\n", "RSET", error);
    }
    // The chain stops at the first failure, so the error text is the one of the step that failed.
    ok = ok && Step("MAIL FROM:" + bracket(SenderOf(settings.sender, LocalMailDomain()).envelope) + "\r\n", "MAIL", error) &&
         Step("RCPT TO:" + bracket(mail.to) + "\r\n", "RCPT", error) && Step("DATA\r\n", "DATA", error) &&
         StreamMessage(settings, mail, error);
    // The server answers once more after the end mark, and this reply tells whether it took the
    // mail.
    std::string reply;
    ok = ok && ReadReply("message", reply, error);
    // After a failure it is unknown what the server still expects, perhaps the rest of a message,
    // so the connection is not reused.
    if (!ok)
        Close();
    return ok;
}

void SmtpSession::Quit()
{
    if (m_fd < 0)
        return;
    std::string error;
    // The result is ignored: the connection closes whatever the server answers, though the wait
    // for that answer can last up to the reply timeout.
    Step("QUIT\r\n", "QUIT", error);
    Close();
}

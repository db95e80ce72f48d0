#pragma once
// Alert mail over SMTP without authentication: the MIME message of an Email
// action (a text part and base64 attachments, lines folded at 98 characters,
// streamed to the server), and one SMTP connection that several mails share
// (RSET between them, QUIT at the end).
// Not thread-safe: one SmtpSession belongs to one thread.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Where and how mail is sent (the admin options smtp_host, smtp_port, smtp_sender).
struct MailSettings {
    std::string host;
    int32_t port = 25;
    std::string sender = "Tessaron";
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::milliseconds replyTimeout{120000};
};

// One mail: header texts as they are (checked for CR, LF and NUL before
// anything is sent), the body, and the attachments (path and shown name).
struct MailAttachment {
    std::string path;
    std::string name;
};
struct MailContent {
    std::string to;
    std::string subject;
    std::string body;
    std::vector<MailAttachment> attachments;
};

// CR and LF end a line ("\r\n" and "\n\r" count as one line end, "\r\r" and
// "\n\n" as two); a line of 98 characters is cut, never inside a UTF-8 character
// (the cut waits for the character's last byte); every line end becomes CR LF;
// the last characters keep no line end.
std::string FoldLines(std::string_view text);
// RFC 4648 base64, standard alphabet, padding, no line breaks.
std::string Base64(std::string_view bytes);
// The part of a path after its last '/' or '\', with '"', CR and LF replaced by '_'.
std::string AttachmentName(std::string_view path);
// True when the text holds CR, LF or NUL (refused in SMTP lines and headers).
bool HasLineBreak(std::string_view text);

// The sender as a mail carries it: the "From:" header text and the address of "MAIL FROM:".
// An smtp_sender that is an address ("alerts@example.org", or "Alerts <alerts@example.org>") is
// used as it is; any other text (the default "Tessaron") is the shown name of the address
// "tessaron@" followed by `domain`: "Tessaron <tessaron@host.example.org>". A name outside
// ASCII is encoded as RFC 2047 UTF-8.
struct MailSender {
    std::string header;
    std::string envelope;
};
MailSender SenderOf(std::string_view sender, std::string_view domain);
// This machine's host name for sender addresses: its fully qualified name when the resolver
// knows one, else the plain host name, else "localhost". Looked up once.
const std::string& LocalMailDomain();
// "UTF-8" unless the text holds bytes that are not UTF-8 (then "ISO-8859-1", as a Latin-1 log
// line reads). ASCII is UTF-8.
const char* BodyCharset(std::string_view text);

// A header text as a mail may carry it: as it is when it is printable ASCII (and holds no "=?",
// which a reader would take for the start of an encoded word), else RFC 2047 base64 encoded
// words in the charset of BodyCharset, each at most 66 characters and never cutting a UTF-8
// character, separated by a folding line end ("\r\n ").
std::string EncodedHeaderText(std::string_view text);
// The RFC 5322 date of `t` in local time: "Wed, 16 Dec 2026 09:18:42 +0100" (English names,
// whatever the locale).
std::string MailDate(std::time_t t);
// A new message identifier for a mail from `domain` (LocalMailDomain when empty):
// "<" time "." random "@" domain ">", different for every call.
std::string NewMessageId(std::string_view domain);

class SmtpSession {
public:
    SmtpSession() = default;
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Sends one mail: connects and greets the first time (or after a failure),
    // else starts with RSET. False with `error` set to the failure text; the
    // connection is then closed.
    bool Send(const MailSettings& settings, const MailContent& mail, std::string& error);
    // QUIT and close; nothing when not connected.
    void Quit();
    bool Connected() const { return m_fd >= 0; }
    // Connections opened so far.
    int64_t Connections() const { return m_connections; }

private:
    bool Connect(const MailSettings& settings, std::string& error);
    bool Step(std::string_view command, const char* label, std::string& error);
    bool SendAll(std::string_view bytes, const char* label, std::string& error);
    bool ReadReply(const char* label, std::string& reply, std::string& error);
    bool StreamMessage(const MailSettings& settings, const MailContent& mail, std::string& error);
    void Close();

    int m_fd = -1;
    std::chrono::milliseconds m_replyTimeout{120000};
    std::string m_pending;   // bytes received after the last reply
    int64_t m_connections = 0;
};

// Alert mail against a loopback SMTP peer (Debian's python3-aiosmtpd) that the
// test starts on a free port: the message parsed back, attachments byte for
// byte, refusals, time-outs and one connection for many mails.

#include "AlertTestSupport.h"

#include "common/config/GodNode.h"
#include "common/platform/Process.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ActionTaker.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"
#include "console/alerts/PopupQueue.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <regex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace alerts_test;

namespace {

// The peer: started on construction, stopped on destruction.
class SmtpPeer {
public:
    // Starts the script and waits for it to write its port into a file, since the port is known
    // only once the peer listens. The wait is up to 200 rounds of 50 ms, 10 seconds in all, and is
    // skipped if the process could not be started. When no port arrives the member ends up as 0,
    // which the fixture's SetUp() rejects.
    explicit SmtpPeer(const std::filesystem::path& out) : m_out(out)
    {
        std::filesystem::create_directories(out);
        std::error_code ec;
        const std::string script = (std::filesystem::path(TESS_TEST_DATA) / "smtp_peer.py").string();
        m_pid = SpawnProcess({"/usr/bin/python3", script, out.string(), "120"}, SpawnOptions{}, ec);
        for (int i = 0; i < 200 && m_pid > 0 && !std::filesystem::exists(out / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port = std::atoi(ReadAll(out / "port").c_str());
    }
    // Waits after the kill so that the child is reaped and does not linger as a zombie. The test
    // on m_pid keeps the -1 of a failed start away from the kill; to POSIX kill() that value means
    // every process the caller may signal.
    ~SmtpPeer()
    {
        if (m_pid > 0) {
            KillProcess(m_pid);
            WaitProcess(m_pid, std::chrono::milliseconds(5000));
        }
    }
    // Reads the peer's file at each call, so the figure is current. Without a count in the file
    // the result is 0, which is what the tests that expect no contact compare with.
    int Connections() const { return std::atoi(ReadAll(m_out / "connections").c_str()); }
    // Mails are numbered from 1 in order of arrival, so the first is mail001.eml. A number not yet
    // reached gives an empty text, and the merging test relies on that to find the end.
    std::string Mail(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "mail%03d.eml", n);
        return ReadAll(m_out / name);
    }
    // What the SMTP commands carried, apart from the headers of the mail: the sender on the first
    // line and the recipient on the next, each ended by a line feed.
    std::string Envelope(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "mail%03d.env", n);
        return ReadAll(m_out / name);
    }
    int port = 0;

private:
    std::filesystem::path m_out;
    pid_t m_pid = -1;
};

// Collects six bits for each character and emits a byte whenever eight are there. Line breaks and
// the "=" padding are outside the alphabet and skipped, so folded text can be passed as it is.
// Bits left at the end are dropped: "6Q==" gives 58 and 16, twelve bits, from which come the byte
// 0xE9 and four unused bits.
std::string Decode64(const std::string& text)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        // Old bits run off the top of the 32-bit value without harm, because no more than 12 of
        // the low bits are waiting at a time.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// The content of the MIME part whose header names `name`.
std::string Part(const std::string& mail, const std::string& name)
{
    // The quotes are part of the search, so a name that merely ends or begins with the wanted one
    // does not match.
    const size_t at = mail.find("name=\"" + name + "\"");
    if (at == std::string::npos)
        return {};
    const size_t start = mail.find("\r\n\r\n", at) + 4;
    // The CR LF before a boundary belongs to the boundary, so it is left out of the content.
    const size_t end = mail.find("\r\n--TessaronMIMESepStr", start);
    return mail.substr(start, end - start);
}

// The order of the members matters: the peer writes into `folder` and the guard refers to
// `prompt`, so each must be declared after what it uses. With the guard in place a failure that
// would show a message is recorded in `prompt.asked` instead.
struct MailFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("mail");
    SmtpPeer peer{folder / "peer"};
    GodTree god{"superusers"};
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};

    void SetUp() override
    {
        // An assertion in SetUp() keeps the test body from running, so a peer that failed to start
        // is reported once and not as a string of mail errors.
        ASSERT_GT(peer.port, 0) << "the SMTP peer did not start";
        god["admin"].make_smp();
        god["admin"]["smtp_host"].set_str("127.0.0.1");
        god["admin"]["smtp_port"].set_int(peer.port);
        god["admin"]["smtp_sender"].set_str("alerts@example.org");
    }
    ~MailFixture() override { std::filesystem::remove_all(folder); }
    // Fills the named action in the tree and returns a reference to it, so a test can add
    // attachments afterwards. Using a name again overwrites the same action's fields.
    GodNode& Action(const std::string& name, const std::string& to, const std::string& subject, const std::string& body)
    {
        GodNode& a = god["alert"]["actions"][name];
        a["type"].set_int(AT_EMAIL);
        a["desc"].set_str("");
        a["notify"].set_int(0);
        a["email"].set_str(to);
        a["subject"].set_str(subject);
        a["body"].set_str(body);
        return a;
    }
    // Reads the tree anew at each call, so a change to the "admin" settings has to come before it.
    // The reply time is set to 10 seconds here; the time-out test shortens it in its own copy.
    MailSettings Settings()
    {
        MailSettings s = ActionTaker::ReadMailSettings(god);
        s.replyTimeout = std::chrono::milliseconds(10000);
        return s;
    }
};

TEST_F(MailFixture, JobStepMailCarriesItsTextAndEveryAttachmentByteForByte)
{
    // Holds each byte value once, including NUL, CR and LF, so a step that treats the file as text
    // would show.
    std::string all256;
    for (int i = 0; i < 256; ++i)
        all256.push_back(static_cast<char>(i));
    const auto bin = folder / "bytes.bin";
    std::ofstream(bin, std::ios::binary) << all256;
    // The quotes would end the quoted file name in the MIME header; the part is expected under
    // "report _q_.pdf".
    const auto report = folder / "report \"q\".pdf";
    std::ofstream(report, std::ios::binary) << std::string(100000, 'r');
    const std::string longLine(250, 'w');
    // Mixes CR LF with bare LF, both of which must arrive as CR LF. The line with a single dot
    // would end the SMTP data if it were sent without an extra dot, and the 250 characters have to
    // be folded.
    GodNode& a = Action("mail", "ops@example.org", "Alert: sshd", "line1\r\nline2\n\nline3\n.\n" + longLine);
    a["Attach"].push_back().set_str(bin.string());
    // Lets the files passed in the call be attached, in addition to those listed under "Attach".
    a["Attach Reports"].set_int(1);
    ActionTaker taker(true, Settings());
    // The second report does not exist. It is left out and the mail still goes, unlike a file
    // listed under "Attach", whose failure stops the action in a later test.
    ASSERT_TRUE(taker.TakeNamedAction(god, "mail", {report.string(), (folder / "missing.pdf").string()}));

    EXPECT_EQ(peer.Envelope(1), "alerts@example.org\nops@example.org\n");
    const std::string mail = peer.Mail(1);
    // The headers, with the Date and the Message-ID (of the sender's domain) after the subject.
    const std::regex head("From: alerts@example\\.org\r\nTo: ops@example\\.org\r\nSubject: Alert: sshd\r\n"
                          "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                          "\\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"
                          "Message-ID: <[0-9a-f.]+@example\\.org>\r\nMIME-Version: 1\\.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"TessaronMIMESepStr\"\r\n\r\n--TessaronMIMESepStr\r\n"
                          "Content-Type: text/plain; charset=UTF-8; format=flowed\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n\r\n");
    // match_continuous ties the expression to the first byte, so no other header may come before
    // From.
    EXPECT_TRUE(std::regex_search(mail, head, std::regex_constants::match_continuous)) << mail.substr(0, 400);
    // Lines of 98, 98 and 54 characters; the "." line arrives as it was.
    const std::string body = "line1\r\nline2\r\n\r\nline3\r\n.\r\n" + std::string(98, 'w') + "\r\n" +
                             std::string(98, 'w') + "\r\n" + std::string(54, 'w') + "\r\n";
    EXPECT_NE(mail.find(body), std::string::npos);
    const std::string encoded = Part(mail, "bytes.bin");
    EXPECT_EQ(Decode64(encoded), all256);
    // getline() splits at the LF and leaves the CR in the line, hence the limit of 99 for lines of
    // 98 characters.
    std::istringstream lines(encoded);
    for (std::string l; std::getline(lines, l);)
        EXPECT_LE(l.size(), 99u);   // 98 and its CR
    EXPECT_EQ(Decode64(Part(mail, "report _q_.pdf")), std::string(100000, 'r'));
    EXPECT_EQ(mail.find("missing.pdf"), std::string::npos);
    // The closing boundary, then the CR LF of the end of data.
    EXPECT_EQ(mail.substr(mail.size() - 28), "\r\n--TessaronMIMESepStr--\r\n\r\n");
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(MailFixture, RefusedRecipientFailsWithTheServersText)
{
    GodNode& a = Action("mail", "reject@example.org", "s", "b");
    ActionTaker taker(false, Settings());
    EXPECT_FALSE(taker.SendMail(a));
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The server's reply is quoted whole, with the CR LF that ended it, after the command that it
    // answers.
    EXPECT_EQ(prompt.asked[0].text,
              "Error while sending mail\n\nCommand sent: RCPT\nServer answered: 550 5.1.1 No such user here\r\n");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
}

TEST_F(MailFixture, LineBreaksInHeadersAreRefusedWithNothingSent)
{
    // One bad field in each case: a subject that would start a Bcc header of its own, a recipient
    // ending in a line feed, and a sender with a NUL inside. The sender is built with an explicit
    // length of 3, since the literal would otherwise stop at the NUL.
    for (const auto& [to, subject, sender] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"a@b", "x\r\nBcc: c@d", "s@e"},
                                                                        {"a@b\n", "x", "s@e"},
                                                                        {"a@b", "x", std::string("s\0e", 3)}}) {
        MailSettings s = Settings();
        s.sender = sender;
        ActionTaker taker(true, s);
        EXPECT_FALSE(taker.SendMail(Action("m", to, subject, "b")));
    }
    // No connection at all, so the fields are checked before the server is contacted.
    EXPECT_EQ(peer.Connections(), 0);
}

TEST_F(MailFixture, UnreadableAttachmentFailsBeforeAnythingIsSent)
{
    GodNode& a = Action("mail", "ops@example.org", "s", "b");
    a["Attach"].push_back().set_str((folder / "empty.bin").string());
    // The file exists but has no bytes, and that is enough for the attachment to fail.
    std::ofstream(folder / "empty.bin").close();
    ActionTaker taker(false, Settings());
    EXPECT_FALSE(taker.TakeNamedAction(god, "mail", {}));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Couldn't attach the fileempty.bin");
    // The attachments are read before the connection is opened, so a failure leaves no half-sent
    // mail at the server.
    EXPECT_EQ(peer.Connections(), 0);
}

TEST_F(MailFixture, APeerThatNeverGreetsTimesOut)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port in the zeroed structure is 0, which lets the system choose a free one;
    // getsockname() then reads it back for the settings.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nothing accepts the connection, but the kernel completes it for a listening socket. The
    // client therefore connects and then waits in vain for the greeting.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    MailSettings s = Settings();
    s.port = ntohs(a.sin_port);
    s.replyTimeout = std::chrono::milliseconds(300);
    ActionTaker taker(false, s);
    EXPECT_FALSE(taker.SendMail(Action("m", "a@b", "s", "b")));
    ::close(listener);
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The time ran out before the first command, so the message names none and says that a reply
    // was awaited.
    EXPECT_EQ(prompt.asked[0].text, "Error while sending mail (command none, receiving response)");
}

TEST_F(MailFixture, MissingSenderIsStoredAsTessaron)
{
    god["admin"].erase("smtp_sender");
    EXPECT_EQ(ActionTaker::ReadMailSettings(god).sender, "Tessaron");
    // Reading the settings writes the default back into the tree, so the call has a side effect
    // beyond its result.
    EXPECT_TRUE(god["admin"]["smtp_sender"] == "Tessaron");
}

// The default sender "Tessaron" is not an address: the mail goes out from an address of this
// host with "Tessaron" as its shown name, and the setting stays as it was. UTF-8 text is
// declared UTF-8 and no folded line cuts one of its characters; bytes that are not UTF-8 are
// declared Latin-1.
TEST_F(MailFixture, DefaultSenderGoesOutAsAnAddressAndUtf8TextIsDeclaredUtf8)
{
    god["admin"].erase("smtp_sender");
    std::string accented;
    for (int i = 0; i < 60; ++i)
        accented += "\xC3\xA9";   // é, two bytes: after "x" the 98-byte fold falls inside the 49th
    Action("utf8", "ops@example.org", "Alert", "caf\xC3\xA9 \xE2\x82\xAC 12\nx" + accented);
    // 0xE9 followed by a line feed is no UTF-8 sequence, which makes this body the Latin-1 case.
    Action("latin", "ops@example.org", "Alert", "caf\xE9\n");
    ActionTaker taker(true, Settings());
    ASSERT_TRUE(taker.TakeNamedAction(god, "utf8", {}));
    ASSERT_TRUE(taker.TakeNamedAction(god, "latin", {}));
    // Sending builds an address from the name, but must not write that address back into the
    // settings.
    EXPECT_TRUE(god["admin"]["smtp_sender"] == "Tessaron");

    // The domain depends on the machine, so the expected texts are built from the same function
    // that the sender uses.
    const std::string domain = LocalMailDomain();
    ASSERT_FALSE(domain.empty());
    EXPECT_EQ(peer.Envelope(1), "tessaron@" + domain + "\nops@example.org\n");
    const std::string mail = peer.Mail(1);
    EXPECT_EQ(mail.rfind("From: Tessaron <tessaron@" + domain + ">\r\nTo: ops@example.org\r\n", 0), 0u)
        << mail.substr(0, 200);
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=UTF-8; format=flowed\r\n"), std::string::npos);
    EXPECT_NE(mail.find("caf\xC3\xA9 \xE2\x82\xAC 12\r\n"), std::string::npos);
    // Every line of the text part is whole UTF-8: the fold waited for the character's end.
    const std::string folded = "x" + accented.substr(0, 98) + "\r\n" + accented.substr(98) + "\r\n";
    // The text is 121 bytes: "x" and 60 characters of two bytes. Byte 98 is the first half of the
    // 49th, so the first line runs to 99 bytes and the second holds the other 22.
    EXPECT_NE(mail.find(folded), std::string::npos);
    EXPECT_NE(peer.Mail(2).find("charset=ISO-8859-1;"), std::string::npos);
}

TEST(MailSender, AnAddressIsKeptAndAnyOtherTextNamesAnAddressOfTheHost)
{
    // `header` is what follows "From:" and `envelope` the bare address given to the server. A text
    // without a usable address becomes the shown name: quoted if it holds a character such as a
    // comma or "@", encoded if it is not ASCII, and replaced by the default name if empty.
    struct Case {
        const char* sender;
        const char* header;
        const char* envelope;
    } cases[] = {
        {"alerts@example.org", "alerts@example.org", "alerts@example.org"},
        {" Alerts <alerts@example.org>", "Alerts <alerts@example.org>", "alerts@example.org"},
        {"Tessaron", "Tessaron <tessaron@host.example>", "tessaron@host.example"},
        {"", "Tessaron <tessaron@host.example>", "tessaron@host.example"},
        {"Log alerts, site 2", "\"Log alerts, site 2\" <tessaron@host.example>", "tessaron@host.example"},
        {"@", "\"@\" <tessaron@host.example>", "tessaron@host.example"},
        {"Caf\xC3\xA9", "=?UTF-8?B?Q2Fmw6k=?= <tessaron@host.example>", "tessaron@host.example"},
    };
    for (const Case& c : cases) {
        const MailSender s = SenderOf(c.sender, "host.example");
        EXPECT_EQ(s.header, c.header) << c.sender;
        EXPECT_EQ(s.envelope, c.envelope) << c.sender;
    }
    // Plain ASCII is valid UTF-8 and is declared so; the fallback is for bytes that do not decode,
    // such as a lone 0xE9.
    EXPECT_STREQ(BodyCharset("plain"), "UTF-8");
    EXPECT_STREQ(BodyCharset("\xE2\x82\xAC"), "UTF-8");
    EXPECT_STREQ(BodyCharset("caf\xE9"), "ISO-8859-1");
}

TEST_F(MailFixture, TenAlertMailsShareOneConnection)
{
    auto tree = std::make_shared<GodTree>("superusers");
    for (int i = 0; i < 10; ++i) {
        GodNode& alert = AddAlert(*tree, "a" + std::to_string(i));
        // All ten alerts have the same rule, so the one line checked below fires them together.
        AddRule(alert, {0, 0, "VALUE", "(NoType)->fmt->f", 0, 0, "x"});
        GodNode& copy = AddAction(alert, "mail" + std::to_string(i), AT_EMAIL);
        copy["email"].set_str("ops" + std::to_string(i) + "@example.org");
        copy["subject"].set_str("alert " + std::to_string(i));
        copy["body"].set_str("body");
    }
    AlertSnapshot snapshot;
    snapshot.alerts = tree;
    snapshot.mail = Settings();
    snapshot.logPath = folder / "Alerts" / "Alerts.log";
    RecordingAlerter alerter;
    {
        // The inner scope ends the engine before the peer's files are read; without it the mails
        // might still be on their way.
        AlertEngine engine(snapshot);
        TestLine line;
        line.Add("f", 0, "x");
        line.Check(engine);
    }   // destruction waits for the ten mails
    // The peer counts from 1 and the alerts from 0, so mail 1 must carry "alert 0". This also
    // checks that the mails go out in the order of the alerts.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(peer.Mail(i).find("Subject: alert " + std::to_string(i - 1) + "\r\n"), std::string::npos) << i;
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_TRUE(prompt.asked.empty());
}

// The number a mail, a command or a popup says it stands for ("This mail stands for 7 alerts."); 1 without it.
int64_t StandsFor(const std::string& text, const std::string& what)
{
    const std::string lead = "This " + what + " stands for ";
    const size_t at = text.find(lead);
    // atoll() stops at the first character that is not a digit, so the words after the number do
    // no harm.
    return at == std::string::npos ? 1 : std::atoll(text.c_str() + at + lead.size());
}

TEST_F(MailFixture, MergedAlertsAreCountedByTheActionsThatStandForThemAndLoggedAsMerged)
{
    // One alert, VALUE(Status) CONTAINS fail, with a mail, a command and a popup; 400 lines that
    // hold it, the first half while the actions wait (so that firings merge for certain).
    constexpr int kLines = 400;
    auto tree = std::make_shared<GodTree>("superusers");
    GodNode& alert = AddAlert(*tree, "fail");
    AddRule(alert, {0, 0, "VALUE", "(NoType)->fmt->Status", 0, 8, "fail"});
    GodNode& mail = AddAction(alert, "mail", AT_EMAIL);
    mail["email"].set_str("ops@example.org");
    mail["subject"].set_str("failures");
    mail["body"].set_str("A login failed.");
    // The script appends a line to this file at each run, holding the count it received in its
    // environment. The number of lines is then the number of runs, and their sum the number of
    // alerts they stood for.
    const auto counts = folder / "counts.txt";
    const auto script = folder / "count.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$" << kAlertCountVariable << "\" >> \"$1\"\n";
    // Without the execute permission the script could not be started by its path.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    GodNode& command = AddAction(alert, "cmd", AT_COMMAND);
    command["path"].set_str(script.string());
    command["params"].set_str("\"" + counts.string() + "\"");
    command["wait"].set_int(1);
    GodNode& popup = AddAction(alert, "pop", AT_POPUP);
    popup["title"].set_str("Failures");
    popup["message"].set_str("A login failed.");
    // The queue is one instance for the whole process, so popups left by an earlier test would be
    // counted here.
    PopupQueue::Instance().DropAll();

    AlertSnapshot snapshot;
    snapshot.alerts = tree;
    snapshot.mail = Settings();
    snapshot.logPath = folder / "Alerts" / "Alerts.log";
    RecordingAlerter alerter;
    AlertEngine::Stats stats;
    {
        AlertEngine engine(snapshot);
        engine.HoldActions(true);
        for (int i = 1; i <= kLines; ++i) {
            if (i == kLines / 2)
                engine.HoldActions(false);
            TestLine line;
            line.lineNumber = i;
            line.Add("Status", 0, "login failed");
            line.Check(engine);
        }
        // Finish() comes before the figures are taken, so that they cover actions still waiting at
        // that point.
        engine.Finish();
        stats = engine.GetStats();
    }

    // What was sent: the mails the peer received, the command's runs, the popups waiting.
    int64_t mails = 0, mailAlerts = 0;
    // Stops at the first number without a mail; how many there are depends on how the firings
    // happened to merge.
    for (int n = 1;; ++n) {
        const std::string text = peer.Mail(n);
        if (text.empty())
            break;
        ++mails;
        mailAlerts += StandsFor(text, "mail");
    }
    int64_t runs = 0, commandAlerts = 0;
    {
        std::ifstream in(counts);
        for (std::string l; std::getline(in, l);) {
            ++runs;
            commandAlerts += std::atoll(l.c_str());
        }
    }
    int64_t popups = 0, popupAlerts = 0;
    // Takes the popups out one by one until the queue is empty. The count stored with each must
    // agree with the sentence it shows, or with 1 where it shows none.
    while (auto next = PopupQueue::Instance().TakeNext()) {
        ++popups;
        popupAlerts += next->alerts;
        EXPECT_EQ(StandsFor(next->ShownMessage(), "popup"), next->alerts);
    }

    // What was recorded: one log entry per alert and action, those not taken marked merged.
    std::map<std::string, int64_t> entries;
    {
        auto log = AlertLog::Open(snapshot.logPath);
        for (int64_t i = 0; i < log->GetCount(); ++i) {
            AlertLogEntry e;
            ASSERT_TRUE(log->Read(i, e));
            // Entries are counted by the action text, which ends in " (merged)" for a firing that
            // another one stood for.
            ++entries[e.action];
        }
    }
    EXPECT_GT(stats.merged, 0);
    EXPECT_LT(mails, kLines);
    EXPECT_EQ(mailAlerts, kLines);
    EXPECT_EQ(entries["mail"], mails);
    // A mail that stands for 7 alerts leaves one "mail" entry and six "mail (merged)", so the two
    // kinds add up to the 400 lines whatever the merging did.
    EXPECT_EQ(entries["mail (merged)"] + mails, kLines);
    EXPECT_EQ(commandAlerts, kLines);
    EXPECT_EQ(entries["cmd"], runs);
    EXPECT_EQ(entries["cmd (merged)"] + runs, kLines);
    EXPECT_EQ(popupAlerts, kLines);
    EXPECT_EQ(entries["pop"] + entries["pop (merged)"], kLines);
    // Each of the 400 lines fires three actions, so 1,200 firings are accounted for, merged ones
    // included.
    EXPECT_EQ(stats.takenFirings, 3 * kLines);
    // The rows are read under the alerter's own lock, the one that protects them.
    std::lock_guard<std::mutex> hold(alerter.lock);
    // Merging concerns the actions only: the alerter still gets one row for each line.
    EXPECT_EQ(alerter.rows.size(), static_cast<size_t>(kLines));
    EXPECT_TRUE(prompt.asked.empty());
}

} // namespace

// ---- headers ------------------------------------------------------------------------

TEST(MailHeaders, HeaderTextIsEncodedWhenItIsNotPlainAscii)
{
    // The literals with "\xA9" are split before the "e" because a hexadecimal escape takes in as
    // many hex digits as follow, and "e" is one of them. Text that looks like an encoded word is
    // encoded although it is ASCII, since a reader would otherwise decode it.
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"Alert: sshd", "Alert: sshd"},
        {"", ""},
        {"Connexion d\xC3\xA9tect\xC3\xA9" "e", "=?UTF-8?B?Q29ubmV4aW9uIGTDqXRlY3TDqWU=?="},
        {"caf\xE9", "=?ISO-8859-1?B?Y2Fm6Q==?="},   // not UTF-8: Latin-1, as a log line reads
        {"looks =?like?= a word", "=?UTF-8?B?bG9va3MgPT9saWtlPz0gYSB3b3Jk?="},
        {"tab\there", "=?UTF-8?B?dGFiCWhlcmU=?="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodedHeaderText(c.text), c.encoded) << c.text;
    // A long text: several words of at most 66 characters, each whole UTF-8, on folded lines.
    std::string text;
    // Makes 200 bytes from characters of two and three bytes, so a cut at a fixed byte count would
    // soon fall inside one.
    for (int i = 0; i < 40; ++i)
        text += "\xC3\xA9\xE2\x82\xAC";   // "é€", 5 bytes
    const std::string encoded = EncodedHeaderText(text);
    std::string decoded;
    std::size_t words = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = encoded.find("\r\n ", start);
        const std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ++words;
        EXPECT_LE(word.size(), 66u) << word;
        ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        ASSERT_EQ(word.substr(word.size() - 2), "?=") << word;
        // The opening "=?UTF-8?B?" has 10 characters and the closing "?=" two, which leaves the
        // base64 text between them.
        const std::string bytes = Decode64(word.substr(10, word.size() - 12));
        EXPECT_STREQ(BodyCharset(bytes), "UTF-8") << "a word cuts a character";
        decoded += bytes;
        if (end == std::string::npos)
            break;
        // Skips the CR, the LF and the space that starts a folded line.
        start = end + 3;
    }
    // A word of 66 characters has room for 52 of base64 in whole groups of four, which is 39
    // bytes, so 200 bytes need at least six words.
    EXPECT_GT(words, 3u);
    EXPECT_EQ(decoded, text);
}

TEST(MailHeaders, DateIsInLocalTimeWithItsOffsetAndEnglishNames)
{
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv() calls below may invalidate the pointer that getenv()
    // returned.
    const std::string saved = old ? old : "";
    // Paris appears in November and in July to check that the offset follows the date, and St
    // John's has an offset that is not a whole number of hours.
    struct Case {
        const char* zone;
        std::time_t t;
        const char* date;
    } cases[] = {
        {"UTC", 0, "Thu, 1 Jan 1970 00:00:00 +0000"},
        {"Europe/Paris", 1700000000, "Tue, 14 Nov 2023 23:13:20 +0100"},
        {"Europe/Paris", 1690000000, "Sat, 22 Jul 2023 06:26:40 +0200"},
        {"America/St_Johns", 1700000000, "Tue, 14 Nov 2023 18:43:20 -0330"},
    };
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(MailDate(c.t), c.date) << c.zone;
    }
    // A variable that was not set is removed again, not left empty, so later tests see the
    // environment as it was. tzset() afterwards makes the C library take the zone back.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Two calls with the same domain, one right after the other, must still differ.
    EXPECT_NE(NewMessageId("example.org"), NewMessageId("example.org"));
    EXPECT_TRUE(std::regex_match(NewMessageId("example.org"), std::regex("<[0-9a-f.]+@example\\.org>")));
}

// What a mail program reads of the headers: the subject as it was written (UTF-8, or Latin-1
// bytes read as Latin-1), today's date, and a Message-ID of its own for every mail.
TEST_F(MailFixture, AMailProgramReadsTheSubjectTheDateAndAMessageIdOfItsOwn)
{
    // Pairs the bytes of the subject with what a reader should get from them in UTF-8. The last
    // one is long enough to need several encoded words, so it also checks that they are joined
    // without a gap.
    struct Case {
        std::string subject;
        std::string read;   // as UTF-8
    } cases[] = {
        {"Alert: sshd", "Alert: sshd"},
        {"Connexion d\xC3\xA9tect\xC3\xA9" "e", "Connexion d\xC3\xA9tect\xC3\xA9" "e"},
        {"caf\xE9", "caf\xC3\xA9"},
        {std::string(30, 'x') + " \xE2\x82\xAC " + std::string(80, 'y') + " \xC3\xA9",
         std::string(30, 'x') + " \xE2\x82\xAC " + std::string(80, 'y') + " \xC3\xA9"},
    };
    ActionTaker taker(false, Settings());
    // The mails are sent one after another, so case i becomes the peer's mail i + 1 below.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(taker.SendMail(Action("m" + std::to_string(i), "ops@example.org", cases[i].subject, "b"))) << i;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto mailFile = folder / ("mail" + std::to_string(i) + ".eml");
        const auto readFile = folder / ("read" + std::to_string(i) + ".txt");
        std::ofstream(mailFile, std::ios::binary) << peer.Mail(static_cast<int>(i) + 1);
        std::error_code ec;
        const std::string script = (std::filesystem::path(TESS_TEST_DATA) / "mail_headers.py").string();
        const pid_t pid = SpawnProcess({"/usr/bin/python3", script, mailFile.string(), readFile.string()}, SpawnOptions{}, ec);
        ASSERT_GT(pid, 0) << ec.message();
        // The script has to finish before its output is read; it writes three lines, in the order
        // subject, date, identifier.
        WaitProcess(pid, std::chrono::milliseconds(20000));
        std::istringstream read(ReadAll(readFile));
        std::string subject, date, id;
        std::getline(read, subject);
        std::getline(read, date);
        std::getline(read, id);
        EXPECT_EQ(subject, cases[i].read) << i;
        ASSERT_NE(date, "bad date") << i;
        ASSERT_FALSE(date.empty()) << i;
        // The date arrives as seconds since 1970; five minutes either way allow for a slow run.
        EXPECT_LE(std::llabs(std::stoll(date) - static_cast<long long>(std::time(nullptr))), 300) << i;
        EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9a-f.]+@example\\.org>"))) << id;
        ids.insert(id);
        // No byte from 0x80 up in the headers.
        const std::string mail = peer.Mail(static_cast<int>(i) + 1);
        // Cuts at the first empty line, so a byte above 0x7F in the body would not count.
        const std::string headers = mail.substr(0, mail.find("\r\n\r\n"));
        EXPECT_TRUE(std::all_of(headers.begin(), headers.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            << headers;
    }
    // The set drops duplicates, so its size equals the number of mails only if no identifier was
    // used twice.
    EXPECT_EQ(ids.size(), std::size(cases));
}

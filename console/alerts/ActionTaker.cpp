/*
 * Turns an action node of the configuration into a mail, a message, a started program or a queued
 * popup. TakeAction and TakeNamedAction choose the method by type number; the second also finds
 * the node and borrows the mail settings of its tree. Failed mails, messages and commands pass
 * through Report, which keeps the text and shows it unless quiet, while a malformed node or
 * unknown type just gives false. Programs that are not waited for go to one process-wide reaper
 * thread.
 */
#include "console/alerts/ActionTaker.h"

#include "common/platform/RegularFile.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Process.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/PopupQueue.h"
#include "common/config/ConfRights.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kCaption = "Tessaron";

// The started programs nobody waits for, reaped every 100 ms.
class ChildReaper {
public:
    // The flag is set under the lock so that Run cannot test it and then sleep through the
    // notification. The join must follow, as destroying a running std::thread ends the process.
    ~ChildReaper()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void Adopt(pid_t pid)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_children.push_back(pid);
        // The thread starts with the first pid; testing it under the lock keeps two callers from
        // starting two.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            if (m_children.empty()) {
                m_wake.wait(hold);
                continue;
            }
            // Polls a copy without the lock, so Adopt is not held up. Only finished pids are
            // erased afterwards: with {10, 11} listed, 10 ended and 12 adopted meanwhile, {11, 12}
            // remains.
            std::vector<pid_t> children = m_children;
            hold.unlock();
            std::vector<pid_t> done;
            for (const pid_t pid : children)
                if (WaitProcess(pid, std::chrono::milliseconds(0)))
                    done.push_back(pid);
            hold.lock();
            std::erase_if(m_children, [&](pid_t p) { return std::find(done.begin(), done.end(), p) != done.end(); });
            // Adopt and the destructor cut this pause short; the loop then tests m_stop again.
            m_wake.wait_for(hold, std::chrono::milliseconds(100));
        }
    }
    // Guards m_children, m_stop and the start of m_thread.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<pid_t> m_children;
    bool m_stop = false;
    std::thread m_thread;
};

ChildReaper& Reaper()
{
    // Built on first use, so a process that adopts nothing has no reaper; its destructor joins the
    // thread at program exit.
    static ChildReaper reaper;
    return reaper;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st{};
    // A folder can carry the execute bit too, hence the regular file test; stat follows links, so
    // a link to a program counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A program name without '/' looked up in PATH; empty when not found.
std::string FindInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // The default serves only an unset PATH. An empty entry means the current folder:
    // "/usr/bin::/bin" with "ls" tries /usr/bin/ls, ./ls and /bin/ls in that order.
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

std::string AlertCountNote(const char* what, int64_t alerts)
{
    if (alerts <= 1)
        return {};
    return std::string("This ") + what + " stands for " + std::to_string(alerts) + " alerts.";
}

void AdoptChildProcess(int pid)
{
    // A failed start has a negative pid, and to the system's wait calls zero or below means a
    // group or any child, not one program.
    if (pid > 0)
        Reaper().Adopt(pid);
}

ActionTaker::ActionTaker(bool quiet, MailSettings mail, std::string installPath)
    : m_quiet(quiet), m_mail(std::move(mail)), m_installPath(std::move(installPath))
{
}

ActionTaker::~ActionTaker()
{
    m_session.Quit();
}

void ActionTaker::Report(const std::string& text)
{
    // A later success does not clear this text, so it tells something only after a call that
    // reported a failure.
    m_lastError = text;
    if (!m_quiet)
        promptNotice(kCaption, text);
}

bool ActionTaker::TakeAction(int32_t type, const std::string& name, const GodNode& action, int64_t alerts)
{
    switch (type) {
    // No reports are passed on this path, so "Attach Reports" adds nothing here.
    case AT_EMAIL: return SendMail(action, {}, alerts);
    case AT_NET_SEND: return NetSend(action, alerts);
    case AT_COMMAND: return RunCommand(action, alerts);
    case AT_POPUP: return PopUp(name, action, alerts);
    case AT_NO_ACTION: return NoAction(action);
    default: return false;
    }
}

bool ActionTaker::SendMail(const GodNode& action)
{
    return SendMail(action, {});
}

bool ActionTaker::SendMail(const GodNode& action, const std::vector<std::string>& reports, int64_t alerts)
{
    MailContent mail;
    mail.to = ActionText(action, "email");
    mail.subject = ActionText(action, "subject");
    mail.body = ActionText(action, "body");
    if (const std::string note = AlertCountNote("mail", alerts); !note.empty())
        mail.body += "\n\n" + note;
    if (const GodNode* attach = action.find_child("Attach"); attach && attach->is_vec()) {
        for (const auto& file : *attach->vec_list()) {
            const std::string stored = file && file->is_str() ? file->str_value() : std::string();
            mail.attachments.push_back({MakeAbsolutePath(stored, m_installPath), AttachmentName(stored)});
        }
    }
    if (ActionInt(action, "Attach Reports") != 0) {
        for (const std::string& report : reports) {
            // Reading one byte leaves out reports that are missing or empty, so neither stops the
            // mail nor arrives as an empty attachment.
            std::FILE* f = OpenRegularFileStream(report);
            const bool readable = f && std::fgetc(f) != EOF;
            if (f)
                std::fclose(f);
            if (readable)
                mail.attachments.push_back({report, AttachmentName(report)});
        }
    }
    std::string error;
    const bool ok = m_session.Send(m_mail, mail, error);
    if (!ok) {
        Report(error);
        return false;
    }
    ++m_mailsSent;
    if (!m_keepSession)
        m_session.Quit();
    return true;
}

bool ActionTaker::IsRefusedHost(const std::string& host)
{
    // The host becomes an argument of its own, and smbclient would take a leading '-' as an
    // option.
    if (host.empty() || host.front() == '-')
        return true;
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= 32 || c == 127)
            return true;
    return false;
}

bool ActionTaker::NetSend(const GodNode& action, int64_t alerts)
{
    const std::string host = ActionText(action, "host");
    std::string message = ActionText(action, "message");
    if (const std::string note = AlertCountNote("message", alerts); !note.empty())
        message += "\n\n" + note;
    const auto fail = [this] {
        Report("Error creating the net send process");
        return false;
    };
    if (IsRefusedHost(host))
        return fail();
    std::FILE* input = std::tmpfile();
    if (!input)
        return fail();
    // The child shares this file's read position. The flush moves the buffered text into the file
    // and the seek goes back to its start; without them the child would find little or nothing to
    // read.
    const bool written = std::fwrite(message.data(), 1, message.size(), input) == message.size() &&
                         std::fflush(input) == 0 && ::lseek(::fileno(input), 0, SEEK_SET) == 0;
    if (!written) {
        std::fclose(input);
        return fail();
    }
    SpawnOptions options;
    options.stdinFd = ::fileno(input);
    options.discardOutput = true;
    std::error_code ec;
    const pid_t pid = SpawnProcess({"smbclient", "-M", host, "-N"}, options, ec);
    std::fclose(input);
    if (pid < 0)
        return fail();
    const auto exit = WaitProcess(pid, netSendTimeout);
    if (!exit) {
        // After the kill a second wait collects the child, so no zombie stays behind.
        KillProcess(pid, 9);
        WaitProcess(pid, std::chrono::milliseconds::max());
        return fail();
    }
    if (!exit->exited || exit->code != 0)
        return fail();
    return true;
}

// A quote switches grouping on or off anywhere in a word and marks a word as begun, so -t "a b" ""
// x"y z" gives -t, a b, an empty argument and xy z. An unclosed quote groups up to the end.
std::vector<std::string> ActionTaker::SplitParams(const std::string& params)
{
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : params) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                out.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is cleared before the next word.
            word.clear();
            inWord = false;
            continue;
        }
        word.push_back(c);
        inWord = true;
    }
    if (inWord)
        out.push_back(std::move(word));
    return out;
}

bool ActionTaker::RunCommand(const GodNode& action, int64_t alerts)
{
    const std::string path = ActionText(action, "path");
    const std::string params = ActionText(action, "params");
    std::string program;
    // A path with '/' is taken as it stands, and a bare name is looked up in PATH. If neither
    // gives an executable, program stays empty and xdg-open gets the path alone, without "params".
    if (path.find('/') != std::string::npos)
        program = IsExecutableFile(path) ? path : std::string();
    else if (!path.empty())
        program = FindInPath(path);
    std::vector<std::string> argv;
    if (!program.empty()) {
        argv.push_back(program);
        for (std::string& p : SplitParams(params))
            argv.push_back(std::move(p));
    } else {
        argv = {"xdg-open", path};
    }
    SpawnOptions options;
    // Only xdg-open still needs the search; any other program is already resolved.
    options.searchPath = program.empty();
    options.environment = {std::string(kAlertCountVariable) + "=" + std::to_string(std::max<int64_t>(alerts, 1))};
    std::error_code ec;
    const pid_t pid = path.empty() ? -1 : SpawnProcess(argv, options, ec);
    if (pid < 0) {
        Report("Cannot start the command " + path);
        return false;
    }
    // Without "wait" the pid passes to the reaper and true means only that the program started.
    // With it, the calling thread blocks until the program ends, however long that takes.
    if (ActionInt(action, "wait") == 0) {
        AdoptChildProcess(pid);
        return true;
    }
    // A command that is waited for did its work only when it ended with status 0.
    const std::optional<ProcessExit> end = WaitProcess(pid, std::chrono::milliseconds::max());
    if (end && end->exited && end->code == 0)
        return true;
    Report(!end            ? "The command " + path + " could not be waited for"
           : end->exited   ? "The command " + path + " ended with status " + std::to_string(end->code)
                           : "The command " + path + " was ended by signal " + std::to_string(end->signal));
    return false;
}

bool ActionTaker::PopUp(const std::string& name, const GodNode& action, int64_t alerts)
{
    const GodNode* title = action.find_child("title");
    const GodNode* message = action.find_child("message");
    // Both must be strings but may be empty; the result true means queued, not yet seen.
    if (!title || !title->is_str() || !message || !message->is_str())
        return false;
    PopupQueue::Instance().Enqueue({name, title->str_value(), message->str_value(), std::max<int64_t>(alerts, 1)});
    return true;
}

bool ActionTaker::NoAction(const GodNode&)
{
    return true;
}

MailSettings ActionTaker::ReadMailSettings(GodNode& god)
{
    MailSettings s;
    GodNode* admin = god.find_child("admin");
    // Without an admin map nothing is stored and the defaults of MailSettings are returned; a host
    // or port of another type likewise keeps its default.
    if (!admin || !admin->is_smp())
        return s;
    GodNode* sender = admin->find_child("smtp_sender");
    if (sender && sender->is_str())
        s.sender = sender->str_value();
    else
        conf_MakeChild(*admin, "smtp_sender").set_str("Tessaron");
    if (const GodNode* host = admin->find_child("smtp_host"); host && host->is_str())
        s.host = host->str_value();
    if (const GodNode* port = admin->find_child("smtp_port"); port && port->is_int())
        s.port = port->int_value();
    return s;
}

bool ActionTaker::TakeNamedAction(const std::string& name, const std::vector<std::string>& reports)
{
    return TakeNamedAction(g_god, name, reports);
}

bool ActionTaker::TakeNamedAction(GodNode& god, const std::string& name, const std::vector<std::string>& reports)
{
    const GodNode* alert = god.find_child("alert");
    const GodNode* actions = alert ? alert->find_child("actions") : nullptr;
    if (!actions || !actions->is_smp())
        return false;
    const GodNode* action = actions->find_child(name);
    if (!action || !action->is_smp())
        return false;
    const GodNode* type = action->find_child("type");
    if (!type || !type->is_int())
        return false;
    switch (type->int_value()) {
    case AT_EMAIL: {
        // The settings of this tree serve one mail only. The timeouts stay those given to this
        // object, and the saved settings return whether or not the mail went out, so later
        // TakeAction calls are unaffected.
        const MailSettings saved = m_mail;
        m_mail = ReadMailSettings(god);
        m_mail.connectTimeout = saved.connectTimeout;
        m_mail.replyTimeout = saved.replyTimeout;
        const bool ok = SendMail(*action, reports);
        m_mail = saved;
        return ok;
    }
    // No alert count is passed here or below, so the default of 1 applies: no note in the text,
    // and a command sees 1.
    case AT_NET_SEND: return NetSend(*action);
    case AT_COMMAND: return RunCommand(*action);
    case AT_POPUP: return PopUp(name, *action);
    case AT_NO_ACTION: return NoAction(*action);
    default: return false;
    }
}

#include "console/frame/ui/PrintedFile.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace {

void SayNotPrinted(const std::string& failure)
{
    promptMessage("Tessaron", "Cannot print to the file " + failure, PromptIcon::Error);
}

} // namespace

std::optional<QString> PrintedFile::Prepare(const QString& chosen)
{
    m_target.clear();
    m_temp.reset();
    if (chosen.isEmpty())
        return QString();   // a printer: nothing of ours is written
    m_target = chosen.toStdString();
    // Refused before anything is printed: the reason is the writer's own.
    if (const std::string refusal = NamedOutputRefusal(m_target); !refusal.empty()) {
        SayNotPrinted(m_target + " (" + refusal + ")");
        return std::nullopt;
    }
    if (!m_question.AskReplace({std::filesystem::path(m_target)}))
        return std::nullopt;
    m_temp = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tessaron-print-XXXXXX.pdf"));
    if (!m_temp->open()) {
        SayNotPrinted(m_target + " (no temporary file could be made: " + m_temp->errorString().toStdString() + ")");
        m_temp.reset();
        return std::nullopt;
    }
    m_temp->close();
    return m_temp->fileName();
}

bool PrintedFile::Finish(bool printed)
{
    if (m_target.empty() || !m_temp)
        return true;
    const std::unique_ptr<QTemporaryFile> temp = std::move(m_temp);
    if (!printed)
        return true;   // what was at the chosen name stays as it was
    std::error_code ec;
    const std::optional<std::string> bytes = ReadFileBytes(temp->fileName().toStdString(), ec);
    if (!bytes) {
        SayNotPrinted(m_target + " (the printed file could not be read back: " + ec.message() + ")");
        return false;
    }
    // Asked before the print began: the file agreed to then is replaced; another one put at its
    // name since is asked about again.
    AtomicFileWriter writer(m_target, 0666);
    writer.namedOutput(nullptr, &m_question);
    if (writer.open(ec) && writer.write(*bytes, ec) && writer.commit(ec))
        return true;
    const std::string failure = writer.failureText(ec);
    writer.abort();
    SayNotPrinted(failure);
    return false;
}

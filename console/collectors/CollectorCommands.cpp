// The commands the poller sends a collector, and the transfers of files that
// follow some of them (the generated configuration up, a collector's file down).

#include "console/collectors/ThreadScanner.h"

#include "common/config/GodNode.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileCrc32.h"
#include "console/collectors/CollectorConf.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"

bool ThreadScanner::SendCollectorCommand(const std::string& address, const std::string& text)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return false;
    CollectorEntry* entry = FindEntry(address);
    if (!entry || !entry->connected || !entry->socket)
        return false;
    return entry->socket->SendText(text, m_options.sendTimeoutMs);
}

bool ThreadScanner::Download(const std::string& address, const std::string& file, int port)
{
    return SendCollectorCommand(address, "DOWNLOAD " + file + " " + std::to_string(port));
}

bool ThreadScanner::UploadConf(const std::string& address)
{
    const std::string name = CollectorNameOfIP(address);
    return SendCollectorCommand(address, "UPLCONF " + name + "_godconf.gcf " + std::to_string(TransferPort()));
}

std::filesystem::path ThreadScanner::GeneratedConfPath(const std::string& address)
{
    return GeneratedConfFile(m_options.configFolder, CollectorNameOfIP(address));
}

bool ThreadScanner::SendConfCrc(const std::string& address)
{
    const std::uint32_t crc = FileCrc32(GeneratedConfPath(address).string());
    char text[32];
    std::snprintf(text, sizeof text, "CONFCRC %x", crc);
    return SendCollectorCommand(address, text);
}

int ThreadScanner::TransferPort()
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return kDefaultTransferPort;
    const GodNode* admin = God().find_child("admin");
    const GodNode* port = admin ? admin->find_child("files_transfert_port") : nullptr;
    return port && port->is_int() ? port->int_value() : kDefaultTransferPort;
}

std::string ThreadScanner::CollectorNameOfIP(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    return ::CollectorNameOfIP(God(), address);
}

std::string ThreadScanner::CollectorIPOfCollect(const std::string& collect)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    return ::CollectorIPOfCollect(God(), collect);
}

bool ThreadScanner::BuildCollectorGodconf(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return false;
    return ::BuildCollectorGodconf(God(), address, m_options.configFolder);
}

namespace {

// False, with `text` put in `error` when one is asked for.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

}  // namespace

bool ThreadScanner::UploadConfiguration(const std::string& address, std::string* error)
{
    const std::filesystem::path file = GeneratedConfPath(address);
    if (!std::filesystem::is_regular_file(file))
        return Fail(error, "The configuration of the collector was not generated");
    const int port = TransferPort();
    PrepareReloadWait(address);
    if (!UploadConf(address))
        return Fail(error, "The collector " + address + " is not connected");
    DwlUpl transfer(address, port, file.string());
    if (transfer.ErrorFlag())
        return Fail(error, transfer.ErrorText());
    if (!transfer.SendFile())
        return Fail(error, transfer.ErrorText());
    return true;
}

bool ThreadScanner::DownloadCollectorFile(const std::string& address, const std::string& remoteName,
                                          const std::filesystem::path& localFile, std::string* error)
{
    const int port = TransferPort();
    if (!Download(address, remoteName, port))
        return Fail(error, "The collector " + address + " is not connected");
    DwlUpl transfer(address, port, localFile.string());
    if (transfer.ErrorFlag())
        return Fail(error, transfer.ErrorText());
    if (!transfer.ReceiveFile())
        return Fail(error, transfer.ErrorText());
    return true;
}


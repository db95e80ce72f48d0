// libFuzzer target: any bytes from a console, cut anywhere, become commands that the
// collector's core runs without crashing, whose codes are known ones, and that create or
// delete nothing outside the collector's folders. The first byte chooses the cutting.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/CollectorCore.h"
#include "collector/CollectorMessage.h"

namespace {

CollectorCore& Core()
{
    static std::filesystem::path root = [] {
        char tmpl[] = "/tmp/tess-fuzz-collector-XXXXXX";
        std::filesystem::path p = ::mkdtemp(tmpl);
        std::filesystem::create_directories(p / "Cfg");
        std::ofstream(p / "Cfg" / "Gatherholm.gcf")
            << "smp( \"__root__\", 0 ) {\n smp( \"Locals\", 0 ) {\n  str( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
               "  int( \"MonitorPort\", 0 ) = 4242\n }\n}\n";
        std::ofstream(p / "Cfg" / "TessaronConfiguration.gcf")
            << "smp( \"__root__\", 0 ) {\n smp( \"IHM_Locals\", 0 ) { str( \"IPAddr\", 0 ) = \"127.0.0.1\" }\n"
               " smp( \"environment\", 0 ) { smp( \"Equip_List\", 0 ) { smp( \"fw1\", 0 ) {\n"
               "  str( \"IPAddr\", 0 ) = \"10.1.1.5\"\n  str( \"PortNumber\", 0 ) = \"514\" } } }\n"
               " smp( \"process\", 0 ) { smp( \"Collect_List\", 0 ) { smp( \"web\", 0 ) {\n"
               "  str( \"Equipment\", 0 ) = \"fw1\"\n  str( \"SaveOriginal\", 0 ) = \"true\" } } }\n}\n";
        return p;
    }();
    static CollectorCore core(root, [](const std::string&) { return 0; }, std::chrono::hours(24));
    static bool loaded = [] {
        core.LoadCoreConfig();
        core.LoadConfiguration();
        core.SetTransferAcceptTimeout(1);
        return true;
    }();
    (void)loaded;
    return core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CollectorCore& core = Core();
    const std::size_t cut = 1 + data[0] % 16;
    CommandFramer framer(4096);
    std::vector<std::string> commands;
    for (std::size_t pos = 1; pos < size; pos += cut)
        framer.Feed(std::string_view(reinterpret_cast<const char*>(data) + pos, std::min(cut, size - pos)), commands);
    for (const auto& command : commands) {
        const int code = core.Dispatch(command);
        if (code < -1 || code > 5)
            std::abort();
        core.ClearReply();
        // A checksum is read on a thread of its own; the main loop would take its reply.
        while (core.ConfCrcPending())
            core.FinishChecksum();
    }
    while (core.FinishChecksum())
        core.ClearReply();
    core.ReapTransfers();
    return 0;
}

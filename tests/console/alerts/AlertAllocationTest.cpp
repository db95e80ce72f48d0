// The per-line work of the alert engine allocates nothing while no alert
// holds (after the first line of a format): counted by replacing the global
// allocation functions of this test program.

#include "AlertTestSupport.h"

#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced functions pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace alerts_test;

namespace {

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(AlertAllocation, LinesThatFireNothingAllocateNothing)
{
    const std::filesystem::path folder = TempFolder("alloc");
    auto tree = std::make_shared<GodTree>("superusers");
    for (int i = 0; i < 50; ++i) {
        GodNode& a = AddAlert(*tree, "a" + std::to_string(i));
        AddRule(a, {0, 0, "VALUE", "(NoType)->fmt->host", 0, RC_EQUAL, "nohost" + std::to_string(i)});
        AddRule(a, {1, 0, "VALUE", "(NoType)->fmt->msg", 0, RC_CONTAINS, "fail"});
        AddRule(a, {1, 0, "VALUE", "(NoType)->fmt->ip", 3, RC_IPMASK, "10.255.255.255"});
        AddRule(a, {1, 0, "COUNT", "(NoType)->fmt->user", 0, RC_GREATER, "3"});
        AddAction(a, "x", AT_NO_ACTION);
    }
    // Two alerts evaluated in full on every line (no gate), never holding.
    GodNode& b = AddAlert(*tree, "b");
    AddRule(b, {0, 1, "VALUE", "(NoType)->fmt->msg", 0, RC_CONTAINS, "zzz"});
    AddRule(b, {2, 0, "VALUE", "(NoType)->fmt->ip", 3, RC_EQUAL, "1.2.3.4", "", 1});
    AddAction(b, "x", AT_NO_ACTION);
    AlertSnapshot snapshot;
    snapshot.alerts = tree;
    snapshot.logPath = folder / "Alerts" / "Alerts.log";
    AlertEngine engine(snapshot);
    std::vector<std::unique_ptr<TestLine>> lines;
    for (int i = 0; i < 100; ++i) {
        auto line = std::make_unique<TestLine>();
        line->lineNumber = i + 1;
        line->Add("host", 0, i % 2 ? "web01" : "nohost7x")
            .Add("msg", 0, "Accepted password")
            .Add("ip", 3, "10.1.2.3", static_cast<int32_t>(0x0A010203))
            .Add("user", 0, "alice");
        line->Build();
        lines.push_back(std::move(line));
    }
    lines[0]->Check(engine);   // the first line of the format makes its plan
    g_allocations = 0;
    g_counting = true;
    for (auto& line : lines)
        engine.CheckEvent(&line->logFormat, line->text.c_str(), static_cast<int>(line->text.size()),
                          line->parsed->count, line->parsed.get());
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(engine.GetStats().fired, 0);
    std::filesystem::remove_all(folder);
}

} // namespace

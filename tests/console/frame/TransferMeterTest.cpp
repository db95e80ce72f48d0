// Counter, rate and activity figures of the transfer progress dialog.
#include "console/frame/TransferMeter.h"

#include <gtest/gtest.h>


namespace {

TEST(TransferMeter, SizeTextKB)
{
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "      0 KB"},          {1, "      1 KB"},   {1024, "      1 KB"}, {2048, "      2 KB"},
        {5000000, "   4 882 KB"},   {-5, "      1 KB"},   {1048576, "    1024 KB"},
        {3221225472LL, "3 145 728 KB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(TransferMeter::SizeTextKB(size), text) << size;
}

TEST(TransferMeter, SizeTextAuto)
{
    const std::vector<std::tuple<std::int64_t, int, std::string>> cases = {
        {1024, 2, "1024.00 bytes"}, {1025, 2, "1.00 KB"}, {1048576, 2, "1024.00 KB"},
        {1048577, 0, "1 MB"},       {-3000, 1, "-3000.0 bytes"}, {5000000, 0, "5 MB"},
    };
    for (const auto& [size, decimals, text] : cases)
        EXPECT_EQ(TransferMeter::SizeTextAuto(size, decimals), text) << size;
}

TEST(TransferMeter, DownloadCounterUsesGivenTotal)
{
    TransferMeter meter(true, "   4 882 KB");
    meter.Tick(5000000, 0);
    EXPECT_EQ(meter.CounterText(), "   4 882 KB of    4 882 KB");
}

TEST(TransferMeter, UploadCounterUsesFileSize)
{
    TransferMeter meter(false, "ignored");
    meter.Tick(2048, 5000000);
    EXPECT_EQ(meter.CounterText(), "      2 KB of 5 MB");
}

TEST(TransferMeter, RateIsAverageWithIntegerDivision)
{
    TransferMeter meter(true, "");
    for (int tick = 1; tick <= 20; ++tick)
        meter.Tick(2097152LL * tick / 20, 0);
    EXPECT_EQ(meter.BytesCounted(), 2097152);
    EXPECT_EQ(meter.Ticks(), 20);
    EXPECT_EQ(meter.RateText(), "1023.99 KB/s");
}

TEST(TransferMeter, BarWrapsAfterHundred)
{
    TransferMeter meter(true, "");
    std::vector<int> positions;
    for (int i = 0; i < 13; ++i)
        positions.push_back(meter.NextBarPosition());
    EXPECT_EQ(positions, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 10}));
}

} // namespace

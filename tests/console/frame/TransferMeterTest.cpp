// Counter, rate and activity figures of the transfer progress dialog.
#include "console/frame/TransferMeter.h"

#include <gtest/gtest.h>


namespace {

TEST(TransferMeter, DownloadCounterUsesGivenTotal)
{
    // The total is shown as passed in, padding included; 5000000 / 1024 is 4882.8, cut to 4 882.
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
    // Tick takes the running total, not an increment; the last call passes 2097152.
    for (int tick = 1; tick <= 20; ++tick)
        meter.Tick(2097152LL * tick / 20, 0);
    EXPECT_EQ(meter.BytesCounted(), 2097152);
    EXPECT_EQ(meter.Ticks(), 20);
    // 2097152 / 20 truncates to 104857 bytes a tick; at ten ticks a second that is 1048570 bytes,
    // or 1023.99 KB, not 1024.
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

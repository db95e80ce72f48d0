#include "console/frame/TransferMeter.h"

#include <charconv>
#include <cstdio>

TransferMeter::TransferMeter(bool download, std::string totalText)
    : m_download(download), m_totalText(std::move(totalText))
{
}

void TransferMeter::Tick(std::int64_t bytesDone, std::int64_t fileSize)
{
    m_counted += bytesDone - m_lastSeen;
    m_lastSeen = bytesDone;
    const std::string total = m_download ? m_totalText : SizeTextAuto(fileSize, 0);
    m_counterText = SizeTextKB(bytesDone) + " of " + total;
    ++m_ticks;
    const std::int64_t rate = m_counted / m_ticks * 10; // ticks are 100 ms apart
    m_rateText = SizeTextAuto(rate, 2) + "/s";
}

int TransferMeter::NextBarPosition()
{
    const int position = m_barPosition;
    m_barPosition += 10;
    if (m_barPosition > 100)
        m_barPosition = 0;
    return position;
}

namespace {

// Number of times the size is divided by 1024 until the quotient is 1024 or
// less (at most maxSteps times); sizes of 1024 or less take no step.
int SizeSteps(std::int64_t size, int maxSteps, double& divisor)
{
    int steps = 0;
    divisor = 1.0;
    while (size > 1024 && steps < maxSteps && static_cast<double>(size) / divisor > 1024.0) {
        divisor *= 1024.0;
        ++steps;
    }
    return steps;
}

} // namespace

std::string TransferMeter::SizeTextAuto(std::int64_t size, int decimals)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "??"};
    double divisor = 1.0;
    const int steps = SizeSteps(size, 6, divisor);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(size) / divisor,
                                      std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return std::string(buffer, result.ptr) + ' ' + units[steps];
}

std::string TransferMeter::SizeTextKB(std::int64_t size)
{
    double divisor = 1.0;
    const int steps = SizeSteps(size, 4, divisor);
    const long long k = static_cast<long long>(size / 1024);
    char buffer[64];
    switch (steps) {
    case 0:
        std::snprintf(buffer, sizeof buffer, "      %d KB", size != 0 ? 1 : 0);
        break;
    case 1:
        std::snprintf(buffer, sizeof buffer, "    %3lld KB", k);
        break;
    case 2:
        std::snprintf(buffer, sizeof buffer, " %3lld %03lld KB", k / 1000, k % 1000);
        break;
    default: // three steps and more: millions of kilobytes
        std::snprintf(buffer, sizeof buffer, "%lld %03lld %03lld KB", k / 1000000, (k % 1000000) / 1000, k % 1000);
        break;
    }
    return buffer;
}

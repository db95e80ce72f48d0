/*
 * Turns running byte counts into the counter text, rate text and bar positions of a transfer
 * display.
 */
#include "console/frame/TransferMeter.h"

#include "console/frame/SharedHelpers.h"

TransferMeter::TransferMeter(bool download, std::string totalText)
    : m_download(download), m_totalText(std::move(totalText))
{
}

void TransferMeter::Tick(std::int64_t bytesDone, std::int64_t fileSize)
{
    // Adds just the growth since the previous tick, so m_lastSeen must be updated afterwards.
    m_counted += bytesDone - m_lastSeen;
    m_lastSeen = bytesDone;
    const std::string total = m_download ? m_totalText : FormatSizeAuto(fileSize, 0);
    m_counterText = FormatSizeKB(bytesDone) + " of " + total;
    ++m_ticks;
    // An average over all ticks: 50000 bytes in 4 ticks give 12500 * 10 = 125000 per second.
    const std::int64_t rate = m_counted / m_ticks * 10; // ticks are 100 ms apart
    m_rateText = FormatSizeAuto(rate, 2) + "/s";
}

int TransferMeter::NextBarPosition()
{
    // Saved before the step, so 100 is still returned once before the bar restarts at 0.
    const int position = m_barPosition;
    m_barPosition += 10;
    if (m_barPosition > 100)
        m_barPosition = 0;
    return position;
}

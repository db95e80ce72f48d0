#pragma once
// The figures of the transfer progress dialog, one update per 100 ms tick:
// the "done of total" text, the average rate since the dialog opened and the
// activity bar (it moves to show that the transfer runs, not its share).
// Not thread-safe: the dialog's GUI thread owns it.

#include <cstdint>
#include <string>

class TransferMeter {
public:
    // download: counters are bytes received, the total is totalText as given
    // (usually FormatSizeKB of the size); upload: counters are bytes sent of
    // the file size (FormatSizeAuto with 0 decimals).
    TransferMeter(bool download, std::string totalText);

    // One tick with the transfer's counters: bytes done so far and, for an
    // upload, the file size.
    void Tick(std::int64_t bytesDone, std::int64_t fileSize);
    // The bar position for this tick: 0, 10, ..., 100, then 0 again.
    int NextBarPosition();

    const std::string& CounterText() const { return m_counterText; }
    const std::string& RateText() const { return m_rateText; }
    std::int64_t BytesCounted() const { return m_counted; }
    int Ticks() const { return m_ticks; }

private:
    bool m_download;
    std::string m_totalText;
    std::int64_t m_lastSeen = 0;
    std::int64_t m_counted = 0;
    int m_ticks = 0;
    int m_barPosition = 0;
    std::string m_counterText;
    std::string m_rateText;
};

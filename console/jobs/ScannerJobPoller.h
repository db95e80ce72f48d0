#pragma once
// The job collects' view of the console's collector poller (ThreadScanner):
// the poller of the moment is looked up at every call, so a poller made
// again at log-on is used as soon as it exists. Thread-safe as the poller is.

#include "console/jobs/JobCollectManager.h"

#include <functional>
#include <memory>

class ThreadScanner;

class ScannerJobPoller : public JobCollectPoller {
public:
    explicit ScannerJobPoller(std::function<std::shared_ptr<ThreadScanner>()> poller);
    int IsConnected(const std::string& address) override;
    bool StartCollect(const std::string& address, const std::string& collect) override;
    bool StartCollectAnswered(const std::string& address, const std::string& collect, std::string* refusal) override;
    bool BringConfigurationUpToDate(const std::string& address, std::string* why) override;
    bool StopCollect(const std::string& address, const std::string& collect) override;
    bool SetConsumer(const std::string& address, int kind, bool on) override;
    int WaitJobEvent(const std::string& address, std::chrono::milliseconds timeout) override;
    bool TryTakeForwarded(const std::string& address) override;
    std::string PeekJobLine(const std::string& address) override;
    void DropJobLine(const std::string& address) override;
    std::map<std::string, std::uint64_t> TakeJobDropped(const std::string& address) override;

private:
    std::function<std::shared_ptr<ThreadScanner>()> m_poller;
};

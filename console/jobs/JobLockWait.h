#pragma once
// How long the jobs room waits for the configuration lock ("godlock") before
// it gives up and says "The configuration is busy".

#include <chrono>

inline constexpr auto kGodLockWait = std::chrono::seconds(10);

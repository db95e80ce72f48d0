#pragma once
// The status text that the job list shows for a job: plain formatting over
// the engine's status, stage and progress counters. No state; thread-safe as
// the engine's locked reads are.

#include <cstdint>
#include <string>

class JobEngine;

// What the status text is made of.
struct JobStatusInfo {
    int status = -1;           // JobStatus, -1 for a job the engine does not know
    int stage = -1;            // the running step counted from 0
    int stepCount = 0;
    int64_t eventCurrent = 0;
    int64_t eventTotal = -1;   // shown only when above 0
    std::string kindName;      // the running step's kind name
    std::string itemName;      // the running step's item name
    bool scheduled = false;    // the scheduler holds a pending run of this job
    std::string lastFailure;   // idle: how its last run failed (JobEngine::GetLastFailure), else empty
};

// "Stand by" or "Idle" (the text of an idle job).
std::string JobIdleText(bool scheduled);
// The text of a status: "Stand by", "Idle", "Performing (...) : kind item", "Stopping", "Paused", "...".
// An idle job whose last run failed adds " - Last run failed " and how ("Idle - Last run failed at
// stage 1 : Apply Filter FW->sshauth : Cannot open the file : /logs/auth.log").
std::string FormatJobStatus(const JobStatusInfo& info);
// Reads the job's status from the engine (and its scheduler) and formats it.
JobStatusInfo ReadJobStatus(const JobEngine& engine, const std::string& job);
std::string JobStatusText(const JobEngine& engine, const std::string& job);
// "Stand by" when the engine's scheduler holds a pending run of the job, else "Idle"; with how its
// last run failed, as FormatJobStatus writes it.
std::string JobIdleText(const JobEngine& engine, const std::string& job);

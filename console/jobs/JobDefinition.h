#pragma once
// JobDefinition: the job that the definition page holds while the user
// writes it (its ordered steps, whether it was loaded from a stored job and
// under which name), and the operations of the page that are not widgets:
// load, remove, move, the row texts and the save with its checks, questions
// (through the installed Prompt) and history. Plain value; one thread.

#include "console/jobs/JobEngine.h"

#include <array>
#include <string>
#include <vector>

class JobDefinition {
public:
    std::vector<SubJob> steps;
    bool editing = false;      // filled from a stored job
    std::string loadedName;    // the job it was filled from

    void Reset();
    // Fills the steps from the stored job; false (nothing changed) when the engine has no such job.
    // `comment`, `stopOnFailure`, `deleteResultsOnFailure` receive the job's fields.
    bool Load(JobEngine& engine, const std::string& name, std::string& comment, bool& stopOnFailure,
              bool& deleteResultsOnFailure);
    // Removes step `index`; returns the index to select afterwards (-1: none left, or a bad index).
    int Remove(int index);
    // Moves step `index` by `delta` (-1 up, +1 down); the new index, or -1 when it would leave the list.
    int Move(int index, int delta);
    // The three column texts of a step: kind name, name, parameters joined with ", " (stored ".\"
    // paths shown under `installPath`).
    static std::array<std::string, 3> RowTexts(const SubJob& step, const std::string& installPath);
    // Checks and writes the job: the name check ("Job name"), at least one step, refusal while a
    // job of that name is not idle, the overwrite question; then replaces the stored job and records
    // Create or Modify. False (engine unchanged) when refused.
    bool Save(JobEngine& engine, const std::string& name, const std::string& comment, bool stopOnFailure,
              bool deleteResultsOnFailure);
};

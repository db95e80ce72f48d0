#pragma once
// What the job step dialogs read and decide without widgets: the items a
// step of each kind can name (from the configuration), the duration fields
// of an Apply Collect step, and the Enable/Disable choice of the rule and
// data mapping steps. Reads the configuration under "godlock".

#include <cstdint>
#include <string>
#include <vector>

struct SubJob;

// The item names a step of `kind` can name, sorted; empty when the list is missing, of another
// node kind, or "godlock" could not be taken.
std::vector<std::string> JobItemNames(int32_t kind);

// The leading decimal integer of a field (leading blanks and a sign allowed); 0 without digits.
int64_t LeadingDecimal(const std::string& text);
// hours * 3600 + minutes * 60 + seconds, each field read by LeadingDecimal.
int64_t CollectDurationSeconds(const std::string& hours, const std::string& minutes, const std::string& seconds);
// The three fields ("1", "0", "0" when `params` is empty) that show a stored duration.
void CollectDurationFields(const std::vector<std::string>& params, std::string& hours, std::string& minutes,
                           std::string& seconds);
// True when the stored params select "Disable": exactly one entry, equal to "Disable".
bool ParamsSelectDisable(const std::vector<std::string>& params);

// Why the steps cannot run together, in words for the person who saves the job; empty when they
// can. Refused: an Apply Collect step whose collect is missing or has no log format it can read
// ("(NO FILTER)" among them: the step analyses the collect's lines with its format); an Apply
// Filter or Apply Signature step whose source is a collect, and an Apply Query step whose query
// reads a collect (those steps read files). Reads the configuration under "godlock".
std::string JobStepsRefusal(const std::vector<SubJob>& steps);

#pragma once
// Back/forward history of the navigation items the user chose: the slots
// visited, oldest first, and the index of the current entry. Not thread-safe
// (UI thread only).

#include <optional>
#include <vector>

class NavHistory {
public:
    // Result of a step back or forward.
    struct Step {
        std::optional<int> slot;  // the slot to select, none when the history is empty
        bool disableButton = false; // the step hit the edge: disable that button of slot 0
    };

    // A user selection: drops the entries after the current one, appends the slot.
    void Visit(int slot);
    Step Back();
    Step Forward();

    const std::vector<int>& entries() const { return m_entries; }
    int position() const { return m_pos; }  // -1 when empty

private:
    Step At() const;

    std::vector<int> m_entries;
    int m_pos = -1;
};

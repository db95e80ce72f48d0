/*
 * Takes a snapshot of the entry, applies the change to the tree, then writes it. When the write
 * fails, the snapshot goes back first and only then is the failure said and recorded, so both
 * callbacks run against the restored tree.
 */
#include "common/config/WrittenChange.h"

#include "common/config/ConfigHooks.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <memory>

EntryWrite conf_WriteEntryChange(const EntryChange& c)
{
    if (!c.parent || !c.change)
        return EntryWrite::NotMade;
    // What the entry held before, to be put back whole when the change cannot be written.
    std::unique_ptr<GodNode> kept;
    // A null `kept` after this means the container had no such key, so taking the change back
    // erases the key instead of restoring it.
    if (const GodNode* before = c.parent->is_smp() ? c.parent->find_child(c.key) : nullptr) {
        kept = std::make_unique<GodNode>();
        kept->assign(*before);
    }
    if (!c.change())
        return EntryWrite::NotMade;
    std::filesystem::path failed;
    // Without a `write` function the change counts as written.
    if (!c.write || c.write(failed))
        return EntryWrite::Written;
    if (kept) {
        (*c.parent)[c.key] = std::move(*kept);
    } else if (c.parent->is_smp()) {
        c.parent->erase(c.key);
    }
    const std::string words = conf_UnwrittenText(failed, c.what, c.done);
    if (c.say)
        c.say(words);
    else
        promptMessage("Tessaron", words, PromptIcon::Error);
    if (c.attempt >= 0) {
        if (c.record)
            c.record(c.attempt, c.module, c.item);
        else
            confAddHistory(c.attempt, c.module, c.item);
    }
    return EntryWrite::NotWritten;
}

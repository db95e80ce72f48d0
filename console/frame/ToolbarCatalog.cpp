/*
 * Holds the fixed tables that tie toolbar ids to command ids and command ids to tooltip texts,
 * with the lookups over them. FindToolbarResource leads from a toolbar id to its buttons, and each
 * button id can then be passed to GetTooltipText. Nothing ties the two tables together: command
 * 32780 has a button but no tooltip, 10202 a tooltip but no button here. Toolbars are searched one
 * after another, tooltips by binary search, so only the tooltips depend on their order.
 */
#include "console/frame/ToolbarCatalog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr int tb10195[] = {10196, 10197};
constexpr int tb10190[] = {10191, 10192, 10193};
constexpr int tb128[] = {32780};
constexpr int tb242[] = {32815, 32816, 32817};
constexpr int tb10230[] = {10231, 10232, 10233};
// Entries stand in button order, not by number: after add, modify and delete come run, stop,
// manage and refresh. Sorting them would rearrange the toolbar.
constexpr int tb10225[] = {10226, 10227, 10228, 10422, 10423, 10412, 10421};
constexpr int tb10245[] = {10246, 10247, 10248, 10406};
constexpr int tb161[] = {32781, 33836, 32782};
constexpr int tb485[] = {33889, 33888};
constexpr int tb18201[] = {18303, 18304, 18305, 18307, 18301, 18302, 18306, 18308};
constexpr int tb271[] = {32843};
constexpr int tb10176[] = {10177, 10178, 10179};
constexpr int tb10235[] = {10236, 10237, 10238, 10239};
constexpr int tb10285[] = {10286, 10287, 10288};
constexpr int tb10270[] = {10271, 10272, 10273, 10403, 10414};
// The first four commands are those of tb501; this toolbar adds 32940. A command may thus sit on
// several toolbars and has one tooltip for all of them.
constexpr int tb279[] = {32851, 32854, 32855, 32936, 32940};
constexpr int tb10391[] = {10201, 10204, 10392, 10209, 10407, 10426};
constexpr int tb10275[] = {10276, 10277, 10278, 10279};
constexpr int tb501[] = {32851, 32854, 32855, 32936};
// The 0 sets add, edit and delete apart from run and stop. It is an entry like the others, so the
// span has a size of 6 for five buttons, and code that counts or numbers buttons must allow for
// it.
constexpr int tb10240[] = {10241, 10242, 10243, 0, 10244, 10234};
constexpr int tb10295[] = {10296, 10297, 0, 10298, 10500};
constexpr int tb10265[] = {10266, 10267, 10268, 0, 10269, 10380, 10381};
constexpr int tb10383[] = {10384, 10385};
// 32870 has the same tooltip text as 32850 in tb276, yet they are two commands; a text does not
// identify a command.
constexpr int tb278[] = {32870, 32858, 32859, 32861};
constexpr int tb276[] = {32850, 32852, 32853};
constexpr int tb10370[] = {10371, 10372, 10373, 10405};
constexpr int tb10340[] = {10341, 10342, 10343, 10404, 10344};
// Eleven entries for nine commands: one separator divides the groups and another closes the row.
constexpr int tb10350[] = {10415, 10417, 10416, 10418, 10419, 0, 33845, 33841, 33847, 33842, 0};
constexpr int tb274[] = {32865, 32866, 32867, 32790};
constexpr int tb275[] = {32868, 32869};
constexpr int tb435[] = {33854, 33855, 33856};
constexpr int tb436[] = {33857, 33858};
constexpr int tb433[] = {33849, 33850, 33851};
constexpr int tb434[] = {33852, 33853};
// 10164 is a command here and also the id of the next toolbar. The two uses do not clash, because
// FindToolbarResource compares toolbar ids only and GetTooltipText command ids only.
constexpr int tb10160[] = {10161, 10162, 10163, 10164};
constexpr int tb10164[] = {10165, 10166};
constexpr int tb10155[] = {10420, 10157, 10158};
constexpr int tb107[] = {120, 121};
constexpr int tb108[] = {112, 117, 113, 116, 109, 114, 115};
constexpr int tb10425[] = {10424};
constexpr int tb30045[] = {30046, 30047, 30048, 30049};  // Tools: list page
constexpr int tb30036[] = {30037, 30038, 30039};         // Tools: editor pages
constexpr int tb17120[] = {17220, 17221, 17223, 17222, 17439, 20140};  // Reports: list
constexpr int tb17134[] = {17228, 17227, 17230};                       // Reports: definition
constexpr int tb17123[] = {17225, 17226};                              // Reports: a report

// An array above can be found only through its row here. The span takes its length from the array,
// so adding a button needs no change in this table. Rows may stand in any order, but ids must be
// unique, as the first match wins.
const ToolbarResource kToolbars[] = {
    {10195, tb10195}, {10190, tb10190}, {128, tb128},     {242, tb242},     {10230, tb10230},
    {10225, tb10225}, {10245, tb10245}, {161, tb161},     {485, tb485},     {18201, tb18201},
    {271, tb271},     {10176, tb10176}, {10235, tb10235}, {10285, tb10285}, {10270, tb10270},
    {279, tb279},     {10391, tb10391}, {10275, tb10275}, {501, tb501},     {10240, tb10240},
    {10295, tb10295}, {10265, tb10265}, {10383, tb10383}, {278, tb278},     {276, tb276},
    {10370, tb10370}, {10340, tb10340}, {10350, tb10350}, {274, tb274},     {275, tb275},
    {435, tb435},     {436, tb436},     {433, tb433},     {434, tb434},     {10160, tb10160},
    {10164, tb10164}, {10155, tb10155}, {107, tb107},     {108, tb108},     {10425, tb10425},
    {30045, tb30045}, {30036, tb30036}, {17120, tb17120}, {17134, tb17134}, {17123, tb17123},
};

// The text points to a string literal, so the views handed out by GetTooltipText stay valid for
// the whole run of the program.
struct Tip {
    int id;
    const char* text;
};

// Sorted by id for the lookup.
constexpr Tip kTips[] = {
    {10191, "Reload the local configuration"},
    {10192, "Save the local configuration"},
    {10193, "Log off... and relog"},
    {10196, "Go to the previous view"},
    {10197, "Go to the next view"},
    {10201, "Open New File"},
    {10202, "Copy"},
    {10203, "Paste"},
    {10204, "Goto"},
    {10205, "Next File block"},
    {10206, "Previous File block"},
    {10207, "First File block"},
    {10208, "Last File block"},
    {10209, "Find in File"},
    {10210, "Find Previous"},
    {10211, "Find Next"},
    {10212, "Save File"},
    {10221, "Open New File"},
    {10222, "Close File"},
    {10226, "Add a collector in list"},
    {10227, "Modify a collector of the list"},
    {10228, "Delete a collector of the list"},
    {10231, "Add a gateway in list"},
    {10232, "Modify a gateway of the list"},
    {10233, "Delete a gateway of the list"},
    {10234, "Stop a running collect"},
    {10236, "Add an equipment in list"},
    {10237, "Modify an equipment of the list"},
    {10238, "Delete an equipment of the list"},
    {10239, "Test an equipment of the list"},
    {10241, "Add a new collect"},
    {10242, "Edit an existing collect"},
    {10243, "Delete a collect"},
    {10244, "Run a collect"},
    {10246, "Add a Log File"},
    {10247, "Edit a Log File"},
    {10248, "Delete a Log File"},
    {10266, "Add a new job"},
    {10267, "Edit a job"},
    {10268, "Delete a job"},
    {10269, "Run a job"},
    {10271, "Add a log filter"},
    {10272, "Edit a log filter"},
    {10273, "Delete a log filter"},
    {10276, "Add a signature"},
    {10277, "Edit a signature"},
    {10278, "Delete a signature"},
    {10279, "Apply a signature"},
    {10296, "Save the collect result in a file"},
    {10297, "Close the collect tab"},
    {10298, "Run the collect if stopped"},
    {10341, "Add a Chart"},
    {10342, "Edit a Chart"},
    {10343, "Delete a Chart"},
    {10357, "Save this Chart"},
    {10358, "Play this Chart"},
    {10359, "Add a Chart"},
    {10360, "Delete this Chart"},
    {10371, "Add a Graph"},
    {10372, "Edit a Graph"},
    {10373, "Delete a Graph"},
    {10380, "Stop a job"},
    {10381, "Pause or resume a job"},
    {10382, "Resume a job"},
    {10394, "Save Log Results"},
    {10395, "Close Log Results"},
    {10396, "Goto"},
    {10403, "Apply a log filter"},
    {10404, "Open a Chart"},
    {10405, "Open a Graph"},
    {10406, "Open a Log File"},
    {10411, "Find in Results"},
    {10412, "Manage a collector of the list"},
    {10413, "Chart Properties"},
    {10421, "Refresh collectors list"},
    {10422, "Run a collector of the list"},
    {10423, "Stop a collector of the list"},
    {10424, "Clear History"},
    {10426, "Apply filter"},
    {10500, "Stop the collect if running"},
    {32781, "Add a new task"},
    {32782, "Remove selected task"},
    {32850, "Start a new query"},
    {32851, "Save matched results"},
    {32852, "Save the query"},
    {32853, "Run the query"},
    {32854, "Close current results"},
    {32855, "Find a value or a line"},
    {32856, "Go to the previous search result"},
    {32857, "Go to the next search result"},
    {32858, "Edit the selected query"},
    {32859, "Delete the selected query"},
    {32860, "Delete all the queries"},
    {32861, "Run the selected query"},
    {32870, "Start a new query"},
    {32936, "Copy the selected line into the clipboard"},
    {32940, "Select data by setting conditions"},
    {33836, "Edit a task"},
    {33845, "Goto"},
    {33846, "Stop this Chart"},
    {33847, "Value"},
};

} // namespace

// The pointer leads into the static table, so the caller must not free it and may keep it.
const ToolbarResource* FindToolbarResource(int toolbarId)
{
    for (const auto& tb : kToolbars)
        if (tb.id == toolbarId)
            return &tb;
    return nullptr;
}

std::span<const ToolbarResource> AllToolbarResources()
{
    return kToolbars;
}

std::optional<std::string_view> GetTooltipText(int commandId)
{
    // Finds the first entry whose id is not below commandId. An unsorted or misplaced entry in
    // kTips could make this miss ids that are present.
    auto it = std::lower_bound(std::begin(kTips), std::end(kTips), commandId,
                               [](const Tip& t, int id) { return t.id < id; });
    // The end test must come first, since an id above the last entry, 33847, leaves nothing to
    // dereference. A gap is caught by the second test: 10194 stops at 10196, which differs, and
    // gives nullopt. A separator's 0 stops at the first entry and gives nullopt too.
    if (it == std::end(kTips) || it->id != commandId)
        return std::nullopt;
    return std::string_view(it->text);
}

size_t TooltipCount()
{
    return std::size(kTips);
}

// The argument must end in two NULs. A plain "New" has only one, and the scan would step over it
// and read beyond the text.
std::vector<std::string> SplitButtonTexts(const char* buttonTexts)
{
    std::vector<std::string> out;
    if (!buttonTexts)
        return out;
    const char* p = buttonTexts;
    // An empty string is the end of the list, so an empty text cannot stand between others:
    // "A\0\0B\0" gives just "A".
    while (*p) {
        size_t n = std::strlen(p);
        out.emplace_back(p, n);
        // Steps over the text and its NUL. In "New\0Edit\0" p moves by 4 to "Edit", then by 5 to
        // the literal's own NUL, where the loop ends.
        p += n + 1;
    }
    return out;
}

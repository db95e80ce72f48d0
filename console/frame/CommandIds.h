#pragma once
// Command, toolbar and control ids of the console's main frame. Routing and the
// toolbars depend on these numbers; module views use the same constants.

namespace cmd {

// Standard framework commands.
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;

// Application and system menu.
inline constexpr int ID_HELP_CONTENTS = 32887;
inline constexpr int IDM_ABOUTBOX = 112;  // system menu "&About"

// Navigation toolbar (slot 0) and configuration toolbar (slot 1).
inline constexpr int ID_NAV_BACK = 10196;
inline constexpr int ID_NAV_FORWARD = 10197;
inline constexpr int ID_CONF_RELOAD = 10191;
inline constexpr int ID_CONF_SAVE = 10192;
inline constexpr int ID_CONF_LOGOFF = 10193;

// File menu.
inline constexpr int ID_ARCHIVE_CONFIGURATION = 32831;
inline constexpr int ID_ARCHIVE_HISTORY = 32919;
inline constexpr int ID_RESTORE_CONFIGURATION = 32830;
inline constexpr int ID_RESTORE_HISTORY = 32920;
inline constexpr int ID_IMPORT_EXPORT = 33886;

// Accelerators and frame commands.
inline constexpr int ID_CONTEXT_HELP = 33848;     // F1
inline constexpr int ID_FIND_IN_FILE = 10313;     // Ctrl+F
inline constexpr int ID_GOTO_LINE = 10308;        // Ctrl+G
inline constexpr int ID_FIND_NEXT_KEY = 10314;    // F3
inline constexpr int ID_FIND_PREV_KEY = 10315;    // Shift+F3
inline constexpr int ID_CLEAR_HISTORY = 10424;
inline constexpr int ID_REFRESH_COLLECTORS = 10421;
inline constexpr int ID_NOTHING = 32874;
inline constexpr int ID_RESUME_JOB = 10382;

// Log goto and find bar.
inline constexpr int ID_LOG_OPEN = 10201;
inline constexpr int ID_LOG_OPEN2 = 10301;
inline constexpr int ID_LOG_GOTO = 10204;
inline constexpr int ID_LOG_GOTO_BOX = 10392;
inline constexpr int ID_LOG_FIND = 10209;
inline constexpr int ID_LOG_FIND_BOX = 10407;
inline constexpr int ID_LOG_APPLY = 10426;
inline constexpr int ID_LOG_FIND_PREV = 10210;
inline constexpr int ID_LOG_FIND_NEXT = 10211;
// The texts of the bar's six buttons, each ended by a NUL (the two boxes stand on "Combo1" and
// "Combo2").
inline constexpr char kLogGotoBarTexts[] = "Open \0Goto \0Combo1\0Find \0Combo2\0Apply\0";

// Chart goto bar.
inline constexpr int ID_CHART_GOTO = 33845;
inline constexpr int ID_CHART_MODE_BOX = 33841;
inline constexpr int ID_CHART_GRAPH_BOX = 33842;
inline constexpr int ID_CHART_VALUE = 33847;
inline constexpr int ID_CHART_VALUE_LABEL = 0xFFFF;

// Toolbar resources.
inline constexpr int IDR_TB_PLACEHOLDER = 128;
inline constexpr int IDR_TB_NAVIGATION = 10195;
inline constexpr int IDR_TB_CONFIGURATION = 10190;
inline constexpr int IDR_TB_LOG_GOTO = 10391;
inline constexpr int IDR_TB_CHART_WINDOW = 10350;
inline constexpr int IDR_TB_HISTORY_CLEAR = 10425;

// Navigation slots that other views jump to.
inline constexpr int SLOT_ROOT = 0;
inline constexpr int SLOT_FILTERS = 15;
inline constexpr int SLOT_FILES = 17;
inline constexpr int SLOT_REQUESTER = 21;
inline constexpr int SLOT_CHART = 24;
inline constexpr int SLOT_SUMMARY = 32;

} // namespace cmd

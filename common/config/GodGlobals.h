#pragma once
// The process-wide configuration trees of the console.

#include "common/config/GodNode.h"

// The configuration database: top-level trees environment, process, Logs,
// graph, requester, refilter, alert and admin. Acts as "superusers" until a
// login sets its user to the logged-in profile. Guarded by "godlock".
extern GodTree g_god;
// The data-mapping fields list loaded from Fields.gcf (Field_List).
extern GodTree g_fieldsGod;

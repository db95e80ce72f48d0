#pragma once
// The nginx access log of the logs tests, its log format stored in the
// configuration and a summary definition counting its clients.

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "support/TestPaths.h"
#include "tests/console/filters/ApplyTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace job_test {

inline const char* const kNginx = "(NoType)->nginx";

// "127.0.0.8 - - [13/Dec/2026:16:57:21 +0000] "GET /images HTTP/1.1" 301 169 ...": the client first.
inline void StoreNginxFormat()
{
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "%s", kNginx);
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& client = o.Add("Client", FF_IPV4);
    client.WordNumber = 1;
    client.BaseWordNum = 'b';
    client.WordCount = 1;
    FieldDef& time = o.Add("Time", FF_TIME_HMS);
    std::strcpy(time.Prefix, ":");
    time.WordCount = 1;
    FieldDef& method = o.Add("Method", FF_VARIABLE_STRING);
    std::strcpy(method.Prefix, "\"");
    method.WordCount = 1;
    FieldDef& status = o.Add("Status", FF_DECIMAL);
    std::strcpy(status.Prefix, "\" ");
    ScriptedPrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    ASSERT_TRUE(saveFilter(&o.format));
    installPrompt(previous);
}

// Summary definition: COUNT per client of what the run captured with the nginx format.
inline void StoreClientSummary(const std::string& name, int32_t srcType = 3, const std::string& srcName = {})
{
    GodNode& d = g_god["process"]["Summary_List"][name];
    d["src_type"].set_int(srcType);
    d["filter_name"].set_str(kNginx);
    if (!srcName.empty())
        d["src_name"].set_str(srcName);
    GodNode& tuple = d["tuple_list"].push_back();
    tuple["function_name"].set_str("COUNT");
    tuple["fields_idx"].push_back().set_int(1);
}

inline std::string NginxLog()
{
    return std::string(TESS_SOURCE_DIR) + "/tests/console/logs/data/nginx_loopback_access.log";
}

}  // namespace job_test

#pragma once
// Alerts of the alert benchmarks over the 10-field Syslog format of
// bench/apply: each of four statements, VALUE(Host) =, VALUE(Action)
// CONTAINS, VALUE(Source) IPMASK and COUNT(User) >, and the same tests as an
// awk program.

#include "common/config/GodNode.h"
#include "console/alerts/AlertDefinition.h"

#include <memory>
#include <string>

namespace alerts_bench {

// `count` alerts; `firing` of them hold on some lines (Host "db-02" with an
// Action containing "conn": about 1.7 % of the lines), the others never
// (a host that is not in the log). Each has one action of `actionType`.
// `format` is the name of the log format the rules name ("[Current Filter]"
// for the editor's definition that the benchmarks apply).
inline std::shared_ptr<GodTree> MakeAlerts(int count, int firing, int actionType = AT_NO_ACTION,
                                           const std::string& format = "[Current Filter]",
                                           const std::string& email = "ops@example.org")
{
    auto tree = std::make_shared<GodTree>("superusers");
    for (int i = 0; i < count; ++i) {
        const bool fires = i < firing;
        GodNode& a = (*tree)["bench" + std::to_string(1000 + i)];
        a["source"].set_str("[ANY] ");
        a["status"].set_str("On");
        a["comment"].set_str("");
        const auto rule = [&](int oper, const char* fun, const char* field, int type, int cond, const std::string& arg) {
            GodNode& e = a["rules"].push_back();
            e["oper"].set_int(oper);
            e["opc"].set_int(0);
            e["fun"].set_str(fun);
            e["name"].set_str(format + "->" + field);
            e["type"].set_int(type);
            e["cond"].set_int(cond);
            e["arg1"].set_str(arg);
            e["arg2"].set_str("");
            e["cpc"].set_int(0);
        };
        rule(ARO_IF, "VALUE", "Host", 0, RC_EQUAL, fires ? "db-02" : "nohost-" + std::to_string(i));
        rule(ARO_AND, "VALUE", "Action", 0, RC_CONTAINS, fires ? "conn" : "Failed");
        rule(ARO_AND, "VALUE", "Source", 3, RC_IPMASK, "255.255.255.255");
        rule(ARO_AND, "COUNT", "User", 0, RC_GREATER, "0");
        GodNode& c = a["actions"].push_back();
        c["name"].set_str("act" + std::to_string(i));
        c["notify"].set_int(0);
        c["desc"].set_str("");
        c["type"].set_int(actionType);
        if (actionType == AT_EMAIL) {
            c["email"].set_str(email);
            c["subject"].set_str("alert " + std::to_string(i));
            c["body"].set_str("An alert of the benchmark.");
        }
    }
    return tree;
}

// The same tests in awk: fields by blanks, as the log format finds them.
inline std::string AwkProgram(int count, int firing)
{
    std::string p = "{ h = tolower($4); a = tolower($6); src = \"\"; usr = \"\";\n"
                    "  if (match($0, /from [0-9.]+/)) src = substr($0, RSTART + 5, RLENGTH - 5);\n"
                    "  if (match($0, /for [^ ]+/)) usr = substr($0, RSTART + 4, RLENGTH - 4);\n";
    for (int i = 0; i < count; ++i) {
        const bool fires = i < firing;
        const std::string host = fires ? "db-02" : "nohost-" + std::to_string(i);
        const std::string word = fires ? "conn" : "failed";
        p += "  if (h == \"" + host + "\" && index(a, \"" + word + "\") > 0 && (src == \"\" || src ~ /^[0-9.]+$/) && " +
             "(usr == \"\" || ++c" + std::to_string(i) + "[usr] > 0)) n++;\n";
    }
    p += "}\nEND { print n + 0 }\n";
    return p;
}

} // namespace alerts_bench

#pragma once
// Files of a console installation as the frame suites write them: the main
// configuration, the tree files, the users file, and small file helpers.

#include "common/config/GodNode.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A main configuration with one value in the process tree (process/answer)
// and one gateway.
inline std::string MainConfigText(int answer)
{
    return "smp( \"__root__\", 0, superusers:2 ) {\r\n"
           "\tsmp( \"process\", 0, superusers:2 ) {\r\n"
           "\t\tint( \"answer\", 0, superusers:2 ) = " + std::to_string(answer) + "\r\n"
           "\t}\r\n"
           "\tsmp( \"environment\", 0, superusers:2 ) {\r\n"
           "\t\tsmp( \"Gateway_List\", 0, superusers:2 ) {\r\n"
           "\t\t\tsmp( \"gw-paris\", 0, superusers:2 ) {\r\n"
           "\t\t\t\tstr( \"IPAddr\", 0, superusers:2 ) = \"10.0.0.9\"\r\n"
           "\t\t\t}\r\n"
           "\t\t}\r\n"
           "\t}\r\n"
           "}\r\n";
}

// The temporary tree files the console makes beside the main configuration.
inline const char* const kConfigTreeFiles[] = {"tsr_job.gcf",   "tsr_equip.gcf", "tsr_graph.gcf", "tsr_requester.gcf",
                                               "tsr_alert.gcf", "tsr_admin.gcf", "tsr_logs.gcf"};

struct TestAccount {
    std::string login;
    std::string stored;   // the stored password value
    int enabled = 1;
    std::string group;
};

// The text of a users file ("tsr_users.gcf") holding `accounts`.
inline std::string UsersFileText(const std::vector<TestAccount>& accounts)
{
    GodNode users;
    for (const TestAccount& account : accounts) {
        GodNode& a = users["users"][account.login];
        a["password"].set_str(account.stored);
        a["enabled"].set_int(account.enabled);
        a["group"].set_str(account.group);
    }
    std::ostringstream text;
    users.write_plain(text, "\"__root__\"", -1);
    return text.str();
}

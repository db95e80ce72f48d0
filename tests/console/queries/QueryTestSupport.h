#pragma once
// Helpers of the query tests: the key=value log format, queries built in code,
// and runs with formats taken from the test instead of the configuration.

#include "common/logformat/FilterStore.h"
#include "console/queries/QueryRunner.h"
#include "tests/console/filters/ApplyTestSupport.h"

#include <map>
#include <string>

namespace query_test {

using apply_test::OwnedFormat;

// Lines such as "a=1 b=0 msg=hello ip=10.0.0.1 t=12:00:01": fields A .. G
// (decimal), Msg (one word), Ip (address) and T (hh:mm:ss), none mandatory.
inline void KeyValueFormat(OwnedFormat& o, const char* name)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "%s", name);
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    for (char c = 'a'; c <= 'g'; ++c) {
        const char fieldName[2] = {static_cast<char>(c - 'a' + 'A'), 0};
        FieldDef& f = o.Add(fieldName, FF_DECIMAL);
        std::snprintf(f.Prefix, sizeof f.Prefix, " %c=", c);
        f.Mandatory = 0;
    }
    FieldDef& msg = o.Add("Msg", FF_VARIABLE_STRING);
    std::strcpy(msg.Prefix, " msg=");
    msg.WordCount = 1;
    msg.Mandatory = 0;
    FieldDef& ip = o.Add("Ip", FF_IPV4);
    std::strcpy(ip.Prefix, " ip=");
    ip.Mandatory = 0;
    FieldDef& t = o.Add("T", FF_TIME_HMS);
    std::strcpy(t.Prefix, " t=");
    t.Mandatory = 0;
}

inline QueryStatement Stmt(int rel, const char* field, int fieldtype, int op, const std::string& operand1,
                           const std::string& operand2 = "", int open = 0, int close = 0,
                           const char* logs = "kv")
{
    QueryStatement s;
    s.relationship = rel;
    s.opCount = open;
    s.cpCount = close;
    s.equiptype = "(NoType)";
    s.logs = logs;
    s.field = field;
    s.fieldtype = fieldtype;
    s.op = op;
    s.operand1 = operand1;
    s.operand2 = operand2;
    return s;
}

// The formats a run builds, by key: "(NoType)->kv" and "(NoType)->kv2".
class Formats {
public:
    Formats()
    {
        KeyValueFormat(m_kv, "(NoType)->kv");
        KeyValueFormat(m_kv2, "(NoType)->kv2");
    }
    std::function<LogFormat*(const std::string&)> Loader()
    {
        return [this](const std::string& key) -> LogFormat* {
            if (key == "(NoType)->kv")
                return copyFilter(&m_kv.format);
            if (key == "(NoType)->kv2")
                return copyFilter(&m_kv2.format);
            return nullptr;
        };
    }

private:
    OwnedFormat m_kv;
    OwnedFormat m_kv2;
};

} // namespace query_test

// Fields proposed on a sample line of key=value pairs, by each way a person defines them (a
// value dragged and the Field dialog's proposals kept, Predefined Fields by delimiter, Predefined
// Fields by separator), on lines joined by ';', ',', a blank or a tab: the proposals (prefix,
// format, name, no word number) and the values the fields read on other lines of the log, where
// keys are missing, empty, moved to other words or last on the line. A field reads its own key's
// value, as awk's match of the key does, or nothing.

#include "console/filters/FieldDialogModel.h"
#include "console/filters/FilterEditor.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/PredefinedFields.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Path { Drag, PredefinedDelimiter, PredefinedSeparator };

const char* PathName(Path p)
{
    return p == Path::Drag ? "drag" : p == Path::PredefinedDelimiter ? "Predefined Fields by delimiter"
                                                                       : "Predefined Fields by separator";
}

// The pairs of a line, joined by `joiner`; a pair "k=" is an empty key.
std::string Join(const std::vector<std::string>& pairs, char joiner)
{
    std::string line;
    for (const std::string& p : pairs)
        line += (line.empty() ? "" : std::string(1, joiner)) + p;
    return line;
}

// What awk's match() of "(^|joiner)key=[^joiner]+" gives: the value after the key, up to the
// joiner; empty when the key is missing or empty.
std::string AfterKey(const std::string& line, const std::string& key, char joiner)
{
    const std::string pair = key + "=";
    for (size_t at = line.find(pair); at != std::string::npos; at = line.find(pair, at + 1)) {
        if (at != 0 && line[at - 1] != joiner)
            continue;
        const size_t from = at + pair.size();
        return line.substr(from, line.find(joiner, from) - from);
    }
    return {};
}

// The sample (picked) line and the log's other lines, as pairs.
const std::vector<std::string> kSample = {"id=7",         "size=5",          "code=1f",
                                          "user=bob",     "src=10.1.2.3",    "day=08/21/2040",
                                          "born=01/07/1969", "stamp=21500811233941", "host=fw1"};
const std::vector<std::vector<std::string>> kLog = {
    {"id=8", "size=1234", "code=a0b", "user=alice", "src=10.9.8.7", "day=12/31/2099", "born=07/04/1776",
     "stamp=19991231235959", "host=db02"},
    // no code (every later key one word earlier), an empty user
    {"id=9", "size=77", "user=", "src=192.168.0.1", "day=01/02/1999", "born=02/29/1960", "stamp=20400821233941",
     "host=gw-3"},
    // a key inserted before the user, the host not last, an empty address
    {"id=10", "size=6", "code=ffe", "tag=t1", "user=carol", "src=", "day=03/04/2005", "born=11/11/1911",
     "stamp=21050101000000", "host=fw1", "tail=0x1F"},
    // the line begins with the size; no day, no birth date, no stamp
    {"size=9", "code=c3", "user=dave", "src=10.0.0.1", "host=db02"},
    // an empty size, the host alone at the end after two missing keys
    {"id=12", "size=", "code=7", "user=eve", "day=08/21/2040", "born=01/07/1969", "host=fw9"},
    // the code last on its line
    {"id=13", "size=3", "code=9"},
};
const char* const kKeys[] = {"size", "code", "user", "src", "day", "born", "stamp", "host"};

// What each key's field is proposed as: its FieldFormat.
const std::map<std::string, int> kFormats = {
    {"size", FF_DECIMAL},        {"code", FF_VARIABLE_STRING}, {"user", FF_VARIABLE_STRING},
    {"src", FF_IPV4},            {"day", FF_DATE_MDY},         {"born", FF_DATE_MDY},
    {"stamp", FF_DATETIME_COMPACT}, {"host", FF_VARIABLE_STRING}};

class ProposedKeyFields : public ::testing::TestWithParam<std::tuple<char, Path>> {
protected:
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    FilterEditor editor;

    void SetUp() override { g_fieldsGod.clear(); }
    void TearDown() override { g_fieldsGod.clear(); }

    // The fields defined on the sample by `path`, in the editor.
    void Define(const std::string& sample, const std::vector<std::string>& lines, char joiner, Path path)
    {
        editor.PickLine(sample);
        editor.SetNeighbourLines(lines);
        if (path != Path::Drag) {
            PredefinedRequest request;
            if (path == Path::PredefinedDelimiter) {
                request.mode = PREDEF_DELIMITER;
                request.defaults.leftDelimiter = '=';
                request.defaults.rightDelimiter = joiner;
            } else {
                request.mode = PREDEF_SEPARATOR;
                request.fieldSeparator = joiner;
            }
            // Mandatory as the dialog proposes it (ticked).
            request.defaults.mandatory = true;
            editor.ApplyPredefined(predefineFields(sample, request, lines));
            return;
        }
        for (const char* key : kKeys) {
            const size_t at = sample.find(std::string(key) + "=") + std::strlen(key) + 1;
            const size_t end = std::min(sample.find(joiner, at), sample.size());
            editor.Selection().start = static_cast<int>(at);
            editor.Selection().end = static_cast<int>(end);
            ASSERT_TRUE(editor.AddField(true, [&](FilterEditor& e, FieldDef& rec, bool isNew) {
                FieldDialogModel m(isNew ? FieldDialogModel::NewMode : FieldDialogModel::EditMode, rec, e);
                m.OnInitDialog();
                m.nameText = key;
                return m.StoreField();
            })) << key << ": " << (prompt.asked.empty() ? std::string() : prompt.asked.back().text);
        }
    }

    const FieldDef* FieldNamed(const std::string& name, int& slot) const
    {
        slot = 0;
        for (const FieldDef* f = editor.Model().head; f != nullptr; f = f->next, ++slot)
            if (name == f->Name)
                return f;
        return nullptr;
    }
};

TEST_P(ProposedKeyFields, EachFieldReadsItsOwnKeysValueOnEveryLine)
{
    const auto [joiner, path] = GetParam();
    const std::string sample = Join(kSample, joiner);
    std::vector<std::string> lines;
    for (const auto& pairs : kLog)
        lines.push_back(Join(pairs, joiner));
    SCOPED_TRACE(std::string(PathName(path)) + " on " + sample);
    ASSERT_NO_FATAL_FAILURE(Define(sample, lines, joiner, path));

    // ---- the proposals: named after the key, found by the key, typed from the value.
    for (const char* key : kKeys) {
        SCOPED_TRACE(key);
        int slot = 0;
        const FieldDef* f = FieldNamed(key, slot);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Format, kFormats.at(key));
        EXPECT_EQ(f->WordNumber, -1) << "a word number ties the key to a place";
        const std::string prefix = f->Prefix;
        // The key with its delimiter, never tied to the byte before it: the key is found
        // where a key begins (the line's start, the joiner), never at a longer key's end.
        EXPECT_EQ(prefix, std::string(key) + "=");
        EXPECT_EQ(editor.Model().separator, 0) << "the keys are no columns";
        // Mandatory is proposed where every line around holds the key, by every path
        // (Predefined Fields with their dialog's Mandatory ticked).
        bool everywhere = true;
        for (const std::string& line : lines)
            everywhere = everywhere && !AfterKey(line, key, joiner).empty();
        EXPECT_EQ(f->Mandatory, everywhere ? 1 : 0);
    }
    // The size begins a line of the log: its prefix has nothing before the key.
    int slot = 0;
    EXPECT_STREQ(FieldNamed("size", slot)->Prefix, "size=");

    // ---- the log's lines: each field reads its own key's value, or nothing.
    std::vector<std::string> all = lines;
    all.insert(all.begin(), sample);
    for (std::string line : all) {
        SCOPED_TRACE(line);
        const std::string kept = line;
        ParsedLine out;
        ASSERT_GT(applyFilter(&editor.Model(), line.data(), static_cast<int>(line.size()), &out), 0);
        for (const char* key : kKeys) {
            ASSERT_NE(FieldNamed(key, slot), nullptr);
            const FieldValue& v = out.values[slot];
            EXPECT_EQ(v.length > 0 ? std::string(v.text, static_cast<size_t>(v.length)) : std::string(),
                      AfterKey(kept, key, joiner))
                << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Joiners, ProposedKeyFields,
                         ::testing::Combine(::testing::Values(';', ',', ' ', '\t'),
                                            ::testing::Values(Path::Drag, Path::PredefinedDelimiter,
                                                              Path::PredefinedSeparator)),
                         [](const ::testing::TestParamInfo<std::tuple<char, Path>>& info) {
                             const char j = std::get<0>(info.param);
                             const std::string joiner = j == ';' ? "Semicolon" : j == ',' ? "Comma" : j == ' ' ? "Blank" : "Tab";
                             const Path p = std::get<1>(info.param);
                             return joiner + (p == Path::Drag ? "Drag" : p == Path::PredefinedDelimiter ? "Delimiter" : "Separator");
                         });

}  // namespace

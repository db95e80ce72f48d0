// Every help topic the console asks for (a dialog's Help button, F1 on an item of the
// navigation tree) opens a section of the help page that exists, so that no Help button
// leaves the reader at the top of the page.
#include "console/frame/HelpAnchor.h"
#include "console/frame/NavItems.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The topics named in each call of OpenHelpTopic in the console's sources: every string in the
// call's parentheses (a dialog may choose between two topics), with the file that asks.
std::map<std::string, std::string> TopicsAskedFor()
{
    std::map<std::string, std::string> topics;
    const std::regex literal("\"([^\"\\\\]*)\"");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TESS_SOURCE_DIR) / "console")) {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string source = ReadAll(entry.path());
        const std::string call = "OpenHelpTopic(";
        for (size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
            if (at > 0 && (std::isalnum((unsigned char)source[at - 1]) || source[at - 1] == '_'))
                continue;
            // The call's arguments, up to its closing parenthesis.
            size_t end = at + call.size();
            for (int depth = 1; end < source.size() && depth > 0; ++end)
                depth += source[end] == '(' ? 1 : source[end] == ')' ? -1 : 0;
            const std::string args = source.substr(at + call.size(), end - at - call.size());
            for (auto it = std::sregex_iterator(args.begin(), args.end(), literal); it != std::sregex_iterator(); ++it) {
                // A text the call compares with (a caption that chooses the topic) is no topic.
                std::string before = args.substr(0, size_t(it->position()));
                while (!before.empty() && std::isspace((unsigned char)before.back()))
                    before.pop_back();
                if (before.ends_with("==") || before.ends_with("!="))
                    continue;
                topics[(*it)[1]] = entry.path().lexically_relative(TESS_SOURCE_DIR).string();
            }
        }
    }
    return topics;
}

std::set<std::string> AnchorsOfTheHelpPage()
{
    const std::string page = ReadAll(fs::path(TESS_SOURCE_DIR) / "console/res/html/help/Tessaron.htm");
    std::set<std::string> anchors;
    const std::regex anchor("<a\\s+name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), anchor); it != std::sregex_iterator(); ++it)
        anchors.insert((*it)[1]);
    return anchors;
}

} // namespace

TEST(HelpTopics, TopicNamesTheSectionItOpens)
{
    const struct {
        const char* topic;
        const char* anchor;
    } cases[] = {
        {"filtersdefine3.htm", "filtersdefine3"},
        {"collectors4.htm#Collectorcontrol", "Collectorcontrol"},
        {"Graphedit", "Graphedit"},
        {"Data Mapping", "Data Mapping"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpAnchor(c.topic), c.anchor) << c.topic;
}

TEST(HelpTopics, EveryTopicTheConsoleAsksForHasItsSection)
{
    const std::set<std::string> anchors = AnchorsOfTheHelpPage();
    const std::map<std::string, std::string> topics = TopicsAskedFor();
    // The dialogs with a Help button: the scan must find them, or it proves nothing.
    EXPECT_GE(topics.size(), 30u);
    for (const char* known : {"filtersdefine5.htm", "administrator1.htm", "profiles1.htm", "chartlist2.htm"})
        EXPECT_TRUE(topics.count(known)) << known << " is no longer asked for";
    for (const auto& [topic, file] : topics)
        EXPECT_TRUE(anchors.count(HelpAnchor(topic))) << file << " asks for \"" << topic << "\": no section \""
                                                      << HelpAnchor(topic) << "\" in the help page";
    // F1 opens the section of the item chosen in the navigation tree.
    for (const NavItem& item : NavItems())
        EXPECT_TRUE(anchors.count(item.text)) << "no section for the tree item \"" << item.text << "\"";
}

#pragma once
// Helpers of the configuration store tests: text of a tree, reading a
// fixture, the worked example tree, and a structural comparison of trees.

#include "support/TestPaths.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace godtest {

inline std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(TESS_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string text_of(const GodNode& node)
{
    std::ostringstream out;
    EXPECT_TRUE(node.write(out));
    return out.str();
}

inline std::string plain_text_of(const GodNode& node)
{
    std::ostringstream out;
    EXPECT_TRUE(node.write_plain(out, "\"__root__\"", -1));
    return out.str();
}

// Keys from the top of the tree down to `node`, joined by "/".
inline std::string path_of(const GodNode* node)
{
    std::string path;
    for (const GodNode* n = node; n && !n->is_root(); n = n->parent())
        path = "/" + n->key_in_parent().second + path;
    return path.empty() ? "/" : path;
}

// The tree of the worked example: a root for "superusers" with Equip_List (a
// vec: a link to Locals/IPAddr and the flt 0.5), Locals (depends on
// Equip_List; IPAddr and MonitorPort, admin has level 2 on all three) and
// Split (an imp: 7 -> -1).
inline void build_worked_example(GodTree& root)
{
    GodNode& locals = root["Locals"];
    locals.make_smp();
    locals.rights() = {{"admin", 2}, {"superusers", 2}};
    GodNode& ip = locals["IPAddr"];
    ip.set_str("127.0.0.1");
    ip.rights() = {{"admin", 2}, {"superusers", 2}};
    GodNode& port = locals["MonitorPort"];
    port.set_int(4242);
    port.rights() = {{"admin", 2}, {"superusers", 2}};

    GodNode& equip = root["Equip_List"];
    equip.make_vec();
    equip.rights() = {{"superusers", 2}};
    equip.push_back().set_link(ip);
    GodNode& half = equip.push_back();
    half.set_flt(0.5);
    half.rights() = {{"superusers", 2}};
    locals.set_dependency(equip);

    GodNode& split = root["Split"];
    split.make_imp();
    split.rights() = {{"superusers", 2}};
    split[7].set_int(-1);
    split[7].rights() = {{"superusers", 2}};
}

// Compares two trees: kinds, values, default rights, rights (when asked),
// links and dependencies by the path of their target.
inline void expect_same_tree(const GodNode& a, const GodNode& b, bool rights, const std::string& where = "")
{
    SCOPED_TRACE(where.empty() ? "/" : where);
    ASSERT_EQ(a.is_link(), b.is_link());
    ASSERT_EQ(a.is_dependency(), b.is_dependency());
    EXPECT_EQ(a.default_right(), b.default_right());
    if (rights) {
        EXPECT_EQ(a.rights(), b.rights());
    }
    if (a.target()) {
        EXPECT_EQ(path_of(a.target()), path_of(b.target()));
    }
    if (a.is_link())
        return;
    ASSERT_EQ(a.kind(), b.kind());
    switch (a.kind()) {
    case GOD_INT: EXPECT_EQ(a.int_value(), b.int_value()); break;
    case GOD_FLT:
        EXPECT_NEAR(a.flt_value(), b.flt_value(), std::fabs(a.flt_value()) * 1e-5);
        break;
    case GOD_STR: EXPECT_EQ(a.str_value(), b.str_value()); break;
    case GOD_SMP: {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [key, child] : *a.smp_map()) {
            ASSERT_TRUE(b.has_key(key)) << key;
            expect_same_tree(*child, *b.smp_map()->at(key), rights, where + "/" + key);
        }
        break;
    }
    case GOD_IMP: {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [key, child] : *a.imp_map()) {
            ASSERT_TRUE(b.has_key(key)) << key;
            expect_same_tree(*child, *b.imp_map()->at(key), rights, where + "/" + std::to_string(key));
        }
        break;
    }
    case GOD_VEC: {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            expect_same_tree(*(*a.vec_list())[i], *(*b.vec_list())[i], rights, where + "/" + std::to_string(i));
        break;
    }
    default: break;
    }
}

}  // namespace godtest

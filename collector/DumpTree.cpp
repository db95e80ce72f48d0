/*
 * Prints a node's line, then calls itself for the children one level deeper, so the output is in
 * depth-first order. A map child is labelled with its key, a list child with its position.
 */
#include "collector/DumpTree.h"

#include "common/config/GodNode.h"

void DumpTree(const GodNode& node, const std::string& key, int depth, std::FILE* out)
{
    // The depth must not be negative: cast to size_t it would become a huge length and the string
    // constructor would throw.
    const std::string indent(static_cast<std::size_t>(3 * depth), ' ');
    switch (node.kind()) {
    case GOD_NIL:
        std::fprintf(out, "%snil - %s - %s\n", indent.c_str(), key.c_str(), "*EMPTY*");
        break;
    case GOD_INT:
        std::fprintf(out, "%sint - %s - %d\n", indent.c_str(), key.c_str(), node.int_value());
        break;
    case GOD_FLT:
        // %g keeps six significant digits: 1234567.0 prints as 1.23457e+06.
        std::fprintf(out, "%sflt - %s - %g\n", indent.c_str(), key.c_str(), node.flt_value());
        break;
    case GOD_STR:
        std::fprintf(out, "%sstr - %s - %s\n", indent.c_str(), key.c_str(), node.c_str());
        break;
    case GOD_SMP:
        // The mark goes out before the indent, so a link's text stands one column further right;
        // its children are printed like those of any other map.
        if (node.is_link())
            std::fputc('@', out);
        std::fprintf(out, "%ssmp - %s\n", indent.c_str(), key.c_str());
        for (const auto& [childKey, child] : *node.smp_map())
            DumpTree(*child, childKey, depth + 1, out);
        break;
    case GOD_IMP:
        if (node.is_link())
            std::fputc('@', out);
        std::fprintf(out, "%simp - %s\n", indent.c_str(), key.c_str());
        for (const auto& [childKey, child] : *node.imp_map())
            DumpTree(*child, std::to_string(childKey), depth + 1, out);
        break;
    case GOD_VEC: {
        if (node.is_link())
            std::fputc('@', out);
        std::fprintf(out, "%svec - %s\n", indent.c_str(), key.c_str());
        // Positions count from 0: the third element is labelled "2".
        int index = 0;
        for (const auto& child : *node.vec_list())
            DumpTree(*child, std::to_string(index++), depth + 1, out);
        break;
    }
    default:
        std::fprintf(out, "%sunknown %d\n", indent.c_str(), node.kind());
        break;
    }
}

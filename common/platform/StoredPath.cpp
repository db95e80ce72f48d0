/*
 * Converts configuration paths between the stored ".\" form and the native form by text work
 * alone, without asking the file system. Both directions first strip the base's trailing slashes,
 * so a base written with or without them gives the same result.
 */
#include "common/platform/StoredPath.h"

#include <algorithm>

namespace {

// The base without trailing separators ("/" stays "/").
std::string trimBase(std::string base)
{
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

std::string MakeAbsolutePath(std::string path, std::string base)
{
    if (path.size() < 2 || path[0] != '.' || path[1] != '\\')
        return path;
    base = trimBase(std::move(base));
    std::string rest = path.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (rest.empty())
        return base;
    // After trimming, only the root base still ends in '/', so "/" with ".\a" gives "/a" and not
    // "//a".
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + rest;
}

std::string MakeRelativePath(std::string path, std::string base)
{
    base = trimBase(std::move(base));
    if (base.empty() || path.compare(0, base.size(), base) != 0)
        return path;
    std::string rest;
    if (path.size() == base.size()) {
        rest.clear();
    } else if (base == "/") {
        rest = path.substr(1);
    } else if (path[base.size()] == '/') {
        rest = path.substr(base.size() + 1);
    } else {
        return path;   // "/opt/tessX" does not lie in "/opt/tess"
    }
    if (rest.find('\\') != std::string::npos)
        return path;
    // Repeated slashes after the base are dropped: "/opt/tess//a" gives ".\a".
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return ".\\" + rest;
}

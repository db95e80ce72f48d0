#pragma once
// Whether an account of the users file belongs to the superusers: the one
// question about accounts that the modules ask without the application object.
// Thread-safe as far as the tree is not changed meanwhile.

#include "common/config/GodNode.h"

#include <string>
#include <string_view>

// True when the users tree's entry of `login` has the "group" "superusers" (exact
// comparison; read each time, so a change of one's own profile counts at once).
bool IsSuperuserLogin(const GodNode& usersTree, std::string_view login);
// The "group" of the users tree's entry of `login` ("" when it has none): the profile the check
// above reads, and so the one its refusals name.
std::string LoginGroup(const GodNode& usersTree, std::string_view login);

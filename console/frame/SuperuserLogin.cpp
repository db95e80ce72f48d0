/*
 * Follows the path "users", login, "group" through the users tree, testing is_smp before each
 * find_child. A gap or a group that is not a string gives "", which is not a superuser.
 */
#include "console/frame/SuperuserLogin.h"

std::string LoginGroup(const GodNode& usersTree, std::string_view login)
{
    const GodNode* users = usersTree.is_smp() ? usersTree.find_child("users") : nullptr;
    const GodNode* account = users && users->is_smp() ? users->find_child(login) : nullptr;
    const GodNode* group = account && account->is_smp() ? account->find_child("group") : nullptr;
    return group && group->is_str() ? group->str_value() : std::string();
}

bool IsSuperuserLogin(const GodNode& usersTree, std::string_view login)
{
    return LoginGroup(usersTree, login) == "superusers";
}

#pragma once
// The actions kept under alert/actions/<name> as the Actions view edits them:
// the form's fields, the mapping between form and stored node, and the save
// and delete of stored actions with their rights and "godlock". The store
// functions never ask questions; the caller asks first. Not thread-safe
// beyond the lock they take for each change.

#include "console/alerts/AlertDefinition.h"
#include "console/alerts/UserFunctions.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GodNode;
class SyncObject;

// The Define page of the Actions view.
struct ActionForm {
    std::string name;
    std::string comment;             // "desc"
    bool notify = true;              // "Display Window"
    int32_t type = AT_NO_ACTION;
    std::string email, subject, body;
    std::vector<std::string> attach; // shown (absolute) paths, in row order
    bool attachReports = false;      // "Include ANY PDF Report"
    std::string host, netMessage;    // Net Send
    std::string path, params;        // Command
    bool wait = false;
    std::string title, popupMessage; // PopUp
};

// Writes the form into the empty `node` (keys of the type only; attachments
// made relative to `programFolder`; no "Attach" when there are none). The
// children take the node's user with level 2 for it and "superusers".
void ActionFormToNode(const ActionForm& form, GodNode& node, const std::string& programFolder);
// The form of stored action `name` (attachments made absolute against `programFolder`).
ActionForm ActionNodeToForm(const std::string& name, const GodNode& node, const std::string& programFolder);

// The first IPv4 address of the first non-loopback interface that is up; empty when none.
std::string FirstLocalIpv4Address();

struct AlertActionContext {
    GodNode* root = nullptr;              // g_god; its user is the acting profile
    std::string programFolder;            // base of the stored attachment paths
    std::shared_ptr<SyncObject> lock;     // "godlock"; null: GodLock()
    std::chrono::milliseconds wait{5000};
    std::function<void(int action, const std::string& name)> history;  // module "actions"
};

struct AlertActionRow {
    std::string name;
    std::string type;     // "Email", ... ; empty for an unknown code
    std::string comment;  // "desc"
};

// The stored actions the profile may read, in key order.
std::vector<AlertActionRow> ListAlertActions(const AlertActionContext& context);
// Loads `name`; false when it does not exist.
bool LoadAlertAction(const AlertActionContext& context, const std::string& name, ActionForm& form);

// Saves the form under its trimmed name (form.name is trimmed in place):
// "Syntax Error in action" for a bad name or an incomplete Net Send or PopUp;
// the duplicate, rights and busy refusals as for user functions. Records
// Create (empty edited name) or Modify once the tree "alert" is written (its file and the main
// file); a failed write puts the action back, records one attempt and names the file.
FunctionChangeResult SaveAlertAction(const AlertActionContext& context, const std::string& editedName,
                                     ActionForm& form);
// With `checkOnly` nothing is deleted: a refusal for want of rights comes back (and is
// recorded) as it would for the delete, Done when the delete would be allowed.
FunctionChangeResult DeleteAlertAction(const AlertActionContext& context, const std::string& name,
                                       bool checkOnly = false);
// Deletes every action the profile may delete (as DeleteAllUserFunctions, "the actions").
FunctionChangeResult DeleteAllAlertActions(const AlertActionContext& context, std::vector<std::string>* removed,
                                           bool checkOnly = false);

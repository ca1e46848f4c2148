#pragma once

#include "shared/proto/messages/common_data.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// How much the viewer knows of a group's member list.
enum class RosterAccess {
    unknown,   // no answer yet (also again while a retry after a failure runs)
    confirmed, // the list was loaded from the service
    denied,    // the group hides its members and the service refused the list (403)
    failed,    // loading failed for another reason
};

// What decides the viewer's rights in one group.
struct GroupViewer {
    // The group is in the account's group map. A group the account does not know yet counts as
    // not hiding its members and gives no owner rights.
    bool groupKnown = true;
    bool hidesMembers = false;
    bool owner = false;
    // The viewer's role in the member list shown, when the viewer is listed there.
    std::optional<proto::GroupMemberRole> listedRole;
    // The viewer's role among the members stored on this device, when stored.
    std::optional<proto::GroupMemberRole> storedRole;
    RosterAccess roster = RosterAccess::unknown;
};

// The answer of the member action sheet; no answer means cancelled.
enum class GroupMemberAction { setAdmin, cancelAdmin, remove };

bool isAdminRole(std::optional<proto::GroupMemberRole> role);

// The owner, or an admin of a list the viewer may see.
bool viewerIsAdmin(const GroupViewer& viewer);
// Whether the viewer's stored role already makes them an administrator: a refused viewer asks
// again as soon as it does.
bool viewerHasPersistedAccess(const GroupViewer& viewer);
// Whether the list is hidden from the viewer: no value while that is not decided yet.
std::optional<bool> membersHiddenFrom(const GroupViewer& viewer);
// Whether the member screens show placeholders instead of members.
bool rosterPlaceholder(const GroupViewer& viewer, bool membersEmpty);

// Whether the viewer may open the action sheet on a member's row: administrators on anyone but
// the owner, their own row included.
bool canManageMember(const GroupViewer& viewer, proto::GroupMemberRole memberRole);
// The sheet's actions above "Cancel", in order: only the owner makes or unmakes admins; removal
// is always offered.
std::vector<GroupMemberAction> memberSheetActions(bool memberIsAdmin, bool viewerIsOwner);

// The member preview of the detail page: at most four tiles, then the "more" tile.
struct MemberPreview {
    int tiles = 0;
    // The more tile: the number of members not shown ("+K"), 0 for the administrators' tile
    // with an icon; no value when there is none.
    std::optional<int> more;
};
MemberPreview memberPreview(int memberCount, bool viewerIsAdmin);

// What the detail page offers the viewer.
struct GroupDetailOffers {
    bool adminSettings = false; // name, switches, editable avatar
    bool onlyAdminVisibleTag = false;
    bool disband = false; // else "Leave Group"
};
GroupDetailOffers groupDetailOffers(const GroupViewer& viewer);

} // namespace tovik

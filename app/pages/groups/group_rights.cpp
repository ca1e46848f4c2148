/*
 * Derives what a viewer may see and do in a group from one `GroupViewer` snapshot, without keeping
 * state or asking anything. `viewerIsAdmin` is the base: the hidden-list answer, the right to
 * manage a member and the detail page's offers build on it. The undecided state of
 * `membersHiddenFrom` in turn drives the placeholders.
 */
#include "app/pages/groups/group_rights.h"

#include <algorithm>

namespace tovik {
namespace {

constexpr int kGroupPreviewTiles = 4;

} // namespace

bool isAdminRole(std::optional<proto::GroupMemberRole> role) {
    return role == proto::GroupMemberRole::admin || role == proto::GroupMemberRole::owner;
}

bool viewerIsAdmin(const GroupViewer& viewer) {
    if (viewer.owner && viewer.groupKnown) {
        return true;
    }
    // While members are hidden, a listed role counts only once the list is confirmed. A cached row
    // saying admin therefore grants nothing under `unknown`, `denied` or `failed`.
    if (viewer.groupKnown && viewer.hidesMembers && viewer.roster != RosterAccess::confirmed) {
        return false;
    }
    return isAdminRole(viewer.listedRole);
}

bool viewerHasPersistedAccess(const GroupViewer& viewer) {
    return (viewer.owner && viewer.groupKnown) || isAdminRole(viewer.storedRole);
}

std::optional<bool> membersHiddenFrom(const GroupViewer& viewer) {
    if (!viewer.groupKnown || !viewer.hidesMembers || viewer.owner) {
        return false;
    }
    switch (viewer.roster) {
    case RosterAccess::denied:
        return true;
    case RosterAccess::confirmed:
        // The service gave the list, yet a viewer listed in it as a plain member still has it
        // hidden; only an admin role opens it.
        return !viewerIsAdmin(viewer);
    case RosterAccess::unknown:
    case RosterAccess::failed:
        break;
    }
    return std::nullopt;
}

bool rosterPlaceholder(const GroupViewer& viewer, bool membersEmpty) {
    const std::optional<bool> hidden = membersHiddenFrom(viewer);
    // An undecided answer shows placeholders even when cached members exist. A refused list is
    // decided (hidden), so it shows none.
    return !hidden || (viewer.roster == RosterAccess::unknown && !*hidden && membersEmpty);
}

bool canManageMember(const GroupViewer& viewer, proto::GroupMemberRole memberRole) {
    return viewerIsAdmin(viewer) && memberRole != proto::GroupMemberRole::owner;
}

std::vector<GroupMemberAction> memberSheetActions(bool memberIsAdmin, bool viewerIsOwner) {
    std::vector<GroupMemberAction> actions;
    if (viewerIsOwner) {
        actions.push_back(memberIsAdmin ? GroupMemberAction::cancelAdmin
                                        : GroupMemberAction::setAdmin);
    }
    actions.push_back(GroupMemberAction::remove);
    return actions;
}

MemberPreview memberPreview(int memberCount, bool viewerIsAdmin) {
    MemberPreview preview;
    preview.tiles = std::min(memberCount, kGroupPreviewTiles);
    // With 6 members this gives 4 tiles and `more` 2. With exactly 4, an administrator gets `more`
    // 0 and others get no value.
    if (memberCount > kGroupPreviewTiles) {
        preview.more = memberCount - kGroupPreviewTiles;
    } else if (viewerIsAdmin) {
        preview.more = 0;
    }
    return preview;
}

GroupDetailOffers groupDetailOffers(const GroupViewer& viewer) {
    const bool admin = viewerIsAdmin(viewer);
    return GroupDetailOffers{
        .adminSettings = admin,
        .onlyAdminVisibleTag = viewer.hidesMembers && admin,
        .disband = viewer.owner,
    };
}

} // namespace tovik

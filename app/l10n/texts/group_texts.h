#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Groups: creating one, its details, its members and their roles, and its name.
class GroupTexts : public virtual TextsLanguage {
public:
    // Marks beside a member's name: the group's owner and its admins.
    QString ownerTag() const;
    QString adminTag() const;

    // Creating a group.
    QString createGroupTitle() const;
    QString groupNameHint() const;
    QString selectMembersToAdd() const;
    QString groupNameRequired() const;
    QString selectAtLeastOneMember() const;
    QString createGroupConfirm() const;

    // A group's details, its admin settings, leaving and disbanding.
    QString groupDetailsTitle() const;
    QString memberListHidden() const;
    QString groupMembersLabel() const;
    QString groupIdLabel() const;
    QString groupIdCopied() const;
    QString adminsHidMemberList() const;
    QString contactAgentForHelp() const;
    QString onlyAdminVisible() const;
    QString moreMembersLabel() const;
    QString adminSettingsHeader() const;
    QString groupNameLabel() const;
    QString muteAllTitle() const;
    QString muteAllNote() const;
    QString hideMemberListTitle() const;
    QString hideMemberListNote() const;
    QString newMemberHistoryTitle() const;
    QString newMemberHistoryOn() const;
    QString newMemberHistoryOff() const;
    QString newMemberHistoryOnFooter() const;
    QString newMemberHistoryOffFooter() const;
    QString disbandGroupAction() const;
    QString leaveGroupAction() const;
    QString disbandGroupQuestion() const;
    QString disbandGroupBody() const;
    QString leaveGroupQuestion() const;
    QString leaveGroupBody() const;

    // Members: their roles, adding and removing them, and the group's name.
    QString memberManagementTitle() const;
    QString addMembersTitle() const;
    QString cancelAdminAction() const;
    QString setAdminAction() const;
    QString removeFromGroupAction() const;
    QString removeMemberAction() const;
    QString noMoreContactsToAdd() const;
    QString editGroupNameTitle() const;
    QString removeMemberQuestion(const QString& name) const;
    QString countedLabel(const QString& label, int count) const;
};

} // namespace tovik

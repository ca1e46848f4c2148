/*
 * Supplies the wording for creating, viewing and managing groups in English or Chinese. Nearly
 * every method returns a fixed pair through the inherited pick. Two take values from the caller:
 * removeMemberQuestion() sets a name inside a sentence for each language, and countedLabel() adds
 * a number to a label that is already translated. No state is kept between calls, so they can be
 * used in any order.
 */
#include "app/l10n/texts/group_texts.h"

namespace tovik {

QString GroupTexts::ownerTag() const {
    return pick(u"Owner", u"群主");
}

QString GroupTexts::adminTag() const {
    return pick(u"Admin", u"管理员");
}

QString GroupTexts::createGroupConfirm() const {
    return pick(u"Create", u"创建");
}

QString GroupTexts::createGroupTitle() const {
    return pick(u"Create Group", u"创建群聊");
}

QString GroupTexts::groupNameHint() const {
    return pick(u"Enter group name", u"输入群名称");
}

QString GroupTexts::selectMembersToAdd() const {
    return pick(u"Select members to add", u"选择要添加的成员");
}

QString GroupTexts::groupNameRequired() const {
    return pick(u"Group name is required", u"请输入群名称");
}

QString GroupTexts::selectAtLeastOneMember() const {
    return pick(u"Select at least one member", u"请至少选择一名成员");
}

QString GroupTexts::groupDetailsTitle() const {
    return pick(u"Group Chat Details", u"群聊详情");
}

QString GroupTexts::memberListHidden() const {
    return pick(u"Member List Hidden", u"成员列表已隐藏");
}

// The bare word without a number; countedLabel() can add the count to it.
QString GroupTexts::groupMembersLabel() const {
    return pick(u"Members", u"成员");
}

// "ID" stays in Latin letters in the Chinese text, set off by a space.
QString GroupTexts::groupIdLabel() const {
    return pick(u"Group ID", u"群组 ID");
}

QString GroupTexts::groupIdCopied() const {
    return pick(u"Copied", u"已复制");
}

QString GroupTexts::adminsHidMemberList() const {
    return pick(u"Admins have hidden the member list", u"管理员已隐藏成员列表");
}

QString GroupTexts::contactAgentForHelp() const {
    return pick(u"Contact an agent directly if you need help", u"如需帮助，请直接联系客服");
}

QString GroupTexts::onlyAdminVisible() const {
    return pick(u"Only Admin Visible", u"仅管理员可见");
}

QString GroupTexts::moreMembersLabel() const {
    return pick(u"More", u"更多");
}

QString GroupTexts::adminSettingsHeader() const {
    return pick(u"Admin Settings", u"管理设置");
}

QString GroupTexts::groupNameLabel() const {
    return pick(u"Group Name", u"群名称");
}

QString GroupTexts::muteAllTitle() const {
    return pick(u"Mute All", u"全体禁言");
}

// Describes only what happens when the switch is on and says so, which lets the same sentence
// stand under it in either position.
QString GroupTexts::muteAllNote() const {
    return pick(u"When on, only admins can send messages", u"开启后，仅管理员可发送消息");
}

QString GroupTexts::hideMemberListTitle() const {
    return pick(u"Hide Member List", u"隐藏成员列表");
}

QString GroupTexts::hideMemberListNote() const {
    return pick(u"When on, non-admins cannot view member list",
                u"开启后，非管理员无法查看成员列表");
}

QString GroupTexts::newMemberHistoryTitle() const {
    return pick(u"Show history for new members", u"新成员可查看历史消息");
}

// Unlike muteAllNote(), this states the effect as a present fact, so it is true only while the
// setting is on; newMemberHistoryOff() is its counterpart, and the caller has to choose between
// them by the setting's value.
QString GroupTexts::newMemberHistoryOn() const {
    return pick(u"New members can see all past messages", u"新成员可查看全部历史消息");
}

// Pinned messages are named as the exception, in line with newMemberHistoryOnFooter(); if that
// rule changes, both texts have to change.
QString GroupTexts::newMemberHistoryOff() const {
    return pick(u"New members only see pinned messages and messages after they join",
                u"新成员仅可查看置顶消息和入群后的消息");
}

// Goes with the on state yet tells what will still hold after switching off, so the user learns of
// the pinned-message exception before making the change.
QString GroupTexts::newMemberHistoryOnFooter() const {
    return pick(u"Pinned messages stay visible to new members even when this is off.",
                u"关闭后，置顶消息仍对新成员可见。");
}

// Says the setting isn't applied to members who are already in the group, so it holds only as long
// as a change affects later joiners alone.
QString GroupTexts::newMemberHistoryOffFooter() const {
    return pick(u"Changing this does not affect members who already joined.",
                u"此设置不影响已入群的成员。");
}

QString GroupTexts::disbandGroupAction() const {
    return pick(u"Disband Group", u"解散群组");
}

QString GroupTexts::leaveGroupAction() const {
    return pick(u"Leave Group", u"退出群组");
}

QString GroupTexts::disbandGroupQuestion() const {
    return pick(u"Disband this group?", u"确定解散该群组吗？");
}

// Warns of three things: members removed, history deleted and no way back. leaveGroupBody()
// mentions only that messages stop, so the two bodies must not be exchanged.
QString GroupTexts::disbandGroupBody() const {
    return pick(u"All members will be removed and the chat history deleted. This cannot be undone.",
                u"所有成员将被移除，聊天记录将被删除。此操作无法撤销。");
}

QString GroupTexts::leaveGroupQuestion() const {
    return pick(u"Leave this group?", u"确定退出该群组吗？");
}

QString GroupTexts::leaveGroupBody() const {
    return pick(u"You'll stop receiving its messages.", u"退出后将不再接收该群消息。");
}

QString GroupTexts::memberManagementTitle() const {
    return pick(u"Member Management", u"成员管理");
}

QString GroupTexts::addMembersTitle() const {
    return pick(u"Add Members", u"添加成员");
}

QString GroupTexts::cancelAdminAction() const {
    return pick(u"Cancel Admin", u"取消管理员");
}

QString GroupTexts::setAdminAction() const {
    return pick(u"Set as Admin", u"设为管理员");
}

// The Chinese uses the same verb, 移出群聊, as removeMemberQuestion(), so the action and its
// confirmation read alike; removeMemberAction() is the shorter form without the group.
QString GroupTexts::removeFromGroupAction() const {
    return pick(u"Remove from group", u"移出群聊");
}

QString GroupTexts::removeMemberAction() const {
    return pick(u"Remove", u"移除");
}

QString GroupTexts::noMoreContactsToAdd() const {
    return pick(u"No more contacts to add", u"没有更多联系人可添加");
}

QString GroupTexts::editGroupNameTitle() const {
    return pick(u"Edit Group Name", u"修改群名称");
}

// Each language has a full template because the name falls in the middle of the sentence, with its
// own style of quotation marks. The name goes in through a single arg call, so a percent sign in
// it isn't taken for another marker.
QString GroupTexts::removeMemberQuestion(const QString& name) const {
    return isChinese() ? QStringLiteral("确定将“%1”移出群聊吗？").arg(name)
                       : QStringLiteral("Remove \"%1\" from the group?").arg(name);
}

// Needs no language check: the label arrives translated and the rest is digits and brackets.
// "Members" with 12 gives "Members (12)", and a count of zero is still shown as "(0)".
QString GroupTexts::countedLabel(const QString& label, int count) const {
    return QStringLiteral("%1 (%2)").arg(label).arg(count);
}

} // namespace tovik

/*
 * Words the chat screen's header and notices in English and Chinese. Fixed texts go through pick;
 * the two with a count choose a whole pattern by isChinese and put the number into it.
 */
#include "app/l10n/texts/chat_texts.h"

namespace tovik {

QString ChatTexts::scrollToBottom() const {
    return pick(u"Scroll to Bottom", u"回到底部");
}

QString ChatTexts::chatRemovedFromGroup() const {
    return pick(u"You were removed from this group", u"你已被移出此群");
}

QString ChatTexts::chatJumpedToMessage() const {
    return pick(u"Jumped to message", u"已跳转到消息");
}

QString ChatTexts::chatMessageNotFound() const {
    return pick(u"Message not found", u"消息不存在");
}

// The marker is plain %1, so digits are not grouped: 1200 gives "1200 members".
QString ChatTexts::chatMembersCount(std::int64_t count) const {
    return isChinese() ? QStringLiteral("%1 位成员").arg(count)
                       : QStringLiteral("%1 members").arg(count);
}

QString ChatTexts::chatGroupSubtitle() const {
    return pick(u"Group", u"群聊");
}

QString ChatTexts::chatInfoAction() const {
    return pick(u"Chat Info", u"聊天信息");
}

// The number stands mid-sentence in Chinese and first in English, so a shared prefix or suffix
// would not do.
QString ChatTexts::chatSelectedCount(int count) const {
    return isChinese() ? QStringLiteral("已选择 %1 条").arg(count)
                       : QStringLiteral("%1 selected").arg(count);
}

QString ChatTexts::chatMuteAllNotice() const {
    return pick(u"Admin has enabled Mute All", u"管理员已开启全体禁言");
}

QString ChatTexts::chatMutedAdminCanSpeak() const {
    return pick(u"Muted (Admin can speak)", u"已禁言（管理员可发言）");
}

QString ChatTexts::chatOfficialOnly() const {
    return pick(u"You can only interact with official accounts", u"你只能与官方账号互动");
}

QString ChatTexts::chatGroupDisbanded() const {
    return pick(u"This group has been disbanded.", u"该群组已被解散。");
}

// States that membership has ended without giving a cause, unlike chatRemovedFromGroup, which says
// the user was removed.
QString ChatTexts::chatNoLongerMember() const {
    return pick(u"You are no longer a member of this group.", u"你已不再是该群组的成员。");
}

QString ChatTexts::chatLoadFailed() const {
    return pick(u"Couldn't load messages", u"无法加载消息");
}

} // namespace tovik

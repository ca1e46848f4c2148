/*
 * Words the message menu, deletion, pinning and link texts of the chat screen in English and
 * Chinese; every method is a fixed text passed through pick.
 */
#include "app/l10n/texts/chat_action_texts.h"

namespace tovik {

QString ChatActionTexts::copyMessageLinkAction() const {
    return pick(u"Copy message link", u"拷贝消息链接");
}

// Says no more than "Copied", for the message itself; a copied link has its own messageLinkCopied.
QString ChatActionTexts::messageCopiedToast() const {
    return pick(u"Copied", u"已复制");
}

QString ChatActionTexts::messageLinkCopied() const {
    return pick(u"Link copied", u"链接已复制");
}

QString ChatActionTexts::deleteThisMessage() const {
    return pick(u"Delete this message", u"删除这条消息");
}

// Covers the wait before messageDeletedToast or failedToDeleteMessage gives the outcome; it names
// no count, so it fits one message or several.
QString ChatActionTexts::deletingMessages() const {
    return pick(u"Deleting…", u"删除中…");
}

QString ChatActionTexts::messageDeletedToast() const {
    return pick(u"Message deleted", u"已删除消息");
}

QString ChatActionTexts::failedToDeleteMessage() const {
    return pick(u"Failed to delete message", u"删除消息失败");
}

QString ChatActionTexts::pinMessageQuestion() const {
    return pick(u"Pin this message?", u"置顶这条消息？");
}

// Completes pinMessageQuestion by telling that the pin shows for all members, not for the user
// alone.
QString ChatActionTexts::pinMessageExplanation() const {
    return pick(u"This message will appear at the top of the chat for all members.",
                u"这条消息将显示在聊天顶部，所有成员可见。");
}

QString ChatActionTexts::notifyAllMembers() const {
    return pick(u"Notify all members", u"通知所有成员");
}

QString ChatActionTexts::couldntEditMessage() const {
    return pick(u"Couldn't edit, please try again", u"编辑失败，请重试");
}

QString ChatActionTexts::chatAccessDenied() const {
    return pick(u"You don't have access to this chat", u"你无权访问此聊天");
}

QString ChatActionTexts::noInternetConnection() const {
    return pick(u"No internet connection", u"无网络连接");
}

QString ChatActionTexts::tapToRetry() const {
    return pick(u"Tap to retry", u"点击重试");
}

QString ChatActionTexts::pinnedMessagesTitle() const {
    return pick(u"Pinned messages", u"置顶消息");
}

} // namespace tovik

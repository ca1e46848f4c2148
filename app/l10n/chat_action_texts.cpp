/*
 * Supplies the wording for actions on chat messages, such as copying, deleting, pinning and
 * selecting, as free functions that take the catalogue as an argument. The fixed texts go through
 * one file-local helper, while the selection count fills in a number itself. The catalogue is
 * asked for its language on every call and nothing is cached, so a string already returned keeps
 * its old language after a switch and must be fetched again.
 */
#include "app/l10n/chat_action_texts.h"

namespace tovik {
namespace {

// Both wordings have the same pointer type, so swapping them still compiles and shows the wrong
// language; English comes first.
QString chatActionText(const AppLocalizations& texts, const char16_t* english,
                       const char16_t* chinese) {
    // Without a length, fromUtf16 reads up to the terminating zero, which u"" literals carry. Any
    // language code other than "zh" gets English.
    return QString::fromUtf16(texts.isChinese() ? chinese : english);
}

} // namespace

QString copyMessageLinkAction(const AppLocalizations& texts) {
    return chatActionText(texts, u"Copy message link", u"拷贝消息链接");
}

QString messageCopiedToast(const AppLocalizations& texts) {
    return chatActionText(texts, u"Copied", u"已复制");
}

QString messageLinkCopied(const AppLocalizations& texts) {
    return chatActionText(texts, u"Link copied", u"链接已复制");
}

QString deleteThisMessage(const AppLocalizations& texts) {
    return chatActionText(texts, u"Delete this message", u"删除这条消息");
}

QString deletingMessages(const AppLocalizations& texts) {
    // The ellipsis is one character, not three dots.
    return chatActionText(texts, u"Deleting…", u"删除中…");
}

QString messageDeletedToast(const AppLocalizations& texts) {
    return chatActionText(texts, u"Message deleted", u"已删除消息");
}

QString failedToDeleteMessage(const AppLocalizations& texts) {
    return chatActionText(texts, u"Failed to delete message", u"删除消息失败");
}

QString pinMessageQuestion(const AppLocalizations& texts) {
    return chatActionText(texts, u"Pin this message?", u"置顶这条消息？");
}

QString pinMessageExplanation(const AppLocalizations& texts) {
    return chatActionText(texts,
                          u"This message will appear at the top of the chat for all members.",
                          u"这条消息将显示在聊天顶部，所有成员可见。");
}

QString notifyAllMembers(const AppLocalizations& texts) {
    return chatActionText(texts, u"Notify all members", u"通知所有成员");
}

QString couldntEditMessage(const AppLocalizations& texts) {
    return chatActionText(texts, u"Couldn't edit, please try again", u"编辑失败，请重试");
}

QString messageNotFoundText(const AppLocalizations& texts) {
    return chatActionText(texts, u"Message not found", u"消息不存在");
}

QString chatAccessDenied(const AppLocalizations& texts) {
    return chatActionText(texts, u"You don't have access to this chat", u"你无权访问此聊天");
}

QString noInternetConnection(const AppLocalizations& texts) {
    return chatActionText(texts, u"No internet connection", u"无网络连接");
}

QString tapToRetry(const AppLocalizations& texts) {
    return chatActionText(texts, u"Tap to retry", u"点击重试");
}

QString pinnedMessagesTitle(const AppLocalizations& texts) {
    return chatActionText(texts, u"Pinned messages", u"置顶消息");
}

// A count of 3 gives "3 selected" or "已选择 3 条". Neither wording changes with the number, so 1
// needs no singular form, and zero is not treated specially.
QString selectedMessagesCount(const AppLocalizations& texts, int count) {
    return texts.isChinese() ? QStringLiteral("已选择 %1 条").arg(count)
                             : QStringLiteral("%1 selected").arg(count);
}

} // namespace tovik

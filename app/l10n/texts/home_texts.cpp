/*
 * Supplies the wording of the home screen in English or Chinese. Each method hands two literals to
 * the inherited pick(), which asks the catalogue for its language and builds a new QString from
 * one of them. Nothing is stored here, so a label follows the language reported at the moment of
 * the call. The English literal must come first: both parameters have the same type, so swapped
 * ones would compile and show the wrong language.
 */
#include "app/l10n/texts/home_texts.h"

namespace tovik {

QString HomeTexts::allChats() const {
    return pick(u"All", u"全部");
}

QString HomeTexts::chatsTab() const {
    return pick(u"Chats", u"聊天");
}

QString HomeTexts::contactsTab() const {
    return pick(u"Contacts", u"联系人");
}

QString HomeTexts::settingsTab() const {
    return pick(u"Settings", u"设置");
}

QString HomeTexts::noChatsYet() const {
    return pick(u"No chats yet", u"暂无聊天");
}

QString HomeTexts::noChatsInFolder() const {
    return pick(u"No chats in this folder", u"此文件夹暂无聊天");
}

QString HomeTexts::selectChatToStart() const {
    return pick(u"Select a chat to start messaging", u"选择一个聊天开始发消息");
}

QString HomeTexts::selectContactToView() const {
    return pick(u"Select a contact or group to view details", u"选择一个联系人或群组查看详情");
}

QString HomeTexts::selectSettingToView() const {
    return pick(u"Select a setting to view details", u"选择一项设置查看详情");
}

QString HomeTexts::searchMessagesTab() const {
    return pick(u"Messages", u"消息");
}

QString HomeTexts::noResults() const {
    return pick(u"No Results", u"无结果");
}

QString HomeTexts::noMessagesFound() const {
    return pick(u"No messages found", u"未找到消息");
}

// Names the action on a chat; unpinAction() words the reverse, so the caller picks between them by
// the chat's state.
QString HomeTexts::pinAction() const {
    return pick(u"Pin", u"置顶");
}

QString HomeTexts::unpinAction() const {
    return pick(u"Unpin", u"取消置顶");
}

QString HomeTexts::couldntPin() const {
    return pick(u"Couldn't pin, please try again", u"置顶失败，请重试");
}

QString HomeTexts::couldntUnpin() const {
    return pick(u"Couldn't unpin, please try again", u"取消置顶失败，请重试");
}

} // namespace tovik

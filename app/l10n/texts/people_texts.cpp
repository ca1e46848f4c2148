/*
 * Words the contacts panel, the forward picker, profiles and the adding of a friend. Most methods
 * return a fixed text chosen by pick(); those that take a count join it to the chosen wording as
 * plain decimal digits. The methods do not check the count or look anything up, so the caller
 * passes the number to be shown.
 */
#include "app/l10n/texts/people_texts.h"

namespace tovik {

QString PeopleTexts::officialTag() const {
    return pick(u"Official", u"官方");
}

QString PeopleTexts::botTag() const {
    return pick(u"Bot", u"机器人");
}

QString PeopleTexts::addFriendAction() const {
    return pick(u"Add Friend", u"添加好友");
}

QString PeopleTexts::searchContactsHint() const {
    return pick(u"Search contacts", u"搜索联系人");
}

QString PeopleTexts::createGroupAction() const {
    return pick(u"Create Group", u"创建群聊");
}

// Only the word depends on the language; the bracketed count is shared. A count of 12 gives
// "Contacts (12)" or "联系人 (12)", and 0 is still shown as "(0)".
QString PeopleTexts::contactsSection(int count) const {
    return pick(u"Contacts", u"联系人") + QStringLiteral(" (%1)").arg(count);
}

QString PeopleTexts::groupsSection(int count) const {
    return pick(u"Group", u"群聊") + QStringLiteral(" (%1)").arg(count);
}

QString PeopleTexts::noContactsYet() const {
    return pick(u"No contacts yet", u"暂无联系人");
}

// The number comes first in both languages, so only the tail is translated. Both tails start with
// a space that keeps them off the digits: 5 gives "5 members" or "5 位成员".
QString PeopleTexts::groupMemberCount(int count) const {
    return QString::number(count) + pick(u" members", u" 位成员");
}

QString PeopleTexts::forwardToTitle() const {
    return pick(u"Forward to", u"转发给");
}

QString PeopleTexts::profileDetailsTitle() const {
    return pick(u"Detailed Profile", u"详细资料");
}

QString PeopleTexts::personalSignatureLabel() const {
    return pick(u"Personal signature", u"个性签名");
}

QString PeopleTexts::sendMessageAction() const {
    return pick(u"Send Message", u"发消息");
}

QString PeopleTexts::onlyOfficialInteraction() const {
    return pick(u"You can only interact with official accounts", u"你只能与官方账号互动");
}

// Has the same wording as addFriendAction() but is kept separate, so the title can change without
// changing the action's label.
QString PeopleTexts::addFriendTitle() const {
    return pick(u"Add Friend", u"添加好友");
}

QString PeopleTexts::addFriendHint() const {
    return pick(u"Enter UID or handle", u"输入UID或账号");
}

QString PeopleTexts::userNotFound() const {
    return pick(u"User not found", u"未找到用户");
}

QString PeopleTexts::staffSearchHint() const {
    return pick(u"Staff can only search other official accounts", u"员工只能搜索其他官方账号");
}

QString PeopleTexts::customerSearchHint() const {
    return pick(u"Customers can only search official accounts", u"客户只能搜索官方账号");
}

QString PeopleTexts::contactAddedMark() const {
    return pick(u"Added", u"已添加");
}

// The short form of the action; contactAddedMark() gives the matching wording for a person who is
// already added.
QString PeopleTexts::addPersonAction() const {
    return pick(u"Add", u"添加");
}

QString PeopleTexts::cannotAddYourself() const {
    return pick(u"You cannot add yourself as a contact", u"不能添加自己为联系人");
}

QString PeopleTexts::cannotAddThisUser() const {
    return pick(u"Cannot add this user", u"无法添加该用户");
}

} // namespace tovik

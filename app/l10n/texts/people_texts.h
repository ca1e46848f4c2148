#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// People: the contacts panel, the forward picker, profiles, adding a friend and the marks
// beside names.
class PeopleTexts : public virtual TextsLanguage {
public:
    // Marks beside names: official accounts and bots.
    QString officialTag() const;
    QString botTag() const;

    // Contacts panel and forward picker.
    QString addFriendAction() const;
    QString searchContactsHint() const;
    QString createGroupAction() const;
    QString contactsSection(int count) const;
    QString groupsSection(int count) const;
    QString noContactsYet() const;
    QString groupMemberCount(int count) const;
    QString forwardToTitle() const;

    // A profile and adding a friend.
    QString profileDetailsTitle() const;
    QString personalSignatureLabel() const;
    QString sendMessageAction() const;
    QString onlyOfficialInteraction() const;
    QString addFriendTitle() const;
    QString addFriendHint() const;
    QString userNotFound() const;
    QString staffSearchHint() const;
    QString customerSearchHint() const;
    QString contactAddedMark() const;
    QString addPersonAction() const;
    QString cannotAddYourself() const;
    QString cannotAddThisUser() const;
};

} // namespace tovik

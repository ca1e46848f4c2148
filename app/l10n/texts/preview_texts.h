#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Messages in one line (the chat list's last line, notification bodies, quoted lines)
// and the system message lines.
class PreviewTexts : public virtual TextsLanguage {
public:
    // Message previews: the chat list's last line, notification bodies, quoted lines.
    QString you() const; // a name for the signed-in user
    QString previewRedEnvelope() const;
    QString previewPhoto() const;
    QString previewVideo() const;
    QString previewFile() const;
    QString previewAudio() const;
    QString previewWithSender(const QString& name, const QString& preview) const;

    // System message lines; `names` is a list of names already joined.
    QString systemMemberJoined(const QString& names) const;
    QString systemContactAdded(const QString& names) const;
    QString systemGroupCreated(const QString& name) const;
    QString systemMemberRemoved(const QString& name, const QString& names) const;
    QString systemMemberLeft(const QString& name) const;
    QString systemGroupNameChanged(const QString& name, const QString& groupName) const;
    QString systemGroupAvatarChanged(const QString& name) const;
    QString systemGroupOwnerChanged(const QString& name) const;
    QString systemGroupDismissed(const QString& name) const;
    QString systemMessagePinned(const QString& name, const QString& preview) const;
    QString systemSomeMessagePinned(const QString& name) const;
    QString youJoinedTheGroup() const;
};

} // namespace tovik

#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Messages in the stream: quoted content, stamps, the pinned banner, the message menu and
// links.
class MessageTexts : public virtual TextsLanguage {
public:
    // Opening and copying links from messages.
    QString openLinkQuestion() const;
    QString openLinkAction() const;
    QString copyLinkAction() const;
    QString openingLink() const;
    QString linkCopied() const;

    // Message views: quoted content, the stamp, the pinned banner and the message menu.
    QString quotedRedEnvelope() const;
    QString quotedPhoto() const;
    QString quotedVideo() const;
    QString quotedAudio() const;
    QString quotedFile() const;
    QString stampPinned() const;
    QString viewAllPins() const;
    QString messageReplyAction() const;
    QString messageCopyAction() const;
    QString messageForwardAction() const;
    QString messagePinAction() const;
    QString messageEditAction() const;
    QString messageSelectAction() const;
    QString deleteForMe() const;
    QString deleteForEveryone() const;

    // Message stream: the day stamps of today and yesterday.
    QString streamToday() const;
    QString streamYesterday() const;
};

} // namespace tovik

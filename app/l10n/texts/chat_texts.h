#pragma once

#include "app/l10n/texts/texts_language.h"

#include <cstdint>

namespace tovik {

// The chat screen: its header, its notices and the way back to the newest message.
class ChatTexts : public virtual TextsLanguage {
public:
    // The tooltip of the button that brings a chat back to its newest message.
    QString scrollToBottom() const;

    // The header, and the notices over the stream and in place of the composer.
    QString chatRemovedFromGroup() const;
    QString chatJumpedToMessage() const;
    QString chatMessageNotFound() const;
    QString chatMembersCount(std::int64_t count) const;
    QString chatGroupSubtitle() const;
    QString chatInfoAction() const;
    QString chatSelectedCount(int count) const;
    QString chatMuteAllNotice() const;
    QString chatMutedAdminCanSpeak() const;
    QString chatOfficialOnly() const;
    QString chatGroupDisbanded() const;
    QString chatNoLongerMember() const;
    QString chatLoadFailed() const;
};

} // namespace tovik

#pragma once

#include "app/l10n/texts/texts_language.h"

#include <cstdint>

namespace tovik {

// What a screen reader says where the screen shows a mark instead of words.
class ReaderTexts : public virtual TextsLanguage {
public:
    // What a screen reader says where the screen shows a mark instead of words: a chat-list
    // row's unread count and the delivery of one's own message.
    QString unreadForReader(std::int64_t count) const;
    QString messageSentState() const;
    QString messageDeliveredState() const;
    QString messageSeenState() const;
    QString messageFailedState() const;
};

} // namespace tovik

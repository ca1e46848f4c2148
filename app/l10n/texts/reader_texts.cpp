/*
 * Gives a screen reader words for the unread count and for a message's delivery state.
 */
#include "app/l10n/texts/reader_texts.h"

namespace tovik {

// Chooses a whole template, since number and words are spaced alike but worded differently: 3
// gives "3 unread" or "3 条未读".
QString ReaderTexts::unreadForReader(std::int64_t count) const {
    return isChinese() ? QStringLiteral("%1 条未读").arg(count)
                       : QStringLiteral("%1 unread").arg(count);
}

QString ReaderTexts::messageSentState() const {
    return pick(u"sent", u"已发送");
}

QString ReaderTexts::messageDeliveredState() const {
    return pick(u"delivered", u"已送达");
}

QString ReaderTexts::messageSeenState() const {
    return pick(u"seen", u"已读");
}

QString ReaderTexts::messageFailedState() const {
    return pick(u"failed", u"发送失败");
}

} // namespace tovik

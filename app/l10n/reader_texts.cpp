/*
 * Words the unread count and the delivery states of a message for a screen reader, in English or
 * Chinese.
 */
#include "app/l10n/app_localizations.h"

namespace tovik {

// A count of 3 gives "3 unread", and the English wording needs no separate singular.
QString AppLocalizations::unreadForReader(std::int64_t count) const {
    return isChinese() ? QStringLiteral("%1 条未读").arg(count)
                       : QStringLiteral("%1 unread").arg(count);
}

QString AppLocalizations::messageSentState() const {
    return pick(u"sent", u"已发送");
}

QString AppLocalizations::messageDeliveredState() const {
    return pick(u"delivered", u"已送达");
}

QString AppLocalizations::messageSeenState() const {
    return pick(u"seen", u"已读");
}

QString AppLocalizations::messageFailedState() const {
    return pick(u"failed", u"发送失败");
}

} // namespace tovik

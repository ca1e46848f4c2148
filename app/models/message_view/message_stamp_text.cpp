/*
 * Composes the words of a message's stamp, maps its status to a glyph and measures the room both
 * take. measure sees only a finished string, so it must get the same text and style that are
 * painted.
 */
#include "app/models/message_view/message_stamp_text.h"

#include "app/l10n/app_localizations.h"

#include <QDateTime>
#include <QFontMetricsF>

namespace tovik {

QString MessageStampText::timestampText(const MessageStamp& stamp, const AppLocalizations& texts) {
    if (stamp.beforeHistory) {
        return texts.stampPinned();
    }
    return QDateTime::fromMSecsSinceEpoch(stamp.timestamp)
        .toLocalTime()
        .toString(QStringLiteral("HH:mm"));
}

QString MessageStampText::text(const MessageStamp& stamp, const AppLocalizations& texts) {
    const QString time = timestampText(stamp, texts);
    // editedAt only switches the prefix on; the time behind it is still the message's own
    // timestamp.
    return stamp.editedAt ? QStringLiteral("edited ") + time : time;
}

IconGlyph MessageStampText::statusGlyph(MessageStatus status) {
    switch (status) {
    case MessageStatus::made:
        return DesignIcons::clock;
    case MessageStatus::sent:
        return DesignIcons::check;
    case MessageStatus::delivered:
    case MessageStatus::seen:
        return DesignIcons::checkDouble;
    case MessageStatus::failed:
        return DesignIcons::error;
    }
    return DesignIcons::clock;
}

QSizeF MessageStampText::measure(const QString& text, const TextStyle& style, bool own) {
    const double width = QFontMetricsF(style.font()).horizontalAdvance(text);
    // The glyph and its gap add 16, so a text 30 wide measures 46 on an own message.
    return {width + (own ? kStatusGlyphWidth + kStatusGap : 0.0), style.lineHeight()};
}

} // namespace tovik

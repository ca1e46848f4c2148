#pragma once

#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/models/message.h"

#include <QSizeF>
#include <QString>

namespace tovik {

class AppLocalizations;

// The words and sizes of a message's stamp: "edited " when the message was edited, then the
// clock time (or "Pinned" for a message from before the chat's history start), and for own
// messages the delivery-status glyph after a gap.
class MessageStampText {
public:
    static constexpr double kStatusGlyphWidth = 12;
    static constexpr double kStatusGap = 4;

    // "Pinned" before the history start, else the local time as two-digit hours and minutes.
    static QString timestampText(const MessageStamp& stamp, const AppLocalizations& texts);
    // The whole text: "edited " (in every language) when edited, then the timestamp text.
    static QString text(const MessageStamp& stamp, const AppLocalizations& texts);
    static IconGlyph statusGlyph(MessageStatus status);
    // The text's width and height in `style`, plus the glyph and its gap for own messages.
    static QSizeF measure(const QString& text, const TextStyle& style, bool own);
};

} // namespace tovik

/*
 * Draws a short text and, for own messages, a status glyph that cross-fades when the status
 * changes. The fade is computed from the clock at each paint; nothing here starts a timer or asks
 * for a repaint, so the owner must keep painting while fading() is true.
 */
#include "app/widgets/message/message_stamp_painter.h"

#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/message_view/message_stamp_text.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>

#include <algorithm>

namespace tovik {

MessageStampPainter::MessageStampPainter(bool own, const MessageStamp& stamp, MessageStatus status)
    : _own(own)
    , _status(status)
    , _text(MessageStampText::text(stamp, l10n()), designText().footnote) {
    _text.setWrap(false);
    // For own messages this includes the glyph and its gap, which paint subtracts again to find
    // the text's width.
    _size = MessageStampText::measure(_text.text(), designText().footnote, own);
}

// The same status leaves a running fade alone. A change in mid-fade drops the oldest glyph and
// starts again from the one that was coming in.
void MessageStampPainter::setStatus(MessageStatus status) {
    if (status == _status) {
        return;
    }
    _previous = _status;
    _status = status;
    _fadeStart = vexo::clock().monotonic();
}

// Linear progress in milliseconds: 50 of 200 gives 0.25, and paint applies the curve. Without a
// previous status or a duration it is 1 at once, which also avoids dividing by zero.
double MessageStampPainter::statusFade() const {
    const auto duration = motion().state.duration();
    if (!_previous || duration.count() <= 0) {
        return 1;
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(vexo::clock().monotonic() - _fadeStart).count();
    return std::clamp(elapsed / static_cast<double>(duration.count()), 0.0, 1.0);
}

void MessageStampPainter::paint(QPainter& painter, QPointF at, const QColor& color,
                                double glyphOpacity) const {
    const double glyph = MessageStampText::kStatusGlyphWidth;
    const double textWidth =
        _own ? _size.width() - glyph - MessageStampText::kStatusGap : _size.width();
    _text.paint(painter, QRectF(at, QSizeF(textWidth + 1, _size.height())), color);
    if (_own && glyphOpacity > 0) {
        // Only the opacity changes: cheaper than saving the whole painter state.
        const double outer = painter.opacity();
        const QRectF box(at.x() + textWidth + MessageStampText::kStatusGap,
                         at.y() + (_size.height() - glyph) / 2, glyph, glyph);
        const double fade = motion().state.curve(statusFade());
        const double base = outer * glyphOpacity;
        if (fade < 1 && _previous) {
            // With a base of 0.5 and a fade of 0.25 the old glyph gets 0.375 and the new one
            // 0.125.
            painter.setOpacity(base * (1 - fade));
            icons().paint(painter, MessageStampText::statusGlyph(*_previous), box, color);
        }
        painter.setOpacity(base * fade);
        icons().paint(painter, MessageStampText::statusGlyph(_status), box, color);
        painter.setOpacity(outer);
    }
}

} // namespace tovik

#pragma once

#include "app/models/message.h"
#include "app/widgets/text_block.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <optional>

class QPainter;

namespace tovik {

// The stamp in a bubble's bottom corner: "edited " and the time (or "Pinned"), and for own
// messages the delivery-status glyph 4 after it. Its words are fixed when it is made.
class MessageStampPainter {
public:
    MessageStampPainter(bool own, const MessageStamp& stamp, MessageStatus status);

    bool own() const { return _own; }
    MessageStatus status() const { return _status; }
    // A new status cross-fades the glyph from the previous one over the state motion.
    void setStatus(MessageStatus status);
    // 0 when the status just changed, 1 once the new glyph is fully shown.
    double statusFade() const;
    bool fading() const { return statusFade() < 1; }
    const QString& text() const { return _text.text(); }
    QSizeF size() const { return _size; }

    // Paints the stamp with its top-left corner at `at`; `glyphOpacity` fades the status glyph.
    void paint(QPainter& painter, QPointF at, const QColor& color, double glyphOpacity = 1.0) const;

private:
    bool _own;
    MessageStatus _status;
    std::optional<MessageStatus> _previous;
    std::chrono::microseconds _fadeStart{0};
    TextBlock _text;
    QSizeF _size;
};

} // namespace tovik

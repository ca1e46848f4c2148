#pragma once

#include "app/models/message.h"
#include "app/widgets/text_block.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace tovik {

// The stamp in a bubble's bottom corner: "edited " and the time (or "Pinned"), and for own
// messages the delivery-status glyph 4 after it. Its words are fixed when it is made.
class MessageStampPainter {
public:
    MessageStampPainter(bool own, const MessageStamp& stamp, MessageStatus status);

    bool own() const { return _own; }
    MessageStatus status() const { return _status; }
    void setStatus(MessageStatus status) { _status = status; }
    const QString& text() const { return _text.text(); }
    QSizeF size() const { return _size; }

    // Paints the stamp with its top-left corner at `at`; `glyphOpacity` fades the status glyph.
    void paint(QPainter& painter, QPointF at, const QColor& color, double glyphOpacity = 1.0) const;

private:
    bool _own;
    MessageStatus _status;
    TextBlock _text;
    QSizeF _size;
};

} // namespace tovik

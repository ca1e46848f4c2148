#pragma once

#include "app/models/envelope.h"
#include "app/models/message.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/message/message_stamp_painter.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

class QPainter;

namespace tovik {

// The bubble of an envelope message as a painted element: the envelope card with its title and
// outcome line, and under it the message's time and delivery status (" · Expired" after it for
// an expired envelope). A new face (another state or title) cross-fades look, flap, stamp and
// captions on a 420 ms spring; a new amount alone replaces the caption at once.
class EnvelopeBubble {
public:
    static constexpr double kStampGap = 8;

    EnvelopeBubble(bool own, const MessageStamp& stamp, MessageStatus status, double textScale);

    bool own() const { return _own; }
    const std::optional<Envelope>& envelope() const { return _envelope; }
    // The card's title and outcome line as it shows them.
    const EnvelopeCaptionText& caption() const { return _caption.text(); }
    // `animate`: a change of face cross-fades (never under reduced motion).
    void setEnvelope(std::optional<Envelope> envelope, bool animate = true);
    // Words the captions again in the current language, after a language switch.
    void reword();
    void setStatus(MessageStatus status);
    // While a flight stands in for it the bubble keeps its place but is drawn invisible.
    void setHidden(bool hidden) { _hidden = hidden; }
    bool hidden() const { return _hidden; }
    void setPressed(bool pressed) { _pressed = pressed; }
    // The ring around the card of a message jumped to (a reply, a search hit, a pin), 0 to 1.
    void setHighlight(double value) { _highlight = value; }
    double highlight() const { return _highlight; }
    // While the message's menu is open the ring shows in full.
    void setMenuShown(bool shown) { _menuShown = shown; }
    bool menuShown() const { return _menuShown; }

    QSizeF cardSize() const { return _cardSize; }
    QSizeF size() const;
    // The card's rectangle when the bubble's top-left corner is at `origin`.
    QRectF cardRect(QPointF origin, double width) const;
    // Whether a face change is still playing (the owner repaints each frame until it ends).
    bool settling() const;
    // The settle spring's value: 1 at rest.
    double settle() const;

    // Paints the bubble into `rect` (own bubbles at its right edge).
    void paint(QPainter& painter, const QRectF& rect) const;

private:
    EnvelopeFace faceOf(const std::optional<Envelope>& envelope) const;

    bool _own;
    QSizeF _cardSize;
    std::optional<Envelope> _envelope;
    std::optional<Envelope> _previous;
    EnvelopeCaption _caption;
    EnvelopeCaption _previousCaption;
    std::optional<std::chrono::microseconds> _settleStart;
    MessageStampPainter _stamp;
    TextBlock _expired;
    bool _hidden = false;
    bool _pressed = false;
    double _highlight = 0;
    bool _menuShown = false;
};

} // namespace tovik

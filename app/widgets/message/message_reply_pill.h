#pragma once

#include "app/models/message.h"
#include "app/widgets/message/quoted_content_row.h"
#include "app/widgets/text_block.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace tovik {

// The pill quoting the message a message answers: an accent bar on the left, the quoted row's
// mark, the sender's name above the one-line quote. Painted at the top of a bubble and, as
// `MessageReplyView`, above the composer.
class MessageReplyPill {
public:
    static constexpr double kRadius = 4;
    static constexpr double kBarWidth = 3;

    // `color` overrides the accent and both texts (an own bubble passes its text colour).
    MessageReplyPill(const MessageReply& reply, bool insideBubble, std::optional<QColor> color);

    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;

    const QuotedContentRow& row() const { return _row; }
    // The quoted envelope's red packet title, once its record is known.
    void setEnvelopeTitle(std::optional<QString> title);
    QString senderName() const { return _name.text(); }
    QString quotedText() const { return _quote.text(); }
    QColor accentColor() const;
    QColor fillColor() const;

private:
    bool _insideBubble;
    std::optional<QColor> _color;
    std::optional<QColor> _memberColor;
    QuotedContentRow _row;
    TextBlock _name;
    TextBlock _quote;
};

// The reply pill as a widget, for the composer's reply strip; a click calls `onTap` when set.
class MessageReplyView final : public QWidget {
    Q_OBJECT

public:
    MessageReplyView(const MessageReply& reply, bool insideBubble, std::optional<QColor> color,
                     std::function<void()> onTap = {}, QWidget* parent = nullptr);

    const MessageReplyPill& pill() const { return _pill; }
    // The title of the red envelope the reply quotes, once its record is known.
    void setEnvelopeTitle(std::optional<QString> title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MessageReplyPill _pill;
    std::function<void()> _onTap;
};

} // namespace tovik

/*
 * Lays out and paints a compact quote of another message. MessageReplyPill is not a widget: its
 * owner asks for height() and then calls paint() with a painter and a rectangle, so the pill can
 * be drawn inside any widget. Its texts are set up in the constructor, while palette colours are
 * looked up at each paint. MessageReplyView wraps one pill in a widget and adds the click.
 */
#include "app/widgets/message/message_reply_pill.h"

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kReplyInsetLeft = 11;
constexpr double kReplyInsetRight = 8;
constexpr double kReplyInsetY = 4;
constexpr double kReplyLineGap = 4;

// A nickname takes precedence over the plain name, and a reply without a sender gets an empty
// name.
QString replySenderName(const MessageReply& reply) {
    if (!reply.sender) {
        return {};
    }
    return reply.sender->nickname.value_or(reply.sender->name);
}

} // namespace

// Members are built in their declared order, which matters here: `_row` reads `_color` after the
// parameter was moved into it, and `_quote` takes its text from the finished `_row`.
MessageReplyPill::MessageReplyPill(const MessageReply& reply, bool insideBubble,
                                   std::optional<QColor> color)
    : _insideBubble(insideBubble)
    , _color(std::move(color))
    , _memberColor(reply.sender ? reply.sender->color : std::nullopt)
    , _row(QuotedContent::of(reply.content, l10n()), _color)
    , _name(replySenderName(reply), designText().sectionHeader)
    , _quote(_row.text(), designText().footnote) {
    _name.setMaxLines(1);
    _quote.setMaxLines(1);
    _quote.setWrap(true);
}

void MessageReplyPill::setEnvelopeTitle(std::optional<QString> title) {
    _row.setEnvelopeTitle(std::move(title));
    // `_quote` was given its text at construction, so it has to be set again when the row's
    // wording changes.
    _quote.setText(_row.text());
}

// The taller of text and mark decides. Without a mark, line heights of 16 and 14 give 16 + 4 + 14
// = 34, and the insets make it 42.
double MessageReplyPill::height() const {
    const double text = _name.lineHeight() + kReplyLineGap + _quote.lineHeight();
    const double mark =
        _row.mark() == QuotedContentRow::Mark::none ? 0 : QuotedContentRow::kMarkSide;
    return std::max(text, mark) + 2 * kReplyInsetY;
}

// The override wins, then the sender's own colour, then a neutral grey from the palette.
QColor MessageReplyPill::accentColor() const {
    if (_color) {
        return *_color;
    }
    return _memberColor.value_or(designColors().palette().textTertiary);
}

QColor MessageReplyPill::fillColor() const {
    const Palette& palette = designColors().palette();
    return _insideBubble ? withAlpha(palette.textPrimary, 0.1) : palette.divider;
}

void MessageReplyPill::paint(QPainter& painter, const QRectF& rect) const {
    const Palette& palette = designColors().palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(rect, kRadius, kRadius);
    // The clip rounds the corners of both the fill and the square-edged accent bar; save() and
    // restore() keep it from affecting what the caller paints next.
    painter.setClipPath(outline);
    painter.fillRect(rect, fillColor());
    painter.fillRect(QRectF(rect.left(), rect.top(), kBarWidth, rect.height()), accentColor());

    // The left inset includes the bar: 11 - 3 leaves 8 beside it, equal to the right inset.
    const QRectF inner =
        rect.adjusted(kReplyInsetLeft, kReplyInsetY, -kReplyInsetRight, -kReplyInsetY);
    _row.paintMark(painter, inner);
    const double left = inner.left() + _row.textLeft();
    const double width = std::max(0.0, inner.right() - left);
    const double textHeight = _name.lineHeight() + kReplyLineGap + _quote.lineHeight();
    // The two lines are centred as one block, so they sit in the middle when the mark is taller.
    const double top = inner.center().y() - textHeight / 2;
    _name.paint(painter, QRectF(left, top, width, _name.lineHeight()),
                _color.value_or(palette.textPrimary));
    _quote.paint(painter,
                 QRectF(left, top + _name.lineHeight() + kReplyLineGap, width, _quote.lineHeight()),
                 _color.value_or(palette.textStrong));
    painter.restore();
}

MessageReplyView::MessageReplyView(const MessageReply& reply, bool insideBubble,
                                   std::optional<QColor> color, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent), _pill(reply, insideBubble, std::move(color)), _onTap(std::move(onTap)) {
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
}

void MessageReplyView::setEnvelopeTitle(std::optional<QString> title) {
    _pill.setEnvelopeTitle(std::move(title));
    // The pill cannot request a repaint itself, so the widget does.
    update();
}

QSize MessageReplyView::sizeHint() const {
    // Rounded up so that a fractional height is not cut off.
    return {240, static_cast<int>(std::ceil(_pill.height()))};
}

void MessageReplyView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _pill.paint(painter, QRectF(rect()));
}

void MessageReplyView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the widget cancels the click.
    if (_onTap && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        _onTap();
    }
}

} // namespace tovik

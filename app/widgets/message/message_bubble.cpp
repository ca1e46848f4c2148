/*
 * Builds one message's bubble from its parts, lays them out for a width, and paints and hit-tests
 * them from that one layout. The constructor turns the message into text, reply and media parts;
 * measure() hands their sizes to MessageBubbleLayout and keeps the result together with two paths,
 * remembering the width in _laidOutFor. setRunContinues() and setHighlightQuery() put that width
 * back to -1, so the next measure or paint lays out again. Hit tests and media taps read the
 * stored layout and do not measure, so a measure or paint has to come first.
 */
#include "app/widgets/message/message_bubble.h"

#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/message/bubble_path.h"
#include "vexo/src/core/range.h"

#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kBubbleHaloWidth = 10;
constexpr double kBubbleRingWidth = 4;

TextStyle bubbleTextStyle(const Message& message, double textSize) {
    const bool bot = message.sender && message.sender->isBot;
    return bot ? designText().messageMono(textSize) : designText().message(textSize);
}

} // namespace

// Members are initialized in the order of their declaration, so _own and _stamp can read _message
// and _options; the parameters themselves have been moved from by then.
MessageBubble::MessageBubble(Message message, Options options, Actions actions,
                             std::unique_ptr<BubbleMedia> media)
    : _message(std::move(message))
    , _options(std::move(options))
    , _actions(std::move(actions))
    , _own(_message.sender && _message.sender->uid == _options.ownUid)
    , _media(std::move(media))
    , _stamp(_own, _message.stamp, _options.status) {
    // The parts are built with the colours of a bubble at rest. While a copy flies, paint() hands
    // the text the current colours from foreground().
    const BubbleForeground final = _own ? BubbleForeground::own() : BubbleForeground::incoming();
    // layoutInput() calls _media without a check whenever the message has an asset, so an asset
    // must not be left without media here.
    if (_message.content.asset && !_media) {
        _media = PlaceholderMedia::forAsset(*_message.content.asset);
    }
    if (_message.reply) {
        _reply = std::make_unique<MessageReplyPill>(
            *_message.reply, true, _own ? std::optional<QColor>(final.text) : std::nullopt);
    }
    const auto& rich = _message.content.rich;
    // Empty text makes no text part at all; the layout, the painting and the hit test then skip it
    // by the null check on _text.
    if (rich && !rich->text().isEmpty()) {
        MessageTextLayout::Content content;
        content.textColor = final.text;
        content.linkColor = final.link;
        content.style = bubbleTextStyle(_message, _options.textSize);
        if (_options.highlightQuery && !_options.highlightQuery->isEmpty()) {
            content.marks = searchMatches(rich->text(), *_options.highlightQuery);
        }
        const QString text = rich->text();
        // The callback holds its own copies of the action and the text, so it does not reach back
        // into the bubble. The link's end is exclusive: a link from 5 to 9 opens with mid(5, 4),
        // four characters.
        content.onLinkTap = [open = _actions.openLink, text](const RichLink& link) {
            if (open) {
                open(text.mid(link.start, link.end - link.start), link.url);
            }
        };
        content.onLinkMenu = [menu = _actions.linkMenu](const RichLink& link, QPointF at) {
            if (menu) {
                menu(link.url, at.toPoint());
            }
        };
        _text = std::make_unique<MessageTextLayout>(*rich, std::move(content));
    }
}

MessageBubble::~MessageBubble() = default;

// Parts that are missing leave their fields untouched, which is how the layout learns of them. The
// measuring callbacks capture this, so the input is meant for use at once, as measure() does, and
// not for keeping.
BubbleLayoutInput MessageBubble::layoutInput(double available) {
    BubbleLayoutInput input;
    input.own = _own;
    input.runContinues = _options.runContinues;
    input.available = available;
    input.textMaxWidth = _options.textMaxWidth;
    input.mediaMaxWidth = _options.mediaMaxWidth;
    input.stampSize = _stamp.size();
    if (_reply) {
        input.replyHeight = _reply->height();
    }
    if (const auto& asset = _message.content.asset) {
        input.asset =
            asset->type == AssetType::file ? BubbleAssetKind::file : BubbleAssetKind::media;
        input.measureAsset = [this](double maxWidth) { return _media->measure(maxWidth); };
    }
    if (_text) {
        input.measureText = [this](double wrapWidth) { return _text->metrics(wrapWidth); };
    }
    return input;
}

QSizeF MessageBubble::measure(double width) {
    const double available = _options.fixedWidth.value_or(width);
    // A change of less than 0.01 keeps the layout: after 300, a width of 300.005 reuses it and 301
    // replaces it. The starting value of -1 differs from any width of zero or more, so the first
    // call lays out.
    if (std::abs(available - _laidOutFor) >= 0.01) {
        _layout = MessageBubbleLayout::layOut(layoutInput(available));
        _laidOutFor = available;
        const QRectF outline(QPointF(), _layout.size);
        const double bw = _layout.border;
        _outlinePath = bubblePath(outline, _layout.corners);
        // The inner path is inset by the border on each side. paint() fills it over the outline,
        // and only a rim as wide as the border stays visible: with a border of 1, a bubble of 200
        // by 40 has an inside of 198 by 38.
        _contentPath = bubblePath(outline.adjusted(bw, bw, -bw, -bw), _layout.clipCorners);
    }
    return _layout.size;
}

void MessageBubble::setReplyEnvelopeTitle(std::optional<QString> title) {
    if (_reply) {
        _reply->setEnvelopeTitle(std::move(title));
    }
}

void MessageBubble::setStatus(MessageStatus status) {
    _stamp.setStatus(status);
}

void MessageBubble::setRunContinues(bool runContinues) {
    if (runContinues != _options.runContinues) {
        _options.runContinues = runContinues;
        // The corners depend on the run, and the stored paths still have the old ones; -1 forces a
        // new layout even for the same width.
        _laidOutFor = -1;
    }
}

void MessageBubble::setHighlightQuery(std::optional<QString> query) {
    // An empty query becomes none before the comparison, so clearing a search that is already
    // clear costs no new layout.
    if (query && query->isEmpty()) {
        query.reset();
    }
    if (query == _options.highlightQuery) {
        return;
    }
    _options.highlightQuery = std::move(query);
    if (_text) {
        _text->setMarks(_options.highlightQuery
                            ? searchMatches(_text->rich().text(), *_options.highlightQuery)
                            : std::vector<TextRange>{});
        _laidOutFor = -1; // the new spans need a new layout
    }
}

// Only an own message changes its foreground in flight. fillColor() uses the same range of
// progress, 0.4 to 1, so text and fill must be changed together to stay in step.
BubbleForeground MessageBubble::foreground() const {
    const BubbleForeground incoming = BubbleForeground::incoming();
    if (!_own) {
        return incoming;
    }
    return BubbleForeground::lerp(incoming, BubbleForeground::own(),
                                  vexo::remap(_flyProgress, 0.4, 1));
}

QColor MessageBubble::fillColor() const {
    const Palette& palette = designColors().palette();
    return lerpColor(designColors().bubbleAppearing(), _own ? palette.brand : palette.surface,
                     vexo::remap(_flyProgress, 0.4, 1));
}

double MessageBubble::stampOpacity() const {
    // The stamp starts later than the colours, at 0.7 of the flight, and follows the scroll curve.
    return motion().scroll.curve(vexo::remap(_flyProgress, 0.7, 1));
}

double MessageBubble::opacity() const {
    // The bubble is either fully there or hidden, with no fade: a value of 0.5 gives 0, while no
    // value, NaN or anything from 1 up gives 1.
    if (!_flyIn || std::isnan(*_flyIn) || *_flyIn >= 1) {
        return 1;
    }
    return 0;
}

QPainterPath MessageBubble::outline(const QRectF& rect, double grow) const {
    // The corners come from the options and not from the stored layout, so this works before any
    // measure. The radii do not grow with the rectangle.
    const BubbleCorners corners = cornersOf(_options.runContinues, _own);
    return bubblePath(rect.adjusted(-grow, -grow, grow, grow), corners);
}

void MessageBubble::paintRing(QPainter& painter, const QRectF& bubble) const {
    // An open menu shows the ring at full strength, whatever the highlight is.
    const double strength = _menuShown ? 1.0 : std::clamp(_highlight, 0.0, 1.0);
    if (strength <= 0) {
        return;
    }
    const Palette& palette = designColors().palette();
    const QPainterPath shape = bubblePath(bubble, _layout.corners);
    QPainterPath outside;
    outside.addRect(bubble.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach));
    painter.save();
    painter.setOpacity(painter.opacity() * strength);
    // A stroke lies half on each side of its path, and the clip removes the inner half. Of the
    // halo's 10 units 5 remain outside, which is exactly kRingReach, and of the ring's 4 units 2
    // remain. Wider strokes would need a larger reach.
    painter.setClipPath(outside.subtracted(shape));
    painter.strokePath(shape, QPen(palette.brandSoft, kBubbleHaloWidth));
    painter.strokePath(shape, QPen(palette.brand, kBubbleRingWidth));
    painter.restore();
}

void MessageBubble::paint(QPainter& painter, const QRectF& rect) {
    // This is also the case after a setter has dropped the layout. With a valid layout the
    // rectangle's size is not used, only its corner.
    if (_laidOutFor < 0) {
        measure(rect.width());
    }
    if (opacity() <= 0) {
        return;
    }
    const BubbleForeground fg = foreground();
    const Palette& palette = designColors().palette();
    const QRectF bubble(rect.topLeft(), _layout.size);
    const QPointF origin = rect.topLeft();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintRing(painter, bubble);

    // The outline paths are made once per layout: a path keeps its converted form, so filling
    // it again costs no conversion.
    painter.translate(origin);
    if (_layout.border > 0) {
        painter.fillPath(_outlinePath, palette.divider);
    }
    painter.fillPath(_contentPath, fillColor());
    painter.translate(-origin);
    // Every part keeps inside the content by its own insets and corners: no clip needed,
    // which keeps a window of bubbles cheap to paint.
    if (_reply && _layout.reply) {
        _reply->paint(painter, _layout.reply->translated(origin));
    }
    if (_media && _layout.asset) {
        _media->paint(painter, _layout.asset->translated(origin), _layout.assetCorners, fg);
    }
    if (_text && _layout.text) {
        // Measuring may have asked the text about other widths, so it is laid out for the chosen
        // wrap width before it is painted.
        _text->layOut(_layout.textWrapWidth);
        _text->paint(
            painter, _layout.text->topLeft() + origin,
            {fg.text, fg.link, fg.fill, palette.matchHighlight, palette.textPrimary, _highlight});
    }
    // The stamp comes last because this opacity is meant for it alone; restore() takes it back. It
    // multiplies the painter's own: 0.5 on a painter at 0.5 gives 0.25.
    painter.setOpacity(painter.opacity() * stampOpacity());
    _stamp.paint(painter, _layout.stamp.topLeft() + origin, fg.stamp);
    painter.restore();
}

// The order decides what wins: a link in the text, then the reply, then the media. Text beside a
// link falls through to the body. Without a valid layout nothing is hit, even inside the old
// outline.
MessageBubble::Hit MessageBubble::hitTest(QPointF point) const {
    if (_laidOutFor < 0 || !QRectF(QPointF(), _layout.size).contains(point)) {
        return {};
    }
    if (_text && _layout.text && _layout.text->contains(point)) {
        if (LinkTapRecognizer* link = _text->linkAt(point - _layout.text->topLeft())) {
            return {Hit::Part::link, link};
        }
    }
    if (_layout.reply && _layout.reply->contains(point)) {
        return {Hit::Part::reply, nullptr};
    }
    if (_layout.asset && _layout.asset->contains(point)) {
        return {Hit::Part::media, nullptr};
    }
    return {Hit::Part::body, nullptr};
}

bool MessageBubble::tapMedia(QPointF point) {
    if (!_media || !_layout.asset || !_layout.asset->contains(point)) {
        return false;
    }
    // The media expect a point from their own corner: with the asset at (10, 20), a tap at (30,
    // 50) arrives as (20, 30). The result is true even when the media ignore the tap.
    _media->tap(point - _layout.asset->topLeft());
    return true;
}

bool MessageBubble::mediaClickableAt(QPointF point) const {
    return _media && _layout.asset && _layout.asset->contains(point) &&
           _media->clickableAt(point - _layout.asset->topLeft());
}

// This is also the guard for tapReply(), which calls the action and reads the id with no check of
// its own.
bool MessageBubble::replyTappable() const {
    return _actions.replyTap && _message.reply && _message.reply->id.has_value();
}

void MessageBubble::tapReply() const {
    if (replyTappable()) {
        _actions.replyTap(*_message.reply->id);
    }
}

} // namespace tovik

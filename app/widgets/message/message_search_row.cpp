/*
 * Paints one search result by hand, with the avatar and the tag as the row's child widgets.
 * columnRect gives the text area to resizeEvent, paintEvent and shownSnippet, and the first two
 * each work out the room for the name, so their sums must stay equal. bodyFor fits, cuts and lays
 * out the snippet and keeps the result for one width; painting and shownSnippet both read it. The
 * mouse handlers share _pressedAt: a press sets it, a long enough move clears it, and a release
 * needs it to call _onTap. Hover and focus handlers set flags that paintEvent reads, and ask for a
 * repaint.
 */
#include "app/widgets/message/message_search_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/message/message_text_layout.h"
#include "app/widgets/skeleton.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kSearchRowNameGap = 4;
constexpr double kSearchRowTimeGap = 8;
const QString kSearchRowEllipsis = QStringLiteral("\u2026");

// A line of `fitted` cut with an ellipsis where it passes `width`.
SearchSnippet::Fitted elideSearchLine(SearchSnippet::Fitted fitted, const QFont& font,
                                      double width) {
    QTextLayout probe(fitted.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    // A width no real text reaches keeps the text on one line, so naturalTextWidth measures all of
    // it.
    line.setLineWidth(1e7);
    probe.endLayout();
    if (line.naturalTextWidth() <= width) {
        return fitted;
    }
    // The ellipsis takes its share first: at width 100 with an ellipsis 12 wide, the text may fill
    // 88. When the ellipsis alone is wider than the row, room is clamped to 0, the cut falls at 0
    // and just the ellipsis is left.
    const double room = width - QFontMetricsF(font).horizontalAdvance(kSearchRowEllipsis);
    const int cut =
        std::max(0, line.xToCursor(std::max(0.0, room), QTextLine::CursorBetweenCharacters));
    fitted.text = fitted.text.left(cut) + kSearchRowEllipsis;
    std::vector<TextRange> kept;
    for (TextRange range : fitted.ranges) {
        // Trims hits to the text that remains. With a cut at 12, a hit at 10 to 15 becomes 10 to
        // 12, and one that starts at 12 or later is dropped, so the ellipsis itself is not
        // highlighted.
        range.end = std::min<qsizetype>(range.end, cut);
        if (range.start < range.end) {
            kept.push_back(range);
        }
    }
    fitted.ranges = std::move(kept);
    return fitted;
}

} // namespace

// The snippet as laid out for one width. The ranges in `shown` index the same string that `layout`
// holds, so the two must be replaced together.
struct MessageSearchRow::Body {
    double width = -1;
    SearchSnippet::Fitted shown;
    QTextLayout layout;
};

MessageSearchRow::MessageSearchRow(QWidget* avatar, QString senderName, QWidget* tag,
                                   QString timeLabel, QString snippet,
                                   std::vector<TextRange> matches, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent)
    , _avatar(avatar)
    , _tag(tag)
    , _senderName(std::move(senderName))
    , _timeLabel(std::move(timeLabel))
    , _snippet(std::move(snippet))
    , _matches(std::move(matches))
    , _onTap(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (_avatar) {
        _avatar->setParent(this);
        // Presses over the avatar then reach the row itself and count as taps on it.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_tag) {
        _tag->setParent(this);
    }
}

// Defined here because unique_ptr needs the full Body to delete it, and the header just declares
// that type.
MessageSearchRow::~MessageSearchRow() = default;

double MessageSearchRow::headerHeight() const {
    return designText().resultSender.lineHeight();
}

double MessageSearchRow::bodyHeight() const {
    return designText().resultSnippet.lineHeight();
}

// The two text lines or the avatar, whichever is taller, plus both insets, but at least
// kMinHeight. Text lines of 40 in total give 40 + 24 = 64; lines of 50 give 74.
QSize MessageSearchRow::sizeHint() const {
    const double content = std::max(kAvatarSide, headerHeight() + bodyHeight());
    return {360, static_cast<int>(std::ceil(std::max(kMinHeight, content + 2 * kInsetY)))};
}

QSize MessageSearchRow::minimumSizeHint() const {
    return {200, sizeHint().height()};
}

// The text area right of the avatar, centred vertically. It starts at 16 + 36 + 12 = 64, so a row
// 360 wide leaves 360 - 64 - 16 = 280; a row narrower than 80 gets width 0 instead of a negative
// one.
QRectF MessageSearchRow::columnRect() const {
    const double left = kInsetX + kAvatarSide + kLeadingGap;
    const double height = headerHeight() + bodyHeight();
    return {left, (this->height() - height) / 2, std::max(0.0, width() - left - kInsetX), height};
}

void MessageSearchRow::resizeEvent(QResizeEvent*) {
    if (_avatar) {
        _avatar->setGeometry(int(kInsetX), int(std::round((height() - kAvatarSide) / 2)),
                             int(kAvatarSide), int(kAvatarSide));
    }
    if (_tag) {
        const QRectF column = columnRect();
        const double time =
            QFontMetricsF(designText().footnote.font()).horizontalAdvance(_timeLabel);
        // Must match nameRoom in paintEvent. With a column of 280, a time of 40 and a tag of 30,
        // both give 280 - 40 - 8 - 4 - 30 = 198. If they drift apart, the tag covers the name or
        // stands away from it.
        const double nameRoom = column.width() - time - kSearchRowTimeGap - kSearchRowNameGap -
                                _tag->sizeHint().width();
        // A short name pulls the tag in next to it; a long one stops at nameRoom, where paintEvent
        // cuts it.
        const double name = std::min(
            std::max(0.0, nameRoom),
            QFontMetricsF(designText().resultSender.font()).horizontalAdvance(_senderName));
        const QSize tag = _tag->sizeHint();
        _tag->setGeometry(int(column.left() + name + kSearchRowNameGap),
                          int(column.top() + (headerHeight() - tag.height()) / 2), tag.width(),
                          tag.height());
    }
}

// Returns the snippet laid out for `width`, reusing the last result when the width is the same to
// within 0.01. Width alone is the key, since the snippet and its matches stay as they were
// constructed. The reference is good until a call with another width replaces _body.
const MessageSearchRow::Body& MessageSearchRow::bodyFor(double width) const {
    if (_body && std::abs(_body->width - width) < 0.01) {
        return *_body;
    }
    const QFont font = designText().resultSnippet.font();
    auto body = std::make_unique<Body>();
    body->width = width;
    // Order matters: fit picks the text and shifts the hits for this width, then the end of that
    // result is cut if it is still too long.
    body->shown = elideSearchLine(SearchSnippet::fit(_snippet, _matches, font, width), font, width);
    body->layout.setText(body->shown.text);
    body->layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    body->layout.setTextOption(option);
    body->layout.beginLayout();
    QTextLine line = body->layout.createLine();
    line.setLineWidth(1e7);
    const double lineHeight = bodyHeight();
    const QFontMetricsF metrics(font);
    // Puts the baseline where the font's own ascent and descent, centred in the line, would have
    // it. With a line height of 20, ascent 12 and descent 4 it lies at 14. Subtracting the line's
    // actual ascent keeps it there even when a fallback font makes the line taller.
    line.setPosition(QPointF(0, (lineHeight - (metrics.ascent() + metrics.descent())) / 2 +
                                    metrics.ascent() - line.ascent()));
    body->layout.endLayout();
    _body = std::move(body);
    return *_body;
}

SearchSnippet::Fitted MessageSearchRow::shownSnippet() const {
    return bodyFor(columnRect().width()).shown;
}

void MessageSearchRow::paintEvent(QPaintEvent*) {
    const Palette& palette = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus shows just when it came from the keyboard; a row focused by a click looks unchanged.
    if (_hovered || (_keyboardFocus && hasFocus())) {
        painter.fillRect(rect(), palette.hover);
    }
    if (_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(palette.brand, 2));
        // Half of a pen 2 wide falls outside its path, so the rectangle is moved in by 1 to stay
        // whole within the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QRectF column = columnRect();

    // Header: the name (cut to fit), the tag after it, the time at the right end.
    const QFont timeFont = designText().footnote.font();
    const double time = QFontMetricsF(timeFont).horizontalAdvance(_timeLabel);
    const double tagWidth = _tag ? _tag->sizeHint().width() + kSearchRowNameGap : 0;
    const QFont nameFont = designText().resultSender.font();
    const double nameRoom = std::max(0.0, column.width() - time - kSearchRowTimeGap - tagWidth);
    const QRectF header(column.left(), column.top(), column.width(), headerHeight());
    painter.setFont(nameFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(QRectF(header.left(), header.top(), nameRoom, header.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(nameFont).elidedText(_senderName, Qt::ElideRight, nameRoom));
    painter.setFont(timeFont);
    painter.setPen(palette.textSecondary);
    painter.drawText(QRectF(header.right() - time, header.top(), time + 1, header.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _timeLabel);

    // Body: hits on their fills, in the primary colour; the rest in the secondary colour.
    const Body& body = bodyFor(column.width());
    const QPointF origin(column.left(), header.bottom());
    painter.save();
    // Search fills reach past their letters at the sides, so the clip keeps them, and the text,
    // inside the column. The restore below removes it again.
    painter.setClipRect(QRectF(origin, QSizeF(column.width(), bodyHeight())));
    // Drawn before the text so that the fills lie behind the letters.
    paintSearchMatches(painter, origin, body.layout, body.shown.ranges, palette.matchHighlight);
    QList<QTextLayout::FormatRange> hits;
    for (const SearchSnippet::Run& run :
         SearchSnippet::runs(body.shown.text.size(), body.shown.ranges)) {
        if (run.matched) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(run.start);
            range.length = static_cast<int>(run.end - run.start);
            range.format.setForeground(palette.textPrimary);
            hits.push_back(range);
        }
    }
    // The pen colours the runs that have no format in `hits`.
    painter.setPen(palette.textSecondary);
    body.layout.draw(&painter, origin, hits);
    painter.restore();
}

void MessageSearchRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because a list may move the row under the pointer; local ones would
        // then hide the distance dragged.
        _pressedAt = event->globalPosition();
    }
    event->ignore(); // the list around the row sees the press too and may drag
}

void MessageSearchRow::mouseMoveEvent(QMouseEvent* event) {
    // Once past the slop the press is forgotten, so moving back to the start does not make it a
    // click again.
    if (_pressedAt &&
        (event->globalPosition() - *_pressedAt).manhattanLength() > vexo::DragGesture::kSlop) {
        _pressedAt.reset(); // a drag, not a click
    }
    event->ignore();
}

void MessageSearchRow::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs the left button, a press not yet turned into a drag, a release inside the row
    // and a callback. It is decided before the reset below, which runs for a release of any
    // button.
    const bool tap = event->button() == Qt::LeftButton && _pressedAt &&
                     rect().contains(event->position().toPoint()) && _onTap;
    _pressedAt.reset();
    if (!tap) {
        event->ignore(); // a drag ends in the list around the row
        return;
    }
    _onTap();
}

// Return, Enter and Space act as a tap. Without a callback they go on to QWidget, like other keys.
void MessageSearchRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        _onTap) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Remembers whether focus came by Tab or Backtab. Any other reason, such as a click or the window
// becoming active again, clears the flag, and the ring is not drawn.
void MessageSearchRow::focusInEvent(QFocusEvent* event) {
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void MessageSearchRow::focusOutEvent(QFocusEvent*) {
    _keyboardFocus = false;
    update();
}

void MessageSearchRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void MessageSearchRow::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

// Builds the placeholder from the same insets, avatar side and line heights as the real row, so
// that little shifts when results replace it.
QWidget* MessageSearchRow::skeleton(QWidget* parent) {
    auto* layout = new QWidget;
    auto* row = new QHBoxLayout(layout);
    row->setContentsMargins(int(kInsetX), int(kInsetY), int(kInsetX), int(kInsetY));
    row->setSpacing(int(kLeadingGap));
    row->addWidget(
        new SkeletonBlock(kAvatarSide, kAvatarSide, RoundedRectBorder{0.32 * kAvatarSide}), 0,
        Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    // The box takes the full line height of the style while the bar inside is just as tall as the
    // font size, so the bars sit where the text lines will.
    const auto bar = [column](double width, const TextStyle& style) {
        auto* box = new QWidget;
        box->setFixedHeight(int(std::ceil(style.lineHeight())));
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new SkeletonBlock(width, style.size, StadiumBorder{}), 0,
                         Qt::AlignLeft | Qt::AlignVCenter);
        inner->addStretch(1);
        column->addWidget(box);
    };
    bar(96, designText().resultSender);
    bar(192, designText().resultSnippet);
    row->addLayout(column, 1);
    layout->setMinimumHeight(int(kMinHeight));
    return new Skeleton(layout, parent);
}

} // namespace tovik

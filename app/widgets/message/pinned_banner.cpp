/*
 * Draws a two-line strip for a quoted message and turns clicks, long presses and keys into the
 * caller's callbacks. The height of the content row is the base of the geometry: the text column
 * is centred in it, the label's rectangle hangs off that column, and painting and hit testing
 * share both. A press records whether it began on the label and may start the long-press tracking;
 * the release then picks at most one callback.
 */
#include "app/widgets/message/pinned_banner.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/ui/lifetime.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kBannerInsetX = 16;
constexpr double kBannerInsetY = 12;
constexpr double kBannerGlyph = 16;
constexpr double kBannerGlyphGap = 12;
constexpr double kBannerLabelRadius = 6;
constexpr double kBannerLabelPadX = 4;

} // namespace

PinnedBanner::PinnedBanner(QuotedContent content, Phrase label, Actions actions, QWidget* parent)
    : QWidget(parent)
    , _row(std::move(content), std::nullopt)
    , _label(std::move(label))
    , _actions(std::move(actions))
    , _longPress([this] { return QSizeF(size()); },
                 [this](QPointF, QPointF) {
                     if (_actions.onMenu) {
                         _actions.onMenu(mapToGlobal(QRectF(rect()).center()).toPoint());
                     }
                 }) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label is resolved to the current language at each paint, so a language change needs just
    // a repaint. The subscription is tied to the widget's lifetime because its callback captures
    // this.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
}

PinnedBanner::~PinnedBanner() = default;

void PinnedBanner::setWideLayout(bool wide) {
    if (wide != _wide) {
        _wide = wide;
        updateGeometry();
        update();
    }
}

// The title can change the snippet's words but neither the line heights nor the mark, so a repaint
// is enough and the layout is left alone.
void PinnedBanner::setEnvelopeTitle(std::optional<QString> title) {
    _row.setEnvelopeTitle(std::move(title));
    update();
}

// The taller of the two text lines together and the mark decides, plus 12 above and below. Line
// heights of 20 and 16 beside a mark of 32 give 36 + 24 = 60, and heightForWidth() adds 1 for the
// divider.
double PinnedBanner::contentHeight() const {
    const double text = designText().bannerSnippet.lineHeight() + designText().detail.lineHeight();
    const double mark =
        _row.mark() == QuotedContentRow::Mark::none ? 0 : QuotedContentRow::kMarkSide;
    double height = std::max(text, mark) + 2 * kBannerInsetY;
    if (_wide) {
        // One less than the bar, because the divider's pixel is added later: the whole banner then
        // comes out at least as high as the bar.
        height = std::max(height, layout::wideFolderBarHeight(1.0) - 1);
    }
    return height;
}

int PinnedBanner::heightForWidth(int) const {
    return static_cast<int>(std::ceil(contentHeight() + 1));
}

QSize PinnedBanner::sizeHint() const {
    return {360, heightForWidth(360)};
}

// Without a mark the column starts at 16 + 16 + 12 = 44; a square mark of 32 with its gap of 8
// moves it to 84. The width stops at 0 when the banner is narrower than its insets.
QRectF PinnedBanner::textColumn() const {
    const double left = kBannerInsetX + kBannerGlyph + kBannerGlyphGap + _row.textLeft();
    const double height =
        designText().bannerSnippet.lineHeight() + designText().detail.lineHeight();
    return {left, (contentHeight() - height) / 2, std::max(0.0, width() - left - kBannerInsetX),
            height};
}

// Reaches 4 past the text on both sides. paintEvent() moves the text back in by the same 4, so the
// label lines up with the snippet above it.
QRectF PinnedBanner::labelRect() const {
    const QRectF column = textColumn();
    const QString label = _label.in(l10n());
    const double width = QFontMetricsF(designText().detail.font()).horizontalAdvance(label);
    const double top = column.top() + designText().bannerSnippet.lineHeight();
    return {column.left() - kBannerLabelPadX, top, width + 2 * kBannerLabelPadX,
            designText().detail.lineHeight()};
}

void PinnedBanner::paintEvent(QPaintEvent*) {
    const Palette& palette = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double content = contentHeight();
    painter.fillRect(QRectF(0, 0, width(), content), palette.surface);
    painter.fillRect(QRectF(0, content, width(), 1), palette.divider);

    const QRectF glyph(kBannerInsetX, content / 2 - kBannerGlyph / 2, kBannerGlyph, kBannerGlyph);
    icons().paint(painter, DesignIcons::pin, glyph, palette.brand);
    // Must match the left edge textColumn() starts from before it adds textLeft(), or the mark and
    // the text would drift apart.
    const double rowLeft = glyph.right() + kBannerGlyphGap;
    _row.paintMark(painter, QRectF(rowLeft, 0, width() - rowLeft - kBannerInsetX, content));

    const QRectF column = textColumn();
    const QFont snippet = designText().bannerSnippet.font();
    painter.setFont(snippet);
    painter.setPen(palette.textPrimary);
    const double snippetHeight = designText().bannerSnippet.lineHeight();
    painter.drawText(
        QRectF(column.left(), column.top(), column.width(), snippetHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(snippet).elidedText(_row.text(), Qt::ElideRight, column.width()));
    const QRectF label = labelRect();
    if (_labelPressed) {
        QPainterPath pressed;
        pressed.addRoundedRect(label, kBannerLabelRadius, kBannerLabelRadius);
        painter.fillPath(pressed, palette.brandSoft);
    }
    painter.setFont(designText().detail.font());
    painter.setPen(palette.brand);
    painter.drawText(label.adjusted(kBannerLabelPadX, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _label.in(l10n()));
}

// Without onTap these keys also go to the base class, which leaves them unaccepted for the parent.
void PinnedBanner::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && _actions.onTap) {
        _actions.onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinnedBanner::mousePressEvent(QMouseEvent* event) {
    _labelPressed = event->button() == Qt::LeftButton && labelRect().contains(event->position());
    if (_actions.onMenu) {
        _longPress.press(event->button(), event->position(), event->globalPosition());
    }
    update();
}

void PinnedBanner::mouseMoveEvent(QMouseEvent* event) {
    _longPress.move(event->position());
}

void PinnedBanner::mouseReleaseEvent(QMouseEvent* event) {
    // Both the deadline and the label state are read before the press is reset below. A release
    // after the deadline must not count as a click as well.
    const bool longPressed = _longPress.deadlinePassed();
    _longPress.release();
    const bool onLabel = _labelPressed && labelRect().contains(event->position());
    _labelPressed = false;
    update();
    // Qt sends the release to the pressed widget even when the pointer has left it, so letting go
    // outside cancels the click.
    if (longPressed || !rect().contains(event->position().toPoint())) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (_actions.onMenu) {
            _actions.onMenu(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A label tap needs press and release both inside the label; dragging on or off it within the
    // banner counts as a tap on the banner. A label click without onLabelTap does nothing and does
    // not fall through to onTap.
    if (onLabel) {
        if (_actions.onLabelTap) {
            _actions.onLabelTap();
        }
    } else if (_actions.onTap) {
        _actions.onTap();
    }
}

} // namespace tovik

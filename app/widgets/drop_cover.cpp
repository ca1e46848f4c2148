/*
 * Paints the two highlights shown while files are dragged over the chat or over a chat-list row,
 * and makes the blurred picture that goes behind the larger one. For the chat cover, a grab of the
 * parent is blurred once and stored, so a repaint only scales that image, tints it and draws the
 * outline, disc and label on top. The row highlight keeps no picture and works out its shapes from
 * its current size on each paint. Both widgets repaint through subscriptions held in their
 * lifetime bag, which their destructors dispose of.
 */
#include "app/widgets/drop_cover.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Blurring a quarter-size copy is as good to the eye and sixteen times cheaper.
constexpr int kDropBackdropScale = 4;

// One horizontal box pass of `radius` over 32-bit pixels, clamped at the edges.
void dropBoxPassRows(QImage& image, int radius) {
    // A running sum per channel makes the cost per pixel independent of `radius`. The row is
    // copied first because results are written in place, while the window still has to read
    // original values to its left.
    const int w = image.width();
    std::vector<QRgb> line(static_cast<std::size_t>(w));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::copy(row, row + w, line.begin());
        int sums[4] = {0, 0, 0, 0};
        const auto add = [&](QRgb pixel, int sign) {
            sums[0] += sign * qRed(pixel);
            sums[1] += sign * qGreen(pixel);
            sums[2] += sign * qBlue(pixel);
            sums[3] += sign * qAlpha(pixel);
        };
        const auto at = [&](int x) {
            return line[static_cast<std::size_t>(std::clamp(x, 0, w - 1))];
        };
        // Fills the window for x = 0. With radius 4 that is x from -4 to 4, where the four
        // positions left of the image repeat pixel 0, so the sum always holds 2 * radius + 1
        // samples and edges don't darken.
        for (int x = -radius; x <= radius; ++x) {
            add(at(x), 1);
        }
        const int count = 2 * radius + 1;
        for (int x = 0; x < w; ++x) {
            row[x] = qRgba(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
            // Moves the window one pixel right: for x = 10 and radius 4 it covers 6 to 14, so 15
            // enters and 6 leaves.
            add(at(x + radius + 1), 1);
            add(at(x - radius), -1);
        }
    }
}

} // namespace

// Returns an image of the same pixel size as the input, or a null image for a null input. The
// radius is never below 1, so even a sigma of 0 softens the picture a little.
QImage blurredDropBackdrop(const QImage& image, double sigma) {
    if (image.isNull()) {
        return {};
    }
    // At least one pixel each way, since an image under four pixels wide or high would otherwise
    // shrink to nothing.
    const QSize small(std::max(1, image.width() / kDropBackdropScale),
                      std::max(1, image.height() / kDropBackdropScale));
    // The box pass reads pixels as QRgb, so it needs a 32-bit format. Premultiplied channels can
    // be averaged separately without transparent pixels bleeding their colour into their
    // neighbours.
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sigma shrinks with the picture: 18 becomes 4.5, which gives a radius of 4. Three boxes 9
    // wide have a variance of 3 * (81 - 1) / 12 = 20, close to 4.5 squared, 20.25.
    const double scaledSigma = sigma / kDropBackdropScale;
    // Three box passes of this width have the variance of the Gaussian.
    const int radius = std::max(
        1, static_cast<int>(std::lround((std::sqrt(4 * scaledSigma * scaledSigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        dropBoxPassRows(work, radius);
    }
    // A quarter turn makes columns into rows, so the same row pass blurs vertically; the inverse
    // turn afterwards puts the picture upright again.
    QTransform turn;
    turn.rotate(90);
    work = work.transformed(turn);
    for (int pass = 0; pass < 3; ++pass) {
        dropBoxPassRows(work, radius);
    }
    work = work.transformed(turn.inverted());
    return work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPainterPath DashedRoundedOutline::dashes(const QRectF& area) const {
    const double inset = strokeWidth / 2;
    QPainterPath outline;
    outline.addRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
    QPainterPath result;
    // Each contour is flattened to a polygon and rebuilt from straight lines, so lengths along it
    // can be measured piece by piece. `dash + gap` must be above zero, or the walk below would not
    // advance.
    for (const QPolygonF& contour : outline.toSubpathPolygons()) {
        QPainterPath path(contour.first());
        for (int i = 1; i < contour.size(); ++i) {
            path.lineTo(contour[i]);
        }
        const double length = path.length();
        for (double start = 0; start < length; start += dash + gap) {
            // On a contour 95 long with the default 9 and 6, dashes start at 0, 15 and so on up to
            // 90, and the last is cut to 90 to 95.
            const double end = std::min(length, start + dash);
            const double from = path.percentAtLength(start);
            const double to = path.percentAtLength(end);
            QPainterPath piece(path.pointAtPercent(from));
            // Enough points along the piece that the rounded corners stay round.
            constexpr int kDropDashSteps = 6;
            for (int step = 1; step <= kDropDashSteps; ++step) {
                piece.lineTo(path.pointAtPercent(from + (to - from) * step / kDropDashSteps));
            }
            result.addPath(piece);
        }
    }
    return result;
}

void DashedRoundedOutline::paint(QPainter& painter, const QRectF& area) const {
    QPen pen(color, strokeWidth);
    // Other caps would lengthen each dash by half the stroke at both ends, narrowing the default
    // gap of 6 to 4.
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(dashes(area));
    painter.restore();
}

ChatDropCover::ChatDropCover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatDropCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto& bag = vexo::lifetimeOf(*this);
    // The label is looked up anew on each paint, so a repaint is enough to change its language.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }), bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
}

ChatDropCover::~ChatDropCover() {
    // Ends the subscriptions, whose callbacks capture `this`, before the widget is gone.
    vexo::lifetimeOf(*this).dispose();
}

void ChatDropCover::setBackdrop(const QImage& behind) {
    _backdrop = blurredDropBackdrop(behind, kBlurSigma);
    update();
}

void ChatDropCover::grabBackdrop() {
    QWidget* under = parentWidget();
    // With nothing to grab, an earlier picture is dropped rather than left to show stale content.
    if (!under || width() <= 0 || height() <= 0) {
        _backdrop = QImage();
        return;
    }
    const bool wasVisible = isVisible();
    setVisible(false); // the cover itself is no part of what it blurs
    // `geometry()` is in the parent's coordinates, which is what grabbing from the parent expects.
    setBackdrop(under->grab(geometry()).toImage());
    setVisible(wasVisible);
}

void ChatDropCover::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (!_backdrop.isNull()) {
        painter.drawImage(area, _backdrop);
    }
    // At 0.8 opacity a fifth of the blurred picture still shows through.
    QColor tint = p.brandSoft;
    tint.setAlphaF(0.8);
    painter.fillRect(area, tint);

    const QRectF framed = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    DashedRoundedOutline{p.brand}.paint(painter, framed);

    TextBlock label(l10n().dropFilesToSend(), designText().headline);
    label.setAlignment(Qt::AlignHCenter);
    const double textWidth = std::max(0.0, framed.width() - 2 * kMargin);
    // The height is measured at the width the label is painted with, so wrapped lines count when
    // the column is centred. A text 24 high gives a column of 72 + 16 + 24 = 112, starting 56
    // above the centre.
    const double textHeight = label.sizeFor(textWidth).height();
    const double column = kDisc + kDiscTextGap + textHeight;
    const double top = framed.center().y() - column / 2;
    const QRectF disc(framed.center().x() - kDisc / 2, top, kDisc, kDisc);
    // Painted before the disc, which then covers the shadow's inner part.
    paintShadows(painter, InsetCircleBorder{}, disc, shadows::dropCoverDisc());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.brand);
    painter.drawEllipse(disc);
    icons().paint(painter, DesignIcons::download,
                  QRectF(disc.center() - QPointF(16, 16), QSizeF(32, 32)), p.onBrand);
    label.paint(painter,
                QRectF(framed.center().x() - textWidth / 2, disc.bottom() + kDiscTextGap, textWidth,
                       textHeight),
                p.textPrimary);
}

DialogDropAdorner::DialogDropAdorner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DialogDropAdorner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the theme matters here, as no text is drawn.
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), vexo::lifetimeOf(*this));
}

DialogDropAdorner::~DialogDropAdorner() {
    vexo::lifetimeOf(*this).dispose();
}

QRectF DialogDropAdorner::discRect() const {
    // In a row 300 wide and 64 high the disc's corner is at 260, 20.
    return {width() - kDiscInset - kDisc, (height() - kDisc) / 2, kDisc, kDisc};
}

void DialogDropAdorner::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so pulling the path in by half the border keeps the whole stroke
    // inside the widget.
    const QRectF area =
        QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    painter.setPen(QPen(p.brand, kBorder));
    painter.setBrush(withAlpha(p.brand, 0.12));
    painter.drawRoundedRect(area, kRadius, kRadius);
    const QRectF disc = discRect();
    paintShadows(painter, InsetCircleBorder{}, disc,
                 {BoxShadow{QColor(0, 0, 0, 51), QPointF(0, 1), 4, 0}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.brand);
    painter.drawEllipse(disc);
    icons().paint(painter, DesignIcons::add, QRectF(disc.center() - QPointF(7, 7), QSizeF(14, 14)),
                  p.onBrand);
}

} // namespace tovik

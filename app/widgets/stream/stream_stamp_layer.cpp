/*
 * Draws the day stamps as a see-through layer over the stream. It holds no stamp state: each paint
 * reads the groups, their offsets and their opacity from the stream controller. Changes of the
 * shared opacity, the language or the theme ask for a repaint; moved groups need an update from
 * whoever lays the stream out.
 */
#include "app/widgets/stream/stream_stamp_layer.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/stream/stream_day_text.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {

StreamStampLayer::StreamStampLayer(StreamController& stream, QWidget* parent)
    : QWidget(parent), _stream(stream) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto repaint = [this] { update(); };
    vexo::Dispose& life = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_stream.groupOpacity(), repaint), life);
    vexo::disposeBy(vexo::subscribe(currentLanguage(), repaint), life);
    vexo::disposeBy(vexo::subscribe(theme(), repaint), life);
}

StreamStampLayer::~StreamStampLayer() {
    vexo::lifetimeOf(*this).dispose();
}

// Centres the text first, then grows outwards by the padding. A text of 60 by 16 in a box of 400
// by 24 at the origin starts at 170, 4, so its pill starts at 162, 2 and measures 76 by 20.
QRectF StreamStampLayer::pillRect(const QRectF& box, QSizeF textSize) {
    const double x = box.left() + (box.width() - textSize.width()) / 2;
    const double y = box.top() + (box.height() - textSize.height()) / 2;
    return {x - kPillPaddingX, y - kPillPaddingY, textSize.width() + 2 * kPillPaddingX,
            textSize.height() + 2 * kPillPaddingY};
}

void StreamStampLayer::paintEvent(QPaintEvent*) {
    const auto& groups = _stream.groups();
    if (groups.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const QFont font = designText().caption.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Read once per paint, so all stamps in one frame are worded against the same day.
    const QDate today = vexo::clock().now().date();
    for (const StreamGroup& group : groups) {
        const double opacity = group.natural ? 1.0 : _stream.groupOpacity().value();
        // Rounding to 255 levels lets a nearly invisible stamp be skipped: opacity 0.5 with
        // presence 0.5 gives 63.75, hence 64, while a product of 0.001 gives 0.
        const int alpha = static_cast<int>(std::round(255 * opacity * group.presence));
        if (alpha <= 0) {
            continue;
        }
        const QRectF box(group.offset, QSizeF(width(), StreamController::kDayStampHeight));
        // Stamps outside the layer are dropped before their text is made and measured.
        if (!box.intersects(QRectF(rect()))) {
            continue;
        }
        const QString text = streamDayText(group.key, today, l10n());
        const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
        const QRectF pill = pillRect(box, textSize);
        painter.setOpacity(alpha / 255.0);
        painter.setPen(QPen(palette.divider, 1));
        painter.setBrush(palette.surface);
        const double radius = pill.height() / 2;
        // Half a pixel of inset keeps the one-pixel outline, which is centred on its path, inside
        // the pill.
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setPen(palette.textSecondary);
        painter.drawText(QRectF(pill.left() + kPillPaddingX, pill.top() + kPillPaddingY,
                                textSize.width(), textSize.height()),
                         Qt::AlignCenter, text);
    }
}

} // namespace tovik

#include "app/widgets/message/bubble_media.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/widgets/message/bubble_path.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

constexpr QSizeF kPlaceholderPhotoSize{320, 240};
constexpr double kPlaceholderGlyph = 28;

} // namespace

PlaceholderMedia::PlaceholderMedia(AssetType type, QSizeF intrinsic, QString name)
    : _type(type), _intrinsic(intrinsic), _name(std::move(name)) {}

std::unique_ptr<BubbleMedia> PlaceholderMedia::forAsset(const Asset& asset) {
    if (asset.type == AssetType::file) {
        return std::make_unique<PlaceholderMedia>(asset.type, kFileCardSize,
                                                  asset.name.value_or(QString()));
    }
    QSizeF size = kPlaceholderPhotoSize;
    // Both sides must be present and positive, otherwise the default applies: a width of 800 with
    // no height gives 320 by 240, so the ratio in measure stays usable.
    if (asset.width && asset.height && *asset.width > 0 && *asset.height > 0) {
        size = QSizeF(*asset.width, *asset.height);
    }
    return std::make_unique<PlaceholderMedia>(asset.type, size);
}

QSizeF PlaceholderMedia::measure(double maxWidth) const {
    // Media shrink to fit but are not enlarged: 320 by 240 becomes 200 by 150 at a limit of 200
    // and stays as it is at 500. A negative limit counts as zero.
    const double width = std::max(0.0, std::min(maxWidth, _intrinsic.width()));
    if (_type == AssetType::file) {
        return {width, _intrinsic.height()};
    }
    // The test avoids dividing by a zero intrinsic width, which gives height 0 instead.
    return {width, _intrinsic.width() > 0 ? width * _intrinsic.height() / _intrinsic.width() : 0};
}

void PlaceholderMedia::paint(QPainter& painter, const QRectF& rect, const BubbleCorners& corners,
                             const BubbleForeground& foreground) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool file = _type == AssetType::file;
    const Palette& palette = designColors().palette();
    // Dark enough that a stamp in the bubble's colours stays readable over it.
    const QColor mediaFill = lerpColor(palette.fill, palette.textTertiary, 0.6);
    // File cards use their own radius of 12 and ignore the passed corners; other media follow the
    // bubble's shape.
    painter.fillPath(bubblePath(rect, file ? BubbleCorners{12, 12, 12, 12} : corners),
                     file ? foreground.fill : mediaFill);
    const IconGlyph glyph = file                        ? DesignIcons::file
                            : _type == AssetType::video ? DesignIcons::video
                                                        : DesignIcons::image;
    // For a file the 28-wide glyph is centred 28 from the left edge, so it covers 14 to 42.
    const QPointF centre = file ? QPointF(rect.left() + 28, rect.center().y()) : rect.center();
    const QRectF box(centre - QPointF(kPlaceholderGlyph / 2, kPlaceholderGlyph / 2),
                     QSizeF(kPlaceholderGlyph, kPlaceholderGlyph));
    icons().paint(painter, glyph, box, file ? foreground.icon : palette.surface);
    if (file && !_name.isEmpty()) {
        const QFont font = designText().bodyStrong.font();
        // The name starts 12 after the glyph and stops 12 before the right edge: in a card 300
        // wide it runs from 54 to 288, a width of 234.
        const QRectF label(box.right() + 12, rect.top(), rect.right() - box.right() - 24,
                           rect.height());
        painter.setFont(font);
        painter.setPen(foreground.text);
        // Eliding in the middle keeps the end of a long name, and with it the file extension, in
        // view.
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(_name, Qt::ElideMiddle, label.width()));
    }
    painter.restore();
}

} // namespace tovik

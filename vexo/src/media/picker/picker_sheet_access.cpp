/*
 * Lays out and paints what surrounds the photos: the banners that scroll above the grid, and the
 * placeholder that replaces it when there are no photos to show. Geometry is worked out afresh
 * from the model and the view's width on each call, and the click handling asks the same
 * functions, so what is painted and what can be tapped stay in step. Banner rows are kept in
 * content coordinates, starting at 0, and are moved by contentTop() to reach the view.
 */
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QPainter>

#include <algorithm>

namespace vexo {
namespace {

// The banners' Manage buttons: the body text in bold.
QFont bannerButtonFont() {
    QFont font = MediaHost::current().body();
    font.setWeight(QFont::Bold);
    return font;
}

QString bannerText(PickerBanner banner) {
    const MediaHost& host = MediaHost::current();
    return banner == PickerBanner::limitedPhotos ? host.limitedPhotosRationale()
                                                 : host.cameraAccessRationale();
}

} // namespace

// Stacks the banners from the top of the content, with the text on the left and the button on the
// right of each row. In a view 390 wide with a button 80 wide, the text gets 390 - 48 - 80 = 262.
// The row is as tall as the taller of the two, plus 12 below.
std::vector<PickerSheetView::BannerRow> PickerSheetView::bannerRows() const {
    constexpr double kSide = 16;
    constexpr double kBottom = 12;
    std::vector<BannerRow> rows;
    const std::vector<PickerBanner> banners = _model.banners();
    if (banners.empty()) {
        return rows;
    }
    const QString label = MediaHost::current().manage();
    const QFontMetricsF buttonMetrics(bannerButtonFont());
    // The label gets 12 of padding on either side and 4 above and below.
    const QSizeF button(buttonMetrics.horizontalAdvance(label) + 2 * 12,
                        buttonMetrics.height() + 2 * 4);
    const QFontMetricsF textMetrics(MediaHost::current().body());
    // The three sides are the left margin, the space between text and button, and the right
    // margin. The floor of 1 keeps the wrapping width positive in a very narrow view.
    const double textWidth = std::max(1.0, width() - 3 * kSide - button.width());
    double top = 0;
    for (const PickerBanner kind : banners) {
        // The huge height leaves the text free to wrap to as many lines as it needs; what comes
        // back is the height it really takes.
        const QRectF text = textMetrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap,
                                                     bannerText(kind));
        // Text and button are centred on each other: a text 40 high beside a button 25 high puts
        // the button 7.5 down, and the next row starts at 52.
        const double height = std::max(text.height(), button.height());
        rows.push_back({kind,
                        {0, top, double(width()), height + kBottom},
                        {kSide, top + (height - text.height()) / 2, textWidth, text.height()},
                        {width() - kSide - button.width(), top + (height - button.height()) / 2,
                         button.width(), button.height()}});
        top += height + kBottom;
    }
    return rows;
}

// The grid's tiles start this far below the content's top. The 12 below the last banner is
// included.
double PickerSheetView::bannersHeight() const {
    const auto rows = bannerRows();
    return rows.empty() ? 0 : rows.back().row.bottom();
}

// In view coordinates; an index out of range gives an empty rectangle.
QRectF PickerSheetView::bannerRect(int index) const {
    const auto rows = bannerRows();
    return index >= 0 && index < int(rows.size())
               ? rows[std::size_t(index)].row.translated(0, contentTop())
               : QRectF();
}

QRectF PickerSheetView::bannerButtonRect(int index) const {
    const auto rows = bannerRows();
    return index >= 0 && index < int(rows.size())
               ? rows[std::size_t(index)].button.translated(0, contentTop())
               : QRectF();
}

void PickerSheetView::paintBanners(QPainter& painter) {
    const MediaHost& host = MediaHost::current();
    const QString label = host.manage();
    for (const BannerRow& banner : bannerRows()) {
        const QPointF offset(0, contentTop());
        if (!banner.row.translated(offset).intersects(gridArea())) {
            continue;
        }
        painter.setFont(host.body());
        painter.setPen(host.textSecondary());
        painter.drawText(banner.text.translated(offset), Qt::TextWordWrap | Qt::AlignLeft,
                         bannerText(banner.kind));
        const QRectF button = banner.button.translated(offset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(host.brand());
        // Half the height makes the ends fully round, up to a radius of 22.
        const double radius = std::min(22.0, button.height() / 2);
        painter.drawRoundedRect(button, radius, radius);
        painter.setFont(bannerButtonFont());
        painter.setPen(host.onBrand());
        painter.drawText(button, Qt::AlignCenter, label);
    }
}

QRectF PickerSheetView::placeholderIconRect() const {
    const QRectF area = gridArea();
    // The icon sits 140 above the middle of the area but at least 16 below its top: an area 500
    // high puts it 110 down, one 300 high 16 down.
    return {area.center().x() - 64, area.top() + std::max(16.0, area.height() / 2 - 140), 128, 96};
}

QString PickerSheetView::placeholderButtonLabel() const {
    const MediaHost& host = MediaHost::current();
    // The same test in clickAt() picks the action, so label and action must change together.
    return _model.permission() == XGalleryPermission::notDetermined ? host.allowPhotoAccess()
                                                                    : host.openSettings();
}

QRectF PickerSheetView::placeholderButtonRect() const {
    // The empty rectangle contains no point, so nothing can be tapped while the placeholder is
    // away.
    if (!_model.showsPlaceholder()) {
        return {};
    }
    const double width =
        QFontMetricsF(bannerButtonFont()).horizontalAdvance(placeholderButtonLabel()) + 64;
    // Below the icon, the gap, the title's line and the gap.
    const double top = placeholderIconRect().bottom() + 32 + 28 + 32;
    return {gridArea().center().x() - width / 2, top, width, 44};
}

void PickerSheetView::paintPlaceholder(QPainter& painter) {
    const MediaHost& host = MediaHost::current();
    const QRectF icon = placeholderIconRect();
    // A picture frame drawn with strokes: the rounded border, a sun at the upper left and a single
    // peak.
    painter.setPen(QPen(host.textTertiary(), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(icon, 12, 12);
    painter.drawEllipse(QRectF(icon.left() + 22, icon.top() + 18, 22, 22));
    painter.drawPolyline(QPolygonF() << QPointF(icon.left() + 12, icon.bottom() - 14)
                                     << QPointF(icon.center().x() - 6, icon.center().y() + 4)
                                     << QPointF(icon.right() - 12, icon.bottom() - 14));
    QFont title = host.body();
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(host.textPrimary());
    const QRectF text(16, icon.bottom() + 32, width() - 32, 28);
    painter.drawText(text, Qt::AlignCenter, host.photoAccessTitle());
    const QRectF pill = placeholderButtonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(host.brand());
    painter.drawRoundedRect(pill, 12, 12);
    painter.setPen(host.onBrand());
    painter.setFont(bannerButtonFont());
    painter.drawText(pill, Qt::AlignCenter, placeholderButtonLabel());
}
} // namespace vexo

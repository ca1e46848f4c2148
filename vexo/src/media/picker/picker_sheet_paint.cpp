/*
 * Paints the sheet from the model's state and the animations' current values. A paint also has
 * side effects: a tile without a cached thumbnail starts loading one, whose arrival asks for
 * another paint, and tiles in view are registered as places a picture can fly from or back to.
 * Content goes first and the bars over it. The grid and the strip share paintTile() and
 * paintRing(), told apart by PickerViewKind, and go through paintLayer() to fade as a whole.
 */
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_flight.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vexo {
namespace {

void paintCross(QPainter& painter, QPointF centre, double size, const QColor& colour) {
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // The arms stop 3 short of the box: size 18 gives a cross 12 wide.
    const double half = size / 2 - 3;
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

// Needs an image with a real size, since it divides by both sides. A 200 by 100 image in a box of
// 100 is halved to 100 by 50 and centred; the cap of 1 keeps a small one at its own size.
QRectF fittedInside(QSizeF image, const QRectF& box) {
    const double scale =
        std::min({1.0, box.width() / image.width(), box.height() / image.height()});
    const QSizeF shown = image * scale;
    return {box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

// Paints what `paint` draws inside `area` as one layer at `opacity`, scaled by `scale` about the
// area's centre: overlapping parts fade as a whole instead of showing through each other.
void paintLayer(QPainter& painter, const QRectF& area, double opacity, double scale,
                const std::function<void(QPainter&)>& paint) {
    // The state at rest: painting straight through saves the extra image.
    if (opacity >= 1 && scale == 1) {
        paint(painter);
        return;
    }
    const QRect bounds = area.toAlignedRect();
    // `paint` isn't called at all here, so a fully faded layer loads no thumbnails and registers
    // no sources.
    if (opacity <= 0 || scale <= 0 || bounds.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The layer has device pixels, so it stays sharp on dense screens: 100 by 40 at ratio 2 makes
    // 200 by 80. Setting the ratio lets `paint` go on working in logical units.
    QImage layer(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn. The translation puts the
        // area's corner at the image's origin, so `paint` can use the view's coordinates.
        QPainter inLayer(&layer);
        inLayer.setRenderHints(painter.renderHints());
        inLayer.translate(-bounds.topLeft());
        paint(inLayer);
    }
    painter.save();
    const QPointF centre = QRectF(bounds).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // Multiplied, so an opacity the painter already had still counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(bounds.topLeft(), layer);
    painter.restore();
}

} // namespace

// Returns the cached picture or, for now, an empty one. Painting never waits: the load runs on its
// own and its update() brings the view back here to find the picture in the cache.
QImage PickerSheetView::thumbnailFor(const XAsset& asset, int px) {
    if (auto cached = _model.thumbnails().peek(asset.id, px)) {
        return *cached;
    }
    const QString key = ThumbnailCache::keyOf(asset.id, px);
    // Repaints come often while a picture loads; the key lets just the first of them start a load.
    // It is removed on success, so a picture the cache has since dropped can be loaded again.
    if (_loading.insert(key).second) {
        // The lambda captures nothing because it is gone when this block ends, while the coroutine
        // may still be suspended. Parameters are kept in the coroutine's own frame. The view is
        // held by QPointer, as it may be destroyed during the load.
        auto load = [](QPointer<PickerSheetView> view, ThumbnailCache* cache, QString id, int size,
                       QString loadingKey) -> QCoro::Task<void> {
            try {
                co_await cache->load(id, size);
            } catch (...) {
                // A failed thumbnail leaves the tile empty until the picker opens again.
                co_return;
            }
            if (view) {
                view->_loading.erase(loadingKey);
                view->update();
            }
        };
        detach(load(QPointer<PickerSheetView>(this), &_model.thumbnails(), asset.id, px, key));
    }
    return {};
}

void PickerSheetView::registerSource(const XAsset& asset, const QRectF& rect, PickerViewKind kind) {
    // The size has to be the one the tile was painted with, as the cache is keyed by id and size;
    // another size would miss. A picture still loading is registered as an empty image.
    const int px = kind == PickerViewKind::grid
                       ? thumbnailPx()
                       : int(std::lround(kStripTile * devicePixelRatioF()));
    _sources.painted(asset, kind, rect, _model.thumbnails().peek(asset.id, px).value_or(QImage()));
}

void PickerSheetView::paintEvent(QPaintEvent*) {
    const MediaHost& host = MediaHost::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), host.scaffold());
    if (_model.showsPlaceholder()) {
        paintPlaceholder(painter);
    } else {
        // The grid and the strip cross-fade as the display mode switches.
        const QRectF area = gridArea();
        // At rest one of the two has opacity 0 and is skipped; during the switch both are painted,
        // the strip over the grid.
        paintLayer(painter, area, _layers.gridOpacity(), 1, [this](QPainter& p) { paintGrid(p); });
        paintLayer(painter, area, _layers.stripOpacity(), 1,
                   [this](QPainter& p) { paintStrip(p); });
    }
    // Must follow both views: what they didn't register in this paint is dropped, which with the
    // placeholder up means all of it.
    _sources.dropUnpainted();
    // The bars come last, to cover content that reaches beyond its area.
    paintTopBar(painter);
    paintFooter(painter);
}

void PickerSheetView::paintTopBar(QPainter& painter) {
    const MediaHost& host = MediaHost::current();
    painter.fillRect(QRectF(0, 0, width(), kTopBarHeight), host.scaffold());
    const QRectF close = closeRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(host.surface());
    painter.drawEllipse(close);
    paintCross(painter, close.center(), 18, host.textPrimary());

    if (const auto title = _model.title()) {
        const QRectF box = titleRect();
        painter.setFont(fontOf(17, 600));
        painter.setPen(host.textPrimary());
        // The 18 is a gap of 4 and the chevron's 14. In a box from 100 to 260 the text runs from
        // 112 to 230 and the chevron from 234 to 248, leaving 12 at the right.
        const QRectF text = box.adjusted(12, 0, _model.titleOpensAlbums() ? -18 - 12 : -12, 0);
        painter.drawText(text, Qt::AlignCenter, *title);
        if (_model.titleOpensAlbums()) {
            paintChevron(painter, QPointF(text.right() + 4 + 7, box.center().y()), 14,
                         host.textPrimary(), Qt::DownArrow);
        }
    }
    paintToggle(painter);
}

void PickerSheetView::paintToggle(QPainter& painter) {
    const QRectF pill = toggleRect();
    if (pill.isEmpty()) {
        return;
    }
    const ToggleLook look = _toggle.look();
    // A margin for the edges' antialiasing.
    paintLayer(painter, pill.adjusted(-1, -1, 1, 1), look.opacity, look.scale, [&](QPainter& p) {
        const MediaHost& host = MediaHost::current();
        p.setPen(Qt::NoPen);
        p.setBrush(host.brand());
        p.drawRoundedRect(pill, 14, 14);
        // 10 of padding, then half of the mark's 14.
        paintCheck(p, QPointF(pill.left() + 10 + 7, pill.center().y()), 14, host.onBrand());
        // At rest the count is the odometer laid over the pill; while the toggle switches it
        // is painted here, to scale and fade with it.
        if (!_count->isVisible()) {
            _count->render(&p, _count->pos(), QRegion(), QWidget::DrawChildren);
        }
    });
}

void PickerSheetView::paintGrid(QPainter& painter) {
    const QRectF area = gridArea();
    painter.save();
    painter.setClipRect(area);
    paintBanners(painter);
    const PickerGridLayout grid = layout();
    const int assets = int(_model.assets().size());
    const int children = assets + (hasCamera() ? 1 : 0);
    const double banners = bannersHeight();
    // Tiles begin below the banners, so the scroll offset is reduced by their height. With cells
    // of 130, three columns, a camera, banners of 52, a scroll of 300 and an area 500 high, the
    // band from 248 to 748 gives children 0 to 16.
    const int first = grid.firstChildAt(_scroll - banners);
    // The layout doesn't know how many children there are, so its answer is cut to the last real
    // one.
    const int last = std::min(children - 1, grid.lastChildAt(_scroll - banners + area.height()));
    const int px = thumbnailPx();
    const QPointF origin(0, contentTop() + banners);
    for (int child = first; child <= last; ++child) {
        const QRectF cell = grid.rectOf(child).translated(origin);
        if (hasCamera() && child == 0) {
            // The camera is closed while the picker is out of sight, and its preview stands
            // aside while the grid fades: then its place stays black.
            if (!_model.liveCamera() || _layers.gridOpacity() < 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawRoundedRect(cell, kCameraCellRadius, kCameraCellRadius);
            }
            continue; // otherwise the live preview's own widget
        }
        // The camera is child 0, so assets are one behind the children: child 16 is asset 15.
        const XAsset& asset = _model.assets()[std::size_t(hasCamera() ? child - 1 : child)];
        paintTile(painter, asset, cell, px, PickerViewKind::grid);
        // Registered even when paintTile() skipped a hidden asset, which keeps the place for its
        // picture to return to.
        registerSource(asset, cell, PickerViewKind::grid);
    }
    painter.restore();
}

void PickerSheetView::paintStrip(QPainter& painter) {
    const int px = int(std::lround(kStripTile * devicePixelRatioF()));
    for (const StripSlot& slot : stripSlots()) {
        // Stopping here relies on the slots running from left to right. Tiles past the edge aren't
        // registered as sources either.
        if (slot.shown.left() > width()) {
            break;
        }
        paintStripTile(painter, slot, px);
    }
}

// `square` is the whole tile and `shown` the part of it in view. The picture is laid out in the
// square and clipped to both, so a tile coming or going is uncovered instead of squeezed.
void PickerSheetView::paintStripTile(QPainter& painter, const StripSlot& slot, int px) {
    if (slot.shown.isEmpty()) {
        return;
    }
    paintLayer(painter, slot.shown, slot.tile.shown, 1, [&](QPainter& p) {
        QPainterPath clip;
        clip.addRoundedRect(slot.square, 8, 8);
        QPainterPath shown;
        shown.addRect(slot.shown);
        p.save();
        p.setClipPath(clip.intersected(shown));
        paintTile(p, slot.tile.asset, slot.square, px, PickerViewKind::strip);
        p.restore();
    });
    // A tile on its way out is no place to fly back to.
    if (!slot.tile.leaving) {
        registerSource(slot.tile.asset, slot.square, PickerViewKind::strip);
    }
}

// Builds a tile from the bottom up: fill, picture, duration, selection tint, ring. The ring comes
// last so that the tint doesn't colour it.
void PickerSheetView::paintTile(QPainter& painter, const XAsset& asset, const QRectF& cell, int px,
                                PickerViewKind kind) {
    if (HiddenMediaController::instance().isHidden(asset.id)) {
        return; // its picture shows on the page over the picker; the tile keeps its place
    }
    const MediaHost& host = MediaHost::current();
    painter.save();
    if (_pressedTile == asset.id) {
        painter.setOpacity(0.7); // a pressed tile dims until the press ends
    }
    painter.fillRect(cell, host.fill());
    const ComposeEntry* entry = _model.entryOf(asset.id);
    // Asked for even when an edited preview is shown instead, so the plain thumbnail is loaded for
    // registerSource() as well.
    const QImage image = thumbnailFor(asset, px);
    if (entry && entry->hasEdits() && entry->preview() && !entry->preview()->isNull()) {
        // What the compose page made of it: covering the tile, cut to its square.
        const QImage& edited = *entry->preview();
        // The shorter side fills the cell and the longer one is cut equally at both ends: a 400 by
        // 200 preview in a cell of 130 becomes 260 by 130 and loses 65 left and right.
        const QSizeF covering =
            QSizeF(edited.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        painter.save();
        painter.setClipRect(cell);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRectF(cell.center() - QPointF(covering.width(), covering.height()) / 2, covering),
            edited);
        painter.restore();
    } else if (!image.isNull()) {
        // Shown at its own aspect, centred, shrunk to fit and never enlarged.
        const QSizeF logical = QSizeF(image.size()) / devicePixelRatioF();
        painter.drawImage(fittedInside(logical, cell), image);
    }
    if (asset.duration) {
        const QString text = durationBadgeText(*asset.duration);
        const QFont font = fontOf(11, 500);
        const QFontMetricsF metrics(font);
        // The badge sits 6 in from the left and bottom edges, with 6 beside the text and 2 above
        // and below it.
        const QRectF badge(cell.left() + 6, cell.bottom() - 6 - metrics.height() - 4,
                           metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x99));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setPen(host.onMedia());
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    const std::optional<int> position = _model.selection().indexOf(asset.id);
    if (position) {
        QColor tint = host.brand();
        tint.setAlphaF(0.2);
        painter.fillRect(cell, tint);
    }
    paintRing(painter, asset, cell, kind);
    painter.restore();
}

void PickerSheetView::paintRing(QPainter& painter, const XAsset& asset, const QRectF& cell,
                                PickerViewKind kind) {
    const MediaHost& host = MediaHost::current();
    // The prefix gives the grid's ring and the strip's ring of one asset separate animation
    // states; both can be painted in the same frame while the views cross-fade.
    const QString tile =
        (kind == PickerViewKind::grid ? QStringLiteral("g|") : QStringLiteral("s|")) + asset.id;
    const RingLook look = _rings.paint(tile, asset.id, _model.selection().indexOf(asset.id));
    // clickInStrip() works out its touch target from the same inset and size, so the two must
    // change together.
    const QRectF ring(cell.right() - kRingInset - kRingSize, cell.top() + kRingInset, kRingSize,
                      kRingSize);
    // Scaled about `centre` by `scale`, at `opacity` of what the painter had.
    const auto scaledAbout = [&painter](QPointF centre, double scale, double opacity) {
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setOpacity(painter.opacity() * opacity);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scaledAbout(ring.center(), look.scale, look.opacity);
    const QColor empty(0, 0, 0, 0x55);
    const QColor full = host.brand();
    // Blends one colour channel by the fill, 0 being the empty ring and 1 the brand colour. Alpha
    // at half fill goes from 85 towards 255 and lands on 170.
    const auto mix = [&look](int from, int to) {
        return int(std::lround(from + (to - from) * look.fill));
    };
    painter.setPen(QPen(host.onMedia(), 1.5));
    painter.setBrush(QColor(mix(empty.red(), full.red()), mix(empty.green(), full.green()),
                            mix(empty.blue(), full.blue()), mix(empty.alpha(), full.alpha())));
    painter.drawEllipse(ring);
    painter.setPen(host.onBrand());
    painter.setFont(fontOf(12, 700));
    // While the position changes, the old number shrinks and fades as the new one grows in; the
    // new one is painted second, on top. Each has its own save and restore, so one's scale doesn't
    // carry over to the other.
    for (const auto& [number, shown] :
         {std::pair(look.leaving, look.leavingShown), std::pair(look.number, look.numberShown)}) {
        if (number && shown > 0) {
            painter.save();
            scaledAbout(ring.center(), shown, shown);
            painter.drawText(ring, Qt::AlignCenter, QString::number(*number));
            painter.restore();
        }
    }
    painter.restore();
}

void PickerSheetView::paintFooter(QPainter& painter) {
    const QRectF send = sendRect();
    // An empty send button means no footer at all, bar and count included. clickAt() tests the
    // same rectangle, so nothing can be sent by a click then.
    if (send.isEmpty()) {
        return;
    }
    const MediaHost& host = MediaHost::current();
    const QRectF bar(0, height() - kFooterHeight, width(), kFooterHeight);
    painter.fillRect(bar, host.surface());
    painter.setPen(host.textPrimary());
    painter.setFont(fontOf(14, 400));
    // These words stay English in both languages.
    painter.drawText(bar.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::number(_model.selection().size()) + QStringLiteral(" selected"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(host.brand());
    painter.drawRoundedRect(send, 18, 18);
    painter.setPen(host.onBrand());
    painter.setFont(fontOf(14, 600));
    painter.drawText(send, Qt::AlignCenter, QStringLiteral("Send"));
}
} // namespace vexo

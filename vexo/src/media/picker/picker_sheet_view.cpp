#include "vexo/src/media/picker/picker_sheet_view.h"

#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/camera/camera_session.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace vexo {
namespace {

constexpr double kRingSize = 24;
constexpr double kRingInset = 6;
constexpr double kStripGap = 8;

void paintCross(QPainter& painter, QPointF centre, double size, const QColor& colour) {
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    const double half = size / 2 - 3;
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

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

// How far a pointer may move and still click.
constexpr double kClickSlop = 8;

// The scroll view over the grid. It paints nothing (the sheet's view paints the tiles under it)
// and hands the wheel to the sheet's view, which scrolls a whole step at once.
class GridScroller final : public ScrollView {
public:
    using ScrollView::ScrollView;

    std::function<void(QWheelEvent*)> onWheel;

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (onWheel) {
            onWheel(event);
        }
    }
};

QRectF fittedInside(QSizeF image, const QRectF& box) {
    const double scale =
        std::min({1.0, box.width() / image.width(), box.height() / image.height()});
    const QSizeF shown = image * scale;
    return {box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

} // namespace

// A painted tile as the compose page's flight sees it.
class PickerSheetView::TileSource final : public PickerFlightSource {
public:
    TileSource(PickerSheetView& view, double radius) : _view(&view), _radius(radius) {}

    void update(const QRectF& rect, const QImage& image) {
        _rect = rect;
        _image = image;
    }
    QRectF globalRect() const override {
        if (!_view) {
            return {};
        }
        return QRectF(_view->mapTo(_view->window(), _rect.topLeft().toPoint()), _rect.size());
    }
    double radius() const override { return _radius; }
    std::shared_ptr<const QImage> snapshot() const override {
        return _image.isNull() ? nullptr : std::make_shared<const QImage>(_image.copy());
    }

private:
    QPointer<PickerSheetView> _view;
    double _radius;
    QRectF _rect;
    QImage _image;
};

namespace {

// Repaints a view whenever the hidden thumbnail changes.
class HiddenTilesRepaint final : public QObject {
public:
    explicit HiddenTilesRepaint(QWidget* view)
        : QObject(view)
        , _unsubscribe(
              vexo::subscribe(HiddenMediaController::instance(), [view] { view->update(); })) {}
    ~HiddenTilesRepaint() override { _unsubscribe(); }

private:
    Unsubscribe _unsubscribe;
};

} // namespace

PickerSheetView::PickerSheetView(MediaPickerModel& model, QWidget* parent)
    : QWidget(parent), _model(model), _rings(model.thumbnails().ringsSeen(), [this] { update(); }) {
    setObjectName(QStringLiteral("PickerSheetView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* grid = new GridScroller(this, nullptr, std::make_shared<ClampingScrollPhysics>());
    grid->onWheel = [this](QWheelEvent* event) { wheelEvent(event); };
    _grid = grid;
    _grid->setObjectName(QStringLiteral("PickerGridScroller"));
    _gridContent = new QWidget;
    _gridContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    _grid->setContent(_gridContent);
    _grid->position().addListener([this] {
        const double pixels = _grid->position().pixels();
        if (pixels != _scroll) {
            _scroll = pixels;
            syncCameraPreview();
            update();
        }
    });
    _gridPointer =
        _grid->listenToPointer([this](ScrollView::PointerPhase phase, QPointF globalPosition) {
            gridPointer(int(phase), globalPosition);
        });
    _count = new CountOdometer(int(_model.selection().size()), this);
    _count->setObjectName(QStringLiteral("PickerSelectionCount"));
    _count->setAttribute(Qt::WA_TransparentForMouseEvents);
    _count->hide();
    _closeSpot = new ReaderSpot({.name = [] { return MediaHost::current().close(); },
                                 .press = [this] { detach(_model.handleCancel()); }},
                                this);
    _titleSpot = new ReaderSpot({.name = [this] { return _model.title().value_or(QString()); },
                                 .press = [this] { openAlbums(); },
                                 .enabled = [this] { return _model.titleOpensAlbums(); }},
                                this);
    // The pill shows only what is chosen; these words stay English in both languages.
    _pillSpot = new ReaderSpot(
        {.role = QAccessible::CheckBox,
         .name =
             [this] {
                 return QString::number(_model.selection().size()) + QStringLiteral(" selected");
             },
         .checked = [this] { return _model.displayMode() == PickerDisplayMode::selected; },
         .press = [this] { _model.toggleDisplayMode(); }},
        this);
    _cameraSpot = new ReaderSpot(
        {.name = [] { return MediaHost::current().controlName(MediaControl::cameraItem); },
         .press = [this] { detach(_model.handleCameraTap()); }},
        this);
    _sendSpot = new ReaderSpot({.name =
                                    [this] {
                                        return QStringLiteral("Send, ") +
                                               QString::number(_model.selection().size()) +
                                               QStringLiteral(" selected");
                                    },
                                .press = [this] { detach(_model.handleSend()); }},
                               this);
    for (ReaderSpot* spot : {_closeSpot, _titleSpot, _pillSpot, _cameraSpot, _sendSpot}) {
        spot->hide();
    }
    _listening = vexo::subscribe(_model, [this] { onModelChanged(); });
    _model.cameraCell().setRectReader([this]() -> std::optional<QRectF> {
        const std::optional<QRectF> cell = shownCameraRect();
        return cell ? std::optional(QRectF(mapToGlobal(cell->topLeft()), cell->size()))
                    : std::nullopt;
    });
    onModelChanged();
    // A tile whose picture a full-screen view shows is left empty meanwhile.
    new HiddenTilesRepaint(this);
}

PickerSheetView::~PickerSheetView() {
    if (_listening) {
        _listening();
    }
    _gridPointer();
    if (_sheet) {
        _sheet->detach(*_grid);
    }
    _model.cameraCell().setRectReader({});
    for (const auto& [key, source] : _sources) {
        const QString id = key.mid(2);
        _model.sources().remove(
            id, key.startsWith(QLatin1Char('g')) ? PickerViewKind::grid : PickerViewKind::strip,
            source.get());
    }
}

void PickerSheetView::onModelChanged() {
    if (_model.disposed()) {
        return;
    }
    scrollTo(_scroll);
    syncCameraPreview();
    syncSelectionCount();
    update();
}

void PickerSheetView::syncSelectionCount() {
    const QRectF pill = pillRect();
    if (pill.isEmpty()) {
        _count->hide();
        return;
    }
    const MediaHost& host = MediaHost::current();
    _count->setStyle(fontOf(14, 600), host.onBrand());
    _count->setValue(int(_model.selection().size()));
    const QSize size = _count->sizeHint();
    _count->setGeometry(int(std::lround(pill.right() - 10 - size.width())),
                        int(std::lround(pill.center().y() - size.height() / 2.0)), size.width(),
                        size.height());
    _count->show();
    _count->raise();
}

PickerGridLayout PickerSheetView::layout() const {
    const QWidget* frame = window() ? window() : this;
    return PickerGridLayout(PickerGridLayout::columnsFor(frame->size()), hasCamera(), width(),
                            layoutDirection() == Qt::RightToLeft);
}

int PickerSheetView::thumbnailPx() const {
    const QWidget* frame = window() ? window() : this;
    return PickerGridLayout::thumbnailPx(frame->size(), devicePixelRatioF());
}

QRectF PickerSheetView::gridArea() const {
    const bool footer = _model.hasPhotos() && !_model.selection().isEmpty();
    return QRectF(0, kTopBarHeight, width(),
                  std::max(0, height() - kTopBarHeight - (footer ? kFooterHeight : 0)));
}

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
    const QSizeF button(buttonMetrics.horizontalAdvance(label) + 2 * 12,
                        buttonMetrics.height() + 2 * 4);
    const QFontMetricsF textMetrics(MediaHost::current().body());
    const double textWidth = std::max(1.0, width() - 3 * kSide - button.width());
    double top = 0;
    for (const PickerBanner kind : banners) {
        const QRectF text = textMetrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap,
                                                     bannerText(kind));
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

double PickerSheetView::bannersHeight() const {
    const auto rows = bannerRows();
    return rows.empty() ? 0 : rows.back().row.bottom();
}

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

void PickerSheetView::scrollTo(double offset) {
    syncGrid();
    const int children = int(_model.assets().size()) + (hasCamera() ? 1 : 0);
    const double most =
        std::max(0.0, bannersHeight() + layout().extentFor(children) - gridArea().height());
    _scroll = std::clamp(offset, 0.0, most);
    // Only a real change moves the scroll view: a drag in progress keeps its hold.
    if (_grid->position().pixels() != _scroll) {
        _grid->position().jumpTo(_scroll);
    }
    syncCameraPreview();
    syncSpots();
    update();
}

ReaderSpot* PickerSheetView::tileSpot(std::size_t slot) {
    while (_tileSpots.size() <= slot) {
        const std::size_t made = _tileSpots.size();
        _tileSpotAssets.push_back(-1);
        const auto asset = [this, made]() -> const XAsset* {
            const int index = _tileSpotAssets[made];
            return index >= 0 && index < int(_model.assets().size())
                       ? &_model.assets()[std::size_t(index)]
                       : nullptr;
        };
        // A tile reads as what it holds (a video with its length) and whether it is chosen;
        // pressing it chooses it or lets it go, as its ring does.
        _tileSpots.push_back(new ReaderSpot(
            {.role = QAccessible::CheckBox,
             .name =
                 [asset] {
                     const XAsset* shown = asset();
                     if (!shown) {
                         return QString();
                     }
                     const MediaHost& host = MediaHost::current();
                     if (shown->kind == XAssetKind::video) {
                         const QString video = host.controlName(MediaControl::videoItem);
                         return shown->duration ? video + QStringLiteral(", ") +
                                                      durationBadgeText(*shown->duration)
                                                : video;
                     }
                     return host.controlName(MediaControl::photoItem);
                 },
             .checked =
                 [this, asset] {
                     const XAsset* shown = asset();
                     return shown && _model.selection().indexOf(shown->id).has_value();
                 },
             .press =
                 [this, asset] {
                     if (const XAsset* shown = asset()) {
                         const XAsset chosen = *shown;
                         _model.selection().toggle(chosen);
                     }
                 }},
            this));
    }
    return _tileSpots[slot];
}

void PickerSheetView::syncSpots() {
    if (!_closeSpot || _model.disposed()) {
        return;
    }
    placeSpot(_closeSpot, closeRect());
    placeSpot(_titleSpot, titleRect());
    placeSpot(_pillSpot, pillRect());
    placeSpot(_sendSpot, sendRect());
    const QRectF area = gridArea();
    const std::optional<QRectF> camera = shownCameraRect();
    placeSpot(_cameraSpot, camera ? camera->intersected(area) : QRectF());
    std::size_t used = 0;
    QWidget* previous = _cameraSpot;
    setTabOrder(_closeSpot, _titleSpot);
    setTabOrder(_titleSpot, _pillSpot);
    setTabOrder(_pillSpot, _cameraSpot);
    if (!_model.showsPlaceholder() && _model.hasPhotos() &&
        _model.displayMode() == PickerDisplayMode::all) {
        const PickerGridLayout grid = layout();
        const int assets = int(_model.assets().size());
        const int children = assets + (hasCamera() ? 1 : 0);
        const double banners = bannersHeight();
        const int first = grid.firstChildAt(_scroll - banners);
        const int last =
            std::min(children - 1, grid.lastChildAt(_scroll - banners + area.height()));
        for (int child = std::max(first, hasCamera() ? 1 : 0); child <= last; ++child) {
            const int index = hasCamera() ? child - 1 : child;
            const QRectF shown = tileRect(index).intersected(area);
            if (shown.isEmpty()) {
                continue;
            }
            ReaderSpot* spot = tileSpot(used);
            _tileSpotAssets[used] = index;
            placeSpot(spot, shown);
            setTabOrder(previous, spot);
            previous = spot;
            ++used;
        }
    }
    for (std::size_t slot = used; slot < _tileSpots.size(); ++slot) {
        _tileSpotAssets[slot] = -1;
        placeSpot(_tileSpots[slot], QRectF());
    }
    setTabOrder(previous, _sendSpot);
}

void PickerSheetView::attachToSheet(SheetController& sheet) {
    if (_sheet) {
        _sheet->detach(*_grid);
    }
    _sheet = weak(&sheet);
    _grid->position().setPhysics(sheet.physics());
    sheet.attach(*_grid);
}

bool PickerSheetView::showsGrid() const {
    return !_model.showsPlaceholder() && _model.displayMode() == PickerDisplayMode::all;
}

void PickerSheetView::syncGrid() {
    const bool shows = showsGrid();
    if (shows) {
        const int children = int(_model.assets().size()) + (hasCamera() ? 1 : 0);
        const double extent = bannersHeight() + layout().extentFor(children);
        _gridContent->setMinimumHeight(int(std::ceil(extent)));
        _grid->setGeometry(gridArea().toRect());
        _grid->relayout();
    }
    _grid->setVisible(shows);
}

void PickerSheetView::gridPointer(int phase, QPointF globalPosition) {
    const QPointF point = mapFromGlobal(globalPosition);
    switch (ScrollView::PointerPhase(phase)) {
    case ScrollView::PointerPhase::down:
        _gridDragged = false;
        _gridPressedAt = globalPosition;
        pressAt(point);
        break;
    case ScrollView::PointerPhase::move:
        // On screen: the sheet may carry the grid along with the pointer.
        if (!_gridDragged && (globalPosition - _gridPressedAt).manhattanLength() >= kClickSlop) {
            _gridDragged = true; // a drag, not a click: the tile lets go
            if (std::exchange(_pressedTile, std::nullopt)) {
                update();
            }
        }
        break;
    case ScrollView::PointerPhase::up:
        releaseAt(point, _gridDragged ||
                             (globalPosition - _gridPressedAt).manhattanLength() >= kClickSlop);
        break;
    case ScrollView::PointerPhase::cancel:
        if (std::exchange(_pressedTile, std::nullopt)) {
            update();
        }
        break;
    }
}

QRectF PickerSheetView::tileRect(int assetIndex) const {
    return layout().rectOf(childOf(assetIndex)).translated(0, contentTop() + bannersHeight());
}

QRectF PickerSheetView::ringRect(int assetIndex) const {
    const QRectF tile = tileRect(assetIndex);
    return {tile.right() - kRingInset - kRingSize, tile.top() + kRingInset, kRingSize, kRingSize};
}

QRectF PickerSheetView::cameraRect() const {
    return hasCamera() ? layout().rectOf(0).translated(0, contentTop() + bannersHeight())
                       : QRectF();
}

QRectF PickerSheetView::closeRect() const {
    return {8, 4, 44, 44};
}

QRectF PickerSheetView::titleRect() const {
    const auto title = _model.title();
    if (!title) {
        return {};
    }
    const QFontMetricsF metrics(fontOf(17, 600));
    const double width =
        metrics.horizontalAdvance(*title) + 24 + (_model.titleOpensAlbums() ? 18 : 0);
    return {(this->width() - width) / 2, 4, width, 44};
}

QRectF PickerSheetView::pillRect() const {
    if (!_model.hasPhotos() || !_model.toggleVisible()) {
        return {};
    }
    const QFontMetricsF metrics(fontOf(14, 600));
    const double width =
        20 + 14 + 4 + metrics.horizontalAdvance(QString::number(_model.selection().size()));
    return {this->width() - 8 - width, 12, width, 28};
}

QRectF PickerSheetView::sendRect() const {
    if (!_model.hasPhotos() || _model.selection().isEmpty()) {
        return {};
    }
    const QFontMetricsF metrics(fontOf(14, 600));
    const double width = metrics.horizontalAdvance(QStringLiteral("Send")) + 32;
    return {this->width() - 12 - width, height() - kFooterHeight + 8.0, width, 36};
}

QRectF PickerSheetView::stripTileRect(int index) const {
    const QRectF area = gridArea();
    return {12 + index * (kStripTile + kStripGap), area.center().y() - kStripTile / 2.0,
            double(kStripTile), double(kStripTile)};
}

void PickerSheetView::openAlbums() {
    detach(_model.openAlbums());
}

std::optional<QRectF> PickerSheetView::shownCameraRect() const {
    const QRectF cell = cameraRect();
    if (!hasCamera() || _model.displayMode() != PickerDisplayMode::all ||
        !cell.intersects(gridArea())) {
        return std::nullopt;
    }
    return cell;
}

void PickerSheetView::syncCameraPreview() {
    CameraSession* live = _model.liveCamera();
    if (live != _previewSession) {
        delete _preview.data();
        _previewSession = live;
        if (live) {
            _preview = new CameraThumb(*live, CameraThumbLook::cell(), this);
        }
    }
    if (_preview) {
        const std::optional<QRectF> cell = shownCameraRect();
        // While the camera page shows the preview, the cell shows nothing.
        const bool visible = cell && !_model.cameraCell().covered();
        _preview->setVisible(visible);
        if (visible) {
            _preview->setGeometry(cell->toRect());
            // Only the part inside the grid shows: the bars paint over the rest.
            const QRect clip = cell->intersected(gridArea()).translated(-cell->topLeft()).toRect();
            _preview->setMask(QRegion(clip));
        }
    }
}

QImage PickerSheetView::thumbnailFor(const XAsset& asset, int px) {
    if (auto cached = _model.thumbnails().peek(asset.id, px)) {
        return *cached;
    }
    const QString key = ThumbnailCache::keyOf(asset.id, px);
    if (_loading.insert(key).second) {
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
    const QString key =
        (kind == PickerViewKind::grid ? QStringLiteral("g|") : QStringLiteral("s|")) + asset.id;
    auto& source = _sources[key];
    if (!source) {
        source = std::make_unique<TileSource>(*this, kind == PickerViewKind::strip ? 8 : 0);
        _model.sources().add(asset.id, kind, source.get());
    }
    const int px = kind == PickerViewKind::grid
                       ? thumbnailPx()
                       : int(std::lround(kStripTile * devicePixelRatioF()));
    source->update(rect, _model.thumbnails().peek(asset.id, px).value_or(QImage()));
    _paintedSources.insert(key);
}

void PickerSheetView::dropUnpaintedSources() {
    for (auto it = _sources.begin(); it != _sources.end();) {
        if (_paintedSources.count(it->first)) {
            ++it;
            continue;
        }
        _model.sources().remove(it->first.mid(2),
                                it->first.startsWith(QLatin1Char('g')) ? PickerViewKind::grid
                                                                       : PickerViewKind::strip,
                                it->second.get());
        it = _sources.erase(it);
    }
    _paintedSources.clear();
}

void PickerSheetView::paintEvent(QPaintEvent*) {
    const MediaHost& host = MediaHost::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), host.scaffold());
    if (_model.showsPlaceholder()) {
        paintPlaceholder(painter);
    } else if (_model.displayMode() == PickerDisplayMode::selected) {
        paintStrip(painter);
    } else {
        paintGrid(painter);
    }
    dropUnpaintedSources();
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
        const QRectF text = box.adjusted(12, 0, _model.titleOpensAlbums() ? -18 - 12 : -12, 0);
        painter.drawText(text, Qt::AlignCenter, *title);
        if (_model.titleOpensAlbums()) {
            paintChevron(painter, QPointF(text.right() + 4 + 7, box.center().y()), 14,
                         host.textPrimary(), Qt::DownArrow);
        }
    }
    if (const QRectF pill = pillRect(); !pill.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(host.brand());
        painter.drawRoundedRect(pill, 14, 14);
        paintCheck(painter, QPointF(pill.left() + 10 + 7, pill.center().y()), 14, host.onBrand());
        // The count is the odometer laid over the pill.
    }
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
    const int first = grid.firstChildAt(_scroll - banners);
    const int last = std::min(children - 1, grid.lastChildAt(_scroll - banners + area.height()));
    const int px = thumbnailPx();
    const QPointF origin(0, contentTop() + banners);
    for (int child = first; child <= last; ++child) {
        const QRectF cell = grid.rectOf(child).translated(origin);
        if (hasCamera() && child == 0) {
            if (!_model.liveCamera()) {
                // The camera is closed while the picker is out of sight: its place stays black.
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawRoundedRect(cell, kCameraCellRadius, kCameraCellRadius);
            }
            continue; // otherwise the live preview's own widget
        }
        const XAsset& asset = _model.assets()[std::size_t(hasCamera() ? child - 1 : child)];
        paintTile(painter, asset, cell, px, PickerViewKind::grid);
        registerSource(asset, cell, PickerViewKind::grid);
    }
    painter.restore();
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
        const double radius = std::min(22.0, button.height() / 2);
        painter.drawRoundedRect(button, radius, radius);
        painter.setFont(bannerButtonFont());
        painter.setPen(host.onBrand());
        painter.drawText(button, Qt::AlignCenter, label);
    }
}

void PickerSheetView::paintStrip(QPainter& painter) {
    const int px = int(std::lround(kStripTile * devicePixelRatioF()));
    const auto& items = _model.selection().items();
    for (int index = 0; index < int(items.size()); ++index) {
        const QRectF tile = stripTileRect(index);
        if (tile.left() > width()) {
            break;
        }
        QPainterPath clip;
        clip.addRoundedRect(tile, 8, 8);
        painter.save();
        painter.setClipPath(clip);
        paintTile(painter, items[std::size_t(index)], tile, px, PickerViewKind::strip);
        painter.restore();
        registerSource(items[std::size_t(index)], tile, PickerViewKind::strip);
    }
}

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
    const QImage image = thumbnailFor(asset, px);
    if (entry && entry->hasEdits() && entry->preview() && !entry->preview()->isNull()) {
        // What the compose page made of it: covering the tile, cut to its square.
        const QImage& edited = *entry->preview();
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
    const QString tile =
        (kind == PickerViewKind::grid ? QStringLiteral("g|") : QStringLiteral("s|")) + asset.id;
    const RingLook look = _rings.paint(tile, asset.id, _model.selection().indexOf(asset.id));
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
    const auto mix = [&look](int from, int to) {
        return int(std::lround(from + (to - from) * look.fill));
    };
    painter.setPen(QPen(host.onMedia(), 1.5));
    painter.setBrush(QColor(mix(empty.red(), full.red()), mix(empty.green(), full.green()),
                            mix(empty.blue(), full.blue()), mix(empty.alpha(), full.alpha())));
    painter.drawEllipse(ring);
    painter.setPen(host.onBrand());
    painter.setFont(fontOf(12, 700));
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

QRectF PickerSheetView::placeholderIconRect() const {
    const QRectF area = gridArea();
    return {area.center().x() - 64, area.top() + std::max(16.0, area.height() / 2 - 140), 128, 96};
}

QString PickerSheetView::placeholderButtonLabel() const {
    const MediaHost& host = MediaHost::current();
    return _model.permission() == XGalleryPermission::notDetermined ? host.allowPhotoAccess()
                                                                    : host.openSettings();
}

QRectF PickerSheetView::placeholderButtonRect() const {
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

void PickerSheetView::mousePressEvent(QMouseEvent* event) {
    pressAt(event->position());
}

void PickerSheetView::mouseReleaseEvent(QMouseEvent* event) {
    releaseAt(event->position(), (event->position() - _pressedAt).manhattanLength() >= kClickSlop);
}

void PickerSheetView::pressAt(QPointF point) {
    _pressedAt = point;
    setFocus();
    if (const auto index = tileAt(point)) {
        _pressedTile = _model.assets()[std::size_t(*index)].id;
        update();
    }
}

void PickerSheetView::releaseAt(QPointF point, bool dragged) {
    if (std::exchange(_pressedTile, std::nullopt)) {
        update();
    }
    if (!dragged) {
        clickAt(point);
    }
}

std::optional<int> PickerSheetView::tileAt(QPointF point) const {
    if (!_model.hasPhotos() || _model.displayMode() != PickerDisplayMode::all ||
        !gridArea().contains(point)) {
        return std::nullopt;
    }
    const auto banners = bannerRows();
    const double bannersBottom = banners.empty() ? 0 : banners.back().row.bottom();
    const QPointF inGrid(point.x(), point.y() - contentTop() - bannersBottom);
    const int children = int(_model.assets().size()) + (hasCamera() ? 1 : 0);
    const int child = inGrid.y() < 0 ? -1 : layout().childAt(inGrid, children);
    if (child < 0 || (hasCamera() && child == 0)) {
        return std::nullopt;
    }
    const int index = hasCamera() ? child - 1 : child;
    if (ringRect(index)
            .adjusted(-kRingInset, -kRingInset, kRingInset, kRingInset)
            .contains(point)) {
        return std::nullopt;
    }
    return index;
}

void PickerSheetView::clickAt(QPointF point) {
    if (closeRect().contains(point)) {
        detach(_model.handleCancel());
    } else if (titleRect().contains(point)) {
        openAlbums();
    } else if (pillRect().contains(point)) {
        _model.toggleDisplayMode();
    } else if (sendRect().contains(point)) {
        detach(_model.handleSend());
    } else if (_model.showsPlaceholder()) {
        if (placeholderButtonRect().contains(point)) {
            // Not asked yet: ask. Refused: only the system settings can change it.
            detach(_model.permission() == XGalleryPermission::notDetermined
                       ? _model.handleAllowAccess()
                       : _model.handleOpenSettings());
        }
    } else if (gridArea().contains(point) && _model.displayMode() == PickerDisplayMode::selected) {
        const auto items = _model.selection().items();
        for (int index = 0; index < int(items.size()); ++index) {
            const QRectF tile = stripTileRect(index);
            const QRectF ring(tile.right() - kRingInset - kRingSize - kRingInset, tile.top(),
                              kRingSize + 2 * kRingInset, kRingSize + 2 * kRingInset);
            if (ring.contains(point)) {
                _model.selection().toggle(items[std::size_t(index)]);
                return;
            }
            if (tile.contains(point)) {
                detach(_model.handleAssetTap(items[std::size_t(index)]));
                return;
            }
        }
    } else if (gridArea().contains(point)) {
        clickInGrid(point);
    }
}

void PickerSheetView::clickInGrid(QPointF point) {
    const auto banners = bannerRows();
    const QPointF content(point.x(), point.y() - contentTop());
    for (const BannerRow& banner : banners) {
        if (banner.button.contains(content)) {
            detach(banner.kind == PickerBanner::limitedPhotos ? _model.handleManageLimited()
                                                              : _model.handleCameraAccess());
            return;
        }
    }
    const double bannersBottom = banners.empty() ? 0 : banners.back().row.bottom();
    const QPointF inGrid(content.x(), content.y() - bannersBottom);
    const int children = int(_model.assets().size()) + (hasCamera() ? 1 : 0);
    const int child = inGrid.y() < 0 ? -1 : layout().childAt(inGrid, children);
    if (child < 0) {
        return;
    }
    if (hasCamera() && child == 0) {
        detach(_model.handleCameraTap());
        return;
    }
    const int index = hasCamera() ? child - 1 : child;
    const XAsset asset = _model.assets()[std::size_t(index)];
    // The ring's touch target reaches its inset around it.
    if (ringRect(index)
            .adjusted(-kRingInset, -kRingInset, kRingInset, kRingInset)
            .contains(point)) {
        _model.selection().toggle(asset);
    } else {
        detach(_model.handleAssetTap(asset));
    }
}

void PickerSheetView::wheelEvent(QWheelEvent* event) {
    const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 100
                                                      : event->pixelDelta().y();
    scrollTo(_scroll - delta);
    event->accept();
}

void PickerSheetView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        detach(_model.handleSend());
        return;
    }
    QWidget::keyPressEvent(event);
}

void PickerSheetView::resizeEvent(QResizeEvent*) {
    scrollTo(_scroll);
    syncSelectionCount();
}

} // namespace vexo

/*
 * Keeps the picker sheet's geometry, scroll offset and child widgets in step with the model. A
 * model change goes through onModelChanged, which starts the motions, clamps the scroll again and
 * then places the count, the camera preview and the spots; a resize takes the same path without
 * the motions. Rectangles are worked out on each call from the model, the widget's size and
 * _scroll, so none can go stale. _scroll mirrors the position of the scroll view over the grid,
 * and either side may change first: a drag moves the position, scrollTo moves _scroll.
 */
#include "vexo/src/media/picker/picker_sheet_view.h"

#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_session.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vexo {
namespace {

constexpr double kStripGap = 8;

// The scroll view over the grid. It paints nothing (the sheet's view paints the tiles under it)
// and hands the wheel to the sheet's view, which scrolls a whole step at once.
class GridScroller final : public ScrollView {
public:
    using ScrollView::ScrollView;

    std::function<void(QWheelEvent*)> onWheel;

protected:
    // The base handler is not called, or the scroll view would move by the same wheel turn a
    // second time.
    void wheelEvent(QWheelEvent* event) override {
        if (onWheel) {
            onWheel(event);
        }
    }
};

// Repaints a view whenever the hidden thumbnail changes.
class HiddenTilesRepaint final : public QObject {
public:
    explicit HiddenTilesRepaint(QWidget* view)
        : QObject(view)
        , _unsubscribe(
              vexo::subscribe(HiddenMediaController::instance(), [view] { view->update(); })) {}
    // The view owns this object, so it ends with the view; unsubscribing here keeps the shared
    // controller from calling update on a view that is gone.
    ~HiddenTilesRepaint() override { _unsubscribe(); }

private:
    Unsubscribe _unsubscribe;
};

} // namespace

PickerSheetView::PickerSheetView(MediaPickerModel& model, QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _rings(model.thumbnails().ringsSeen(), [this] { update(); })
    , _toggle(model.hasPhotos() && model.toggleVisible(),
              [this] {
                  // The count widget shows only while the toggle rests, so each step of the motion
                  // has to check it again.
                  syncSelectionCount();
                  update();
              })
    , _layers(model.displayMode(),
              [this] {
                  // The live preview waits for the grid's full opacity, so it is checked again as
                  // the fade moves.
                  syncCameraPreview();
                  update();
              })
    , _strip(model.selection().items(),
             [this] {
                 // The strip's spots follow its tiles as they close up.
                 if (_model.displayMode() == PickerDisplayMode::selected) {
                     syncSpots();
                 }
                 update();
             })
    , _toggleCount(std::max(1, model.selection().size()))
    , _sources(*this, model.sources()) {
    setObjectName(QStringLiteral("PickerSheetView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* grid = new GridScroller(this, nullptr, std::make_shared<ClampingScrollPhysics>());
    grid->onWheel = [this](QWheelEvent* event) { wheelEvent(event); };
    _grid = grid;
    _grid->setObjectName(QStringLiteral("PickerGridScroller"));
    // An empty widget whose height alone gives the scroll view its range; syncGrid sets it.
    _gridContent = new QWidget;
    _gridContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    _grid->setContent(_gridContent);
    _grid->position().addListener([this] {
        const double pixels = _grid->position().pixels();
        // scrollTo sets _scroll before it jumps, so its own jump finds equal values here and ends;
        // only moves that began in the scroll view go on.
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
    // It starts at the count the toggle first shows, so that it pops in without a roll.
    _count = new CountOdometer(_toggleCount, this);
    _count->setObjectName(QStringLiteral("PickerSelectionCount"));
    // Presses on the digits go through to the view, which handles the pill as a whole.
    _count->setAttribute(Qt::WA_TransparentForMouseEvents);
    _count->hide();
    makeSpots();
    _listening = vexo::subscribe(_model, [this] { onModelChanged(); });
    // The cell's place is worked out when asked for and given in screen coordinates, or as nothing
    // while the grid does not show it.
    _model.cameraCell().setRectReader([this]() -> std::optional<QRectF> {
        const std::optional<QRectF> cell = shownCameraRect();
        return cell ? std::optional(QRectF(mapToGlobal(cell->topLeft()), cell->size()))
                    : std::nullopt;
    });
    // The first pass comes last because it uses the count, the grid and the spots, which must
    // exist by now.
    onModelChanged();
    // A tile whose picture a full-screen view shows is left empty meanwhile.
    new HiddenTilesRepaint(this);
}

// Undoes what holds a pointer to this view or its grid before the base destructor deletes the
// children. The model outlives the view, so its rect reader, which captures this, has to be
// cleared; the sheet may already be gone, hence the check.
PickerSheetView::~PickerSheetView() {
    if (_listening) {
        _listening();
    }
    _gridPointer();
    if (_sheet) {
        _sheet->detach(*_grid);
    }
    _model.cameraCell().setRectReader({});
}

void PickerSheetView::onModelChanged() {
    if (_model.disposed()) {
        return;
    }
    // The motions come first, since the pill's and the strip's rectangles, which scrollTo uses to
    // place the spots, depend on them. Scrolling to the current offset then clamps it to content
    // that may have become shorter.
    followModel();
    scrollTo(_scroll);
    syncCameraPreview();
    syncSelectionCount();
    update();
}

void PickerSheetView::followModel() {
    _toggle.show(_model.hasPhotos() && _model.toggleVisible());
    // Asked after show, so a toggle that has just been told to go keeps its last count instead of
    // dropping to the new one.
    if (_toggle.shown()) {
        _toggleCount = _model.selection().size();
    }
    _layers.show(_model.displayMode());
    _strip.follow(_model.selection().items());
}

void PickerSheetView::syncSelectionCount() {
    const QRectF pill = toggleRect();
    if (pill.isEmpty()) {
        _count->hide();
        return;
    }
    const MediaHost& host = MediaHost::current();
    _count->setStyle(fontOf(14, 600), host.onBrand());
    _count->setValue(_toggleCount);
    const QSize size = _count->sizeHint();
    // The right edge stays 10 inside the pill, so a wider number grows to the left: with the
    // pill's right at 392 and a count 9 wide, it starts at 373.
    _count->setGeometry(int(std::lround(pill.right() - 10 - size.width())),
                        int(std::lround(pill.center().y() - size.height() / 2.0)), size.width(),
                        size.height());
    // While the toggle switches, it paints the count itself, in its own scale and opacity.
    _count->setVisible(_toggle.resting());
    // Children made later, such as the camera preview, stack above the count unless it is raised
    // again.
    _count->raise();
}

// The number of columns follows the window's size, while the cells share out this view's own
// width.
PickerGridLayout PickerSheetView::layout() const {
    const QWidget* frame = window() ? window() : this;
    return PickerGridLayout(PickerGridLayout::columnsFor(frame->size()), hasCamera(), width(),
                            layoutDirection() == Qt::RightToLeft);
}

int PickerSheetView::thumbnailPx() const {
    const QWidget* frame = window() ? window() : this;
    return PickerGridLayout::thumbnailPx(frame->size(), devicePixelRatioF());
}

// The footer takes its height only while something is chosen: a view 700 high leaves 648 for the
// grid, or 596 with the footer. A view lower than its bars gives a height of 0, not a negative
// one.
QRectF PickerSheetView::gridArea() const {
    const bool footer = _model.hasPhotos() && !_model.selection().isEmpty();
    return QRectF(0, kTopBarHeight, width(),
                  std::max(0, height() - kTopBarHeight - (footer ? kFooterHeight : 0)));
}

void PickerSheetView::scrollTo(double offset) {
    // The scroll view needs its new extent before the jump below, or the jump would be measured
    // against the old one.
    syncGrid();
    const int children = int(_model.assets().size()) + (hasCamera() ? 1 : 0);
    // Content shorter than the area gives 0 here, which also keeps the clamp's bounds in order.
    // With 1000 of content in an area of 596 the limit is 404, so a request for 500 ends at 404.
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

// Leaves any earlier sheet first, so the grid is attached to one sheet at a time. Only a weak
// reference is kept, because the sheet may go before this view does.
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
        // Rounded up, so that the last fraction of a row can still be scrolled into view.
        _gridContent->setMinimumHeight(int(std::ceil(extent)));
        _grid->setGeometry(gridArea().toRect());
        _grid->relayout();
    }
    _grid->setVisible(shows);
}

// The result is not clipped and may lie under the bars or outside the view. With the area at 52, a
// scroll of 100 and banners of 40, the first row starts at 52 - 100 + 40 = -8.
QRectF PickerSheetView::tileRect(int assetIndex) const {
    return layout().rectOf(childOf(assetIndex)).translated(0, contentTop() + bannersHeight());
}

// Sits in the tile's top right corner: for a tile whose right edge is at 100, the ring spans 70 to
// 94.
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

// The width follows the text, with 24 of padding and 18 more when the title opens the albums. A
// text 120 wide gives 162, which starts at 119 in a view 400 wide. Without a title the rectangle
// is empty.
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
    return _toggle.shown() ? toggleRect() : QRectF();
}

QRectF PickerSheetView::toggleRect() const {
    if (!_toggle.shown() && !_toggle.visible()) {
        return {};
    }
    const QFontMetricsF metrics(fontOf(14, 600));
    // Padding of 10 on either side, 14 and a gap of 4, then the digits: digits 9 wide make a pill
    // of 47, which starts at 345 in a view 400 wide.
    const double width = 20 + 14 + 4 + metrics.horizontalAdvance(QString::number(_toggleCount));
    return {this->width() - 8 - width, 12, width, 28};
}

QRectF PickerSheetView::sendRect() const {
    if (!_model.hasPhotos() || _model.selection().isEmpty()) {
        return {};
    }
    const QFontMetricsF metrics(fontOf(14, 600));
    const double width = metrics.horizontalAdvance(QStringLiteral("Send")) + 32;
    // The button's 36 and a margin of 8 above and below fill the footer's 52.
    return {this->width() - 12 - width, height() - kFooterHeight + 8.0, width, 36};
}

QRectF PickerSheetView::stripTileRect(int index) const {
    int staying = 0;
    for (const StripSlot& slot : stripSlots()) {
        // Leaving tiles are passed over without being counted: with the second of three tiles
        // leaving, index 1 gives the third.
        if (!slot.tile.leaving && staying++ == index) {
            return slot.square;
        }
    }
    return {};
}

std::vector<PickerSheetView::StripSlot> PickerSheetView::stripSlots() const {
    const QRectF area = gridArea();
    const double top = area.center().y() - kStripTile / 2.0;
    const double full = kStripTile + kStripGap;
    std::vector<StripSlot> slots;
    double left = 12;
    for (const StripTile& tile : _strip.tiles()) {
        // A slot is the tile and the gap after it, 104 in full, scaled by how far the tile has
        // grown. At half, a slot starting at 12 is 52 wide: its square runs from -14 to 82, the
        // part from 12 to 64 shows, and the next slot starts at 64.
        const double width = full * tile.shown;
        // The square keeps its size in the middle of a slot that grows or shrinks around it.
        const QRectF square(left + (width - full) / 2, top, kStripTile, kStripTile);
        slots.push_back({tile, square, square.intersected(QRectF(left, top, width, kStripTile))});
        left += width;
    }
    return slots;
}

void PickerSheetView::openAlbums() {
    detach(_model.openAlbums());
}

// Gives the whole cell even when only part of it is inside the grid, so callers that need the
// visible part cut it themselves.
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
        // The old preview was made for the old session, so it goes before another is made. The
        // QPointer turns null with it, so without a new session the block below is skipped.
        delete _preview.data();
        _previewSession = live;
        if (live) {
            _preview = new CameraThumb(*live, CameraThumbLook::cell(), this);
        }
    }
    if (_preview) {
        const std::optional<QRectF> cell = shownCameraRect();
        // While the camera page shows the preview, the cell shows nothing; while the grid fades,
        // the cell stays dark (a live picture would not fade with it).
        const bool visible = cell && !_model.cameraCell().covered() && _layers.gridOpacity() >= 1;
        _preview->setVisible(visible);
        if (visible) {
            _preview->setGeometry(cell->toRect());
            // Only the part inside the grid shows: the bars paint over the rest.
            const QRect clip = cell->intersected(gridArea()).translated(-cell->topLeft()).toRect();
            // The mask is in the preview's own coordinates, hence the shift: a cell at y 20 in a
            // grid that starts at 52 shows from 32 down.
            _preview->setMask(QRegion(clip));
        }
    }
}

void PickerSheetView::resizeEvent(QResizeEvent*) {
    // A new size can change the columns and so the extent, so the same offset has to be clamped
    // again. The count hangs from the right edge and is not placed by scrollTo, so it follows
    // separately.
    scrollTo(_scroll);
    syncSelectionCount();
}

} // namespace vexo

/*
 * Turns pointer, wheel and key input into calls on the model. Presses arrive either from the
 * grid's scroll view, as phases with global positions, or as the widget's own mouse events; both
 * go through pressAt() and releaseAt(), and a release that wasn't a drag ends in clickAt(). That
 * finds the control under the point and passes content clicks to the strip or the grid. The
 * model's tasks are started without waiting for them here.
 */
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <utility>

namespace vexo {
namespace {

// How far a pointer may move and still click.
constexpr double kClickSlop = 8;

} // namespace

// The position is global: the tile is looked up with the mapped point, while the drag distance is
// measured on the global one.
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
    // The scroll view took the gesture away: the tile lets go and nothing is clicked.
    case ScrollView::PointerPhase::cancel:
        if (std::exchange(_pressedTile, std::nullopt)) {
            update();
        }
        break;
    }
}

void PickerSheetView::mousePressEvent(QMouseEvent* event) {
    pressAt(event->position());
}

void PickerSheetView::mouseReleaseEvent(QMouseEvent* event) {
    // Manhattan length adds both axes: a move of (3, 4) counts 7 and clicks, (5, 4) counts 9 and
    // doesn't.
    releaseAt(event->position(), (event->position() - _pressedAt).manhattanLength() >= kClickSlop);
}

void PickerSheetView::pressAt(QPointF point) {
    _pressedAt = point;
    // Without the focus, keyPressEvent() wouldn't get the Enter that sends.
    setFocus();
    if (const auto index = tileAt(point)) {
        // Kept by id, which is what paintTile() compares, so the mark doesn't depend on the
        // asset's position in the list.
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

// The index into the model's assets of the tile that should dim under a press. The camera cell and
// the ring's touch target give nothing, since pressing them doesn't press a tile.
std::optional<int> PickerSheetView::tileAt(QPointF point) const {
    if (!_model.hasPhotos() || _model.displayMode() != PickerDisplayMode::all ||
        !gridArea().contains(point)) {
        return std::nullopt;
    }
    const auto banners = bannerRows();
    const double bannersBottom = banners.empty() ? 0 : banners.back().row.bottom();
    // From view to grid coordinates: with the content's top at -40 and banners 52 high, a point at
    // y 100 lies at 88 in the grid.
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

// The first match wins. The bars' controls are tested before the content, so a tile scrolled
// beneath them doesn't take their clicks.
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
        clickInStrip(point);
    } else if (gridArea().contains(point)) {
        clickInGrid(point);
    }
}

void PickerSheetView::clickInStrip(QPointF point) {
    for (const StripSlot& slot : stripSlots()) {
        // A tile on its way out takes no taps; one on its way in takes them where it shows.
        if (slot.tile.leaving || !slot.shown.contains(point)) {
            continue;
        }
        const QRectF tile = slot.square;
        // The painted ring grown by its inset on all sides, which brings the target flush with the
        // tile's top right corner.
        const QRectF ring(tile.right() - kRingInset - kRingSize - kRingInset, tile.top(),
                          kRingSize + 2 * kRingInset, kRingSize + 2 * kRingInset);
        if (ring.contains(point)) {
            _model.selection().toggle(slot.tile.asset);
        } else {
            detach(_model.handleAssetTap(slot.tile.asset));
        }
        return;
    }
}

// Banners are tested first, in content coordinates; a click on a banner beside its button lands
// above the grid and does nothing.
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
    // A copy, so the asset doesn't depend on the model's list while the calls below run.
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
    // Touchpads give pixels to use as they are; a wheel gives angles, where one notch of 120
    // scrolls by 100. A positive delta moves back towards the top.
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
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widgets.
    QWidget::keyPressEvent(event);
}
} // namespace vexo

/*
 * Puts small child widgets over the painted sheet, so that its controls and tiles, which are only
 * drawn, have a name, a state and a press of their own. makeSpots runs once and creates the fixed
 * ones; tileSpot grows a pool for the tiles as more of them show. syncSpots then runs whenever the
 * layout may have changed: it works out the same rectangles the view uses, hands each visible tile
 * the next pool slot and links the Tab order. Names and states are callbacks that read the model
 * when asked, so a changed count or selection needs no push from here.
 */
#include "vexo/src/core/detach.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/media/picker/picker_sheet_view.h"
#include "vexo/src/media/reader_node.h"

namespace vexo {

void PickerSheetView::makeSpots() {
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
                                        // The name carries the count as well, so with three items
                                        // chosen it reads "Send, 3 selected".
                                        return QStringLiteral("Send, ") +
                                               QString::number(_model.selection().size()) +
                                               QStringLiteral(" selected");
                                    },
                                .press = [this] { detach(_model.handleSend()); }},
                               this);
    for (ReaderSpot* spot : {_closeSpot, _titleSpot, _pillSpot, _cameraSpot, _sendSpot}) {
        spot->hide();
    }
}

// Returns the spot of a slot, making those up to it on demand: with two made, asking for slot 3
// makes slots 2 and 3. A slot belongs to a position in the current pass of syncSpots, not to an
// asset, so the same spot stands for other assets as the grid scrolls.
ReaderSpot* PickerSheetView::tileSpot(std::size_t slot) {
    while (_tileSpots.size() <= slot) {
        const std::size_t made = _tileSpots.size();
        // Both vectors grow together, so that an index valid for a spot is valid for its asset
        // too.
        _tileSpotAssets.emplace_back();
        // The lambda keeps the slot's index and looks the asset up on each call. A pointer into
        // the vector would dangle once a later emplace_back moves its elements.
        const auto asset = [this, made]() -> const XAsset* {
            const std::optional<XAsset>& shown = _tileSpotAssets[made];
            return shown ? &*shown : nullptr;
        };
        // A tile reads as what it holds (a video with its length) and whether it is chosen;
        // pressing it chooses it or lets it go, as its ring does.
        _tileSpots.push_back(new ReaderSpot(
            {.role = QAccessible::CheckBox,
             .name =
                 [asset] {
                     // A slot out of use has no asset and reads as an empty name.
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
                     // The match goes by asset id, so a tile gives the same answer in the grid and
                     // in the strip.
                     return shown && _model.selection().indexOf(shown->id).has_value();
                 },
             .press =
                 [this, asset] {
                     if (const XAsset* shown = asset()) {
                         // Copied first, because a selection change can lead back to syncSpots,
                         // which overwrites or resets the slot that shown points into.
                         const XAsset chosen = *shown;
                         _model.selection().toggle(chosen);
                     }
                 }},
            this));
    }
    return _tileSpots[slot];
}

void PickerSheetView::syncSpots() {
    // The spots are null until makeSpots has run, and a disposed model is not read.
    if (!_closeSpot || _model.disposed()) {
        return;
    }
    placeSpot(_closeSpot, closeRect());
    placeSpot(_titleSpot, titleRect());
    placeSpot(_pillSpot, pillRect());
    placeSpot(_sendSpot, sendRect());
    const QRectF area = gridArea();
    const std::optional<QRectF> camera = shownCameraRect();
    // Cut to the grid's area so that the spot does not reach over the bars; an empty rectangle
    // stands for a cell that is not showing.
    placeSpot(_cameraSpot, camera ? camera->intersected(area) : QRectF());
    std::size_t used = 0;
    QWidget* previous = _cameraSpot;
    setTabOrder(_closeSpot, _titleSpot);
    setTabOrder(_titleSpot, _pillSpot);
    setTabOrder(_pillSpot, _cameraSpot);
    // A tile's spot stands where it shows and takes a press.
    const auto tileShows = [&](const XAsset& asset, const QRectF& shown) {
        // This call may grow _tileSpotAssets, so it has to come before the slot is written.
        ReaderSpot* spot = tileSpot(used);
        _tileSpotAssets[used] = asset;
        placeSpot(spot, shown);
        setTabOrder(previous, spot);
        previous = spot;
        ++used;
    };
    const bool tiles = !_model.showsPlaceholder() && _model.hasPhotos();
    if (tiles && _model.displayMode() == PickerDisplayMode::selected) {
        for (const StripSlot& slot : stripSlots()) {
            const QRectF shown = slot.shown.intersected(area).intersected(rect());
            // A leaving tile is still drawn while it shrinks, but it is no longer chosen, so it
            // gets no spot.
            if (!slot.tile.leaving && !shown.isEmpty()) {
                tileShows(slot.tile.asset, shown);
            }
        }
    } else if (tiles) {
        const PickerGridLayout grid = layout();
        const int assets = int(_model.assets().size());
        const int children = assets + (hasCamera() ? 1 : 0);
        const double banners = bannersHeight();
        // The grid starts below the banners, so its own offset is the scroll less their height:
        // scrolled by 100 with banners of 40, it is 60.
        const int first = grid.firstChildAt(_scroll - banners);
        const int last =
            std::min(children - 1, grid.lastChildAt(_scroll - banners + area.height()));
        // Child 0 is the camera cell when there is one, and it has its own spot. With a camera and
        // 10 assets the children run from 0 to 10, and child 1 is asset 0. Taking the maximum also
        // keeps the start from going below the first asset.
        for (int child = std::max(first, hasCamera() ? 1 : 0); child <= last; ++child) {
            const int index = hasCamera() ? child - 1 : child;
            const QRectF shown = tileRect(index).intersected(area);
            if (!shown.isEmpty()) {
                tileShows(_model.assets()[std::size_t(index)], shown);
            }
        }
    }
    // Slots left over from a fuller pass drop their asset and their place, but the widgets stay
    // for the next pass that needs them.
    for (std::size_t slot = used; slot < _tileSpots.size(); ++slot) {
        _tileSpotAssets[slot].reset();
        placeSpot(_tileSpots[slot], QRectF());
    }
    // With no tile on screen, previous is still the camera's spot, and Send follows it directly.
    setTabOrder(previous, _sendSpot);
}
} // namespace vexo

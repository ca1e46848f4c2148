#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/media/picker/layer_fade_motion.h"
#include "vexo/src/media/picker/media_picker_model.h"
#include "vexo/src/media/picker/picker_grid_layout.h"
#include "vexo/src/media/picker/picker_tile_sources.h"
#include "vexo/src/media/picker/selection_ring_motion.h"
#include "vexo/src/media/picker/strip_tiles_motion.h"
#include "vexo/src/media/picker/toggle_slot_motion.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

namespace vexo {

class CameraThumb;
class CountOdometer;
class ReaderSpot;
class ScrollView;
class SheetController;

// The picker sheet's content, painted in one widget: the top bar (close, the album title that
// opens the albums, the pill of the selection), the grid with its live camera cell or the strip
// of selected items, the permission placeholder and the send footer. It finds the tiles it
// paints and hits by the grid's arithmetic, so a frame costs the visible tiles only.
//
// The grid scrolls under a pointer drag through a scroll view laid over it (it paints nothing;
// the tiles are still painted here). Inside a sheet the grid shares its drags with the sheet:
// a drag scrolls the grid while it can and moves the sheet once it can't.
class PickerSheetView final : public QWidget {
public:
    static constexpr int kTopBarHeight = 52;
    static constexpr int kFooterHeight = 52;
    static constexpr int kStripTile = 96;

    PickerSheetView(MediaPickerModel& model, QWidget* parent = nullptr);
    ~PickerSheetView() override;

    double scrollOffset() const { return _scroll; }
    void scrollTo(double offset);
    // The scroll view over the grid, shown while the grid is.
    ScrollView& gridScroller() const { return *_grid; }
    // Scrolls the grid with the sheet's physics and hands it its drags.
    void attachToSheet(SheetController& sheet);
    // Where things are, in the view's coordinates, for tests and the flight sources.
    QRectF gridArea() const;
    QRectF tileRect(int assetIndex) const;
    QRectF ringRect(int assetIndex) const;
    QRectF cameraRect() const;
    QRectF titleRect() const;
    QRectF sendRect() const;
    // The selected toggle where it takes taps: empty while the selection hides it (it may still
    // be shrinking away, see `toggleMotion`).
    QRectF pillRect() const;
    // The pill's count, which rolls its digits as the selection grows and shrinks.
    CountOdometer* selectionCount() const { return _count; }
    // The selection rings' motion; a tile's ring is keyed by its view and asset ("g|" or "s|"
    // and the asset id).
    const SelectionRingMotion& rings() const { return _rings; }
    // The toggle popping in and shrinking away, the grid and the strip cross-fading with the
    // display mode, and the strip's tiles growing in and shrinking out.
    const ToggleSlotMotion& toggleMotion() const { return _toggle; }
    const LayerFadeMotion& layerFade() const { return _layers; }
    const StripTilesMotion& stripTiles() const { return _strip; }
    QRectF closeRect() const;
    // The tile of the `index`th chosen item on the strip, where it is now (tiles close up as
    // others leave); empty when there is none.
    QRectF stripTileRect(int index) const;
    // The banners above the grid (they scroll with it) and their Manage buttons, in the order of
    // the model's banners.
    QRectF bannerRect(int index) const;
    QRectF bannerButtonRect(int index) const;
    // The permission placeholder's button: "Allow Access" before photo access was asked for,
    // "Open Settings" after it was refused.
    QRectF placeholderButtonRect() const;
    // Offers the albums as the title does (a screen inside the sheet lists them).
    void openAlbums();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The selection ring in a tile's corner, and how far around it a press still reaches it.
    static constexpr double kRingSize = 24;
    static constexpr double kRingInset = 6;

    // A tile of the strip in one frame: its square, and the part of it its slot shows (a tile
    // growing in or shrinking out shows its middle only).
    struct StripSlot {
        StripTile tile;
        QRectF square;
        QRectF shown;
    };

    // A banner's place in the scrolled content, whose top the first banner starts.
    struct BannerRow {
        PickerBanner kind;
        QRectF row;
        QRectF text;
        QRectF button;
    };

    PickerGridLayout layout() const;
    std::vector<BannerRow> bannerRows() const;
    double bannersHeight() const;
    // Where the scrolled content starts, in the view's coordinates.
    double contentTop() const { return gridArea().top() - _scroll; }
    int thumbnailPx() const;
    bool hasCamera() const { return _model.showsCameraCell(); }
    int childOf(int assetIndex) const { return hasCamera() ? assetIndex + 1 : assetIndex; }
    void paintTopBar(QPainter& painter);
    void paintGrid(QPainter& painter);
    void paintBanners(QPainter& painter);
    void paintStrip(QPainter& painter);
    void paintStripTile(QPainter& painter, const StripSlot& slot, int px);
    void paintToggle(QPainter& painter);
    std::vector<StripSlot> stripSlots() const;
    // The toggle at the count it shows, which it keeps while it shrinks away.
    QRectF toggleRect() const;
    void paintTile(QPainter& painter, const XAsset& asset, const QRectF& rect, int px,
                   PickerViewKind kind);
    void paintRing(QPainter& painter, const XAsset& asset, const QRectF& cell, PickerViewKind kind);
    void paintFooter(QPainter& painter);
    void paintPlaceholder(QPainter& painter);
    QRectF placeholderIconRect() const;
    QString placeholderButtonLabel() const;
    QImage thumbnailFor(const XAsset& asset, int px);
    void registerSource(const XAsset& asset, const QRectF& rect, PickerViewKind kind);
    void clickAt(QPointF point);
    void clickInGrid(QPointF point);
    void clickInStrip(QPointF point);
    // The asset whose tile (not its ring) is at `point` of the grid, if any.
    std::optional<int> tileAt(QPointF point) const;
    // The live cell's rectangle while the grid shows it.
    std::optional<QRectF> shownCameraRect() const;
    void syncCameraPreview();
    void syncSelectionCount();
    // Starts the motions that follow the model's new state.
    void followModel();
    // The grid's scroll view: its place, its content's extent and whether it shows.
    void syncGrid();
    bool showsGrid() const;
    void gridPointer(int phase, QPointF globalPosition);
    void pressAt(QPointF point);
    void releaseAt(QPointF point, bool dragged);
    void onModelChanged();
    // Makes the spots of the top bar, the live cell and Send, hidden until placed.
    void makeSpots();
    // Puts the spots the keyboard and assistive technology reach over what shows now: the top
    // bar's controls, the live cell, the tiles on screen (the strip's in its mode, those still
    // there) and Send, in that order for Tab.
    void syncSpots();
    // The tiles' spots, one per tile on screen (the grid's or the strip's), with the asset each
    // stands for.
    ReaderSpot* tileSpot(std::size_t slot);

    MediaPickerModel& _model;
    double _scroll = 0;
    ScrollView* _grid = nullptr;
    QWidget* _gridContent = nullptr;
    Weak<SheetController> _sheet;
    bool _gridDragged = false;
    QPointF _gridPressedAt; // on screen
    QPointF _pressedAt;
    // The tile under a press, dimmed until the press ends.
    std::optional<QString> _pressedTile;
    QPointer<CameraThumb> _preview;
    CountOdometer* _count = nullptr;
    SelectionRingMotion _rings;
    ToggleSlotMotion _toggle;
    LayerFadeMotion _layers;
    StripTilesMotion _strip;
    // The count the toggle shows: the selection's while it is chosen, the last one while the
    // toggle shrinks away.
    int _toggleCount = 1;
    PickerTileSources _sources;
    CameraSession* _previewSession = nullptr;
    std::set<QString> _loading;
    Unsubscribe _listening;
    ReaderSpot* _closeSpot = nullptr;
    ReaderSpot* _titleSpot = nullptr;
    ReaderSpot* _pillSpot = nullptr;
    ReaderSpot* _cameraSpot = nullptr;
    ReaderSpot* _sendSpot = nullptr;
    std::vector<ReaderSpot*> _tileSpots;
    std::vector<std::optional<XAsset>> _tileSpotAssets;
    Unsubscribe _gridPointer;
};

} // namespace vexo

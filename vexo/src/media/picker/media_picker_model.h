#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/camera/x_camera.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/gallery/x_gallery.h"
#include "vexo/src/media/camera/camera_cell.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/compose_page_model.h"
#include "vexo/src/media/picker/album_choice.h"
#include "vexo/src/media/picker/picker_sources.h"
#include "vexo/src/media/picker/selection_context.h"
#include "vexo/src/media/picker/thumbnail_cache.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class CameraSession;

enum class PickerDisplayMode { all, selected };

// What a banner above the grid says and asks: photo access limited to a selection (Manage edits
// it), or a camera that was refused (Manage asks for it again).
enum class PickerBanner { limitedPhotos, cameraRefused };

// One picked item, the local file that holds it and, for a library asset, the compose entry the
// picker keeps for it (its caption and edits, lent to the compose page each time it opens).
struct PickedItem {
    XAsset asset;
    QString path;
    // A capture of the camera, the program's own file; library picks are the user's originals.
    bool isTemporaryCopy = false;
    std::shared_ptr<ComposeEntry> entry;
};

// What the picker hands on: the items in the order they were picked and their tiles: the first
// one's as it was when picked (when on screen), for the flight out of it, and each one's as it
// is when the compose page closes, for the flight back.
struct PickedMedia {
    std::vector<PickedItem> items;
    std::shared_ptr<const ComposeOrigin> origin;
};

// What the picker hands its picks to (the compose page, or on its behalf whatever sends them).
// True once they were sent: the picker then slides away; false when the user came back to it.
using PickedMediaHandler = std::function<QCoro::Task<bool>(PickedMedia)>;
// Opens the camera page on the picker's session, flying out of the live cell; its capture, or
// none when the user went back.
using CameraHandOff =
    std::function<QCoro::Task<std::optional<PickedItem>>(CameraSession&, CameraCellSource&)>;

// The media picker's state, without widgets: permission, the listing of the chosen album, the
// selection, the camera session of the live cell, and the hand-offs. Only the newest photo
// refresh and the newest camera refresh apply their answers; every step after a wait stops
// when the picker closed meanwhile.
class MediaPickerModel : public Emitter, public HasWeak {
public:
    struct Options {
        int maxSelection = 10;
        std::optional<XAssetKind> filter;
    };
    struct Services {
        XGalleryBackend* gallery = nullptr; // the channel backend when null
        XCameraBackend* camera = nullptr;   // the channel backend when null
        AppLifecycle* lifecycle = nullptr;  // the process's when null
        PickedMediaHandler onPicked;
        CameraHandOff onCamera;
        // How the entries of picked assets are made (their overlay files among others).
        ComposeEntry::Options entries;
        // Plays the sheet's dismiss animation; then the picker is closed.
        std::function<QCoro::Task<void>()> dismiss;
        // The picker's screen is done and goes; `sent` when its picks were sent.
        std::function<void(bool sent)> onClosed;
        // Shows the albums inside the picker's sheet; without it the title opens nothing.
        AlbumPrompt pickAlbum;
    };

    MediaPickerModel(Options options, Services services);
    ~MediaPickerModel() override;

    // Starts listing and follows the library and the lifecycle.
    void start();

    const Options& options() const { return _options; }
    SelectionContext& selection() { return *_selection; }
    ThumbnailCache& thumbnails() { return _thumbnails; }
    PickerSourceRegistry& sources() { return _sources; }
    const std::vector<XAsset>& assets() const { return _assets; }
    const std::vector<XAlbum>& albums() const { return _albums; }
    const std::optional<XAlbum>& album() const { return _album; }
    std::optional<XGalleryPermission> permission() const { return _permission; }
    std::optional<bool> cameraAllowed() const { return _cameraAllowed; }
    // The session while its camera is open: the grid then shows the live cell.
    CameraSession* liveCamera() const;
    // Whether the grid keeps the live cell's place: while the camera is open, and while it is
    // closed only because the picker is out of sight (so the tiles stay put until it reopens).
    bool showsCameraCell() const { return liveCamera() != nullptr || _cellHeld; }
    // Whether the picker is what its window shows: not covered by another screen, in a window
    // that is neither minimised nor hidden. The live cell holds the camera only while it is in
    // sight: the picker shown in the active application, with its grid in view (neither the
    // albums nor the selected strip in its place); it lets the camera go otherwise and takes it
    // back when in sight again.
    void setShown(bool shown);
    bool shown() const { return _shown; }
    CameraSession* cameraSession() const { return _cameraSession.get(); }
    // The live cell's place and whether the camera page has taken its preview.
    CameraCellSource& cameraCell() { return _cameraCell; }
    PickerDisplayMode displayMode() const { return _displayMode; }
    bool busy() const { return _busy; }
    bool closed() const;

    bool hasPhotos() const;
    // The permission placeholder stands instead of the grid: photo access was answered and is
    // missing.
    bool showsPlaceholder() const { return _permission && !hasPhotos(); }
    // The banners above the grid, in order; none while the placeholder shows. A camera that is
    // missing or not yet answered shows no banner, only no live cell.
    std::vector<PickerBanner> banners() const;
    bool toggleVisible() const;
    // The album's name, "Recents" for the default listing, none without photo access.
    std::optional<QString> title() const;
    bool titleOpensAlbums() const { return _albums.size() >= 2; }
    // The albums as the albums screen offers them, with the one listed now.
    AlbumChoice albumChoice() const;

    QCoro::Task<void> handleAssetTap(XAsset asset);
    QCoro::Task<void> handleSend();
    QCoro::Task<void> handleCancel();
    QCoro::Task<void> handleCameraTap();
    QCoro::Task<void> handleCameraAccess();
    QCoro::Task<void> handleAllowAccess();
    QCoro::Task<void> handleOpenSettings();
    QCoro::Task<void> handleManageLimited();
    void toggleDisplayMode();
    void setDisplayMode(PickerDisplayMode mode);
    // Offers the albums (once at a time, and only while the title opens them) and lists the
    // album the user chose; going back changes nothing.
    QCoro::Task<void> openAlbums();
    // What the albums screen returned: "recents" stands for the default listing.
    QCoro::Task<void> chooseAlbum(std::optional<XAlbum> album);
    QCoro::Task<void> selectAlbum(std::optional<XAlbum> album);
    // Where a tile of the shown view is, for a flight back into it.
    PickerFlightSource* transitionSourceFor(const QString& assetId) const;
    // That tile as a flight sees it now; none while it is not on screen.
    std::optional<FlightSource> tileOf(const QString& assetId) const;
    // The compose entry kept for an asset once it went to the compose page; null before.
    ComposeEntry* entryOf(const QString& assetId) const;

    QCoro::Task<void> refreshAccess();
    QCoro::Task<void> refreshPhotos(bool request = false);
    QCoro::Task<void> refreshCamera(bool request = false);

    void dispose() override;

private:
    QCoro::Task<void> reconcileCamera();
    Promise<void> releaseCamera();
    // Shown, and the application in front.
    bool presented() const { return _shown && _resumed; }
    // Presented, with the grid that holds the live cell in view.
    bool cellInSight() const {
        return presented() && !_albumsOpen && _displayMode == PickerDisplayMode::all;
    }
    QCoro::Task<void> openCompose(std::vector<XAsset> assets);
    QCoro::Task<std::shared_ptr<ComposeEntry>> entryFor(const XAsset& asset);
    QCoro::Task<void> animatedPop(bool sent);
    // A camera capture that nobody took: the program's own copy, deleted at once.
    static void discardCapture(const std::optional<PickedItem>& captured);
    void onSelectionChanged();
    void onLifecycle();
    // The live cell came into sight or went out of it: the camera follows.
    void followCellSight();

    Options _options;
    Services _services;
    XGalleryBackend& _gallery;
    AppLifecycle& _lifecycle;
    std::unique_ptr<SelectionContext> _selection;
    ThumbnailCache _thumbnails;
    PickerSourceRegistry _sources;
    // The entry of every asset handed on so far, so that coming back finds its caption and
    // edits (and asks the library for its file no more); kept as long as the picker is.
    QHash<QString, std::shared_ptr<ComposeEntry>> _entries;
    std::vector<XAsset> _assets;
    std::vector<XAlbum> _albums;
    std::optional<XAlbum> _album;
    std::optional<XGalleryPermission> _permission;
    std::optional<bool> _cameraAllowed;
    std::unique_ptr<CameraSession> _cameraSession;
    Unsubscribe _cameraListener;
    Promise<void> _cameraRelease;
    CameraCellSource _cameraCell;
    bool _cameraPageOpen = false;
    bool _shown = true;
    // The cell's place is kept while the camera is closed for being out of sight.
    bool _cellHeld = false;
    // Only the newest reconciliation decides whether that place is still kept.
    int _reconcileGeneration = 0;
    EventSubscription _changes;
    Unsubscribe _lifecycleListener;
    bool _resumed = true;
    int _photosGeneration = 0;
    int _cameraGeneration = 0;
    bool _busy = false;
    bool _albumsOpen = false;
    bool _closing = false;
    PickerDisplayMode _displayMode = PickerDisplayMode::all;
};

} // namespace vexo

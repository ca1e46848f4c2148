/*
 * Runs the picker's state as coroutines that wait on the gallery, the camera and the pages it
 * hands items to, and notifies its listeners after changes. start() subscribes and asks for both
 * accesses; the answers feed the listing and reconcileCamera(), which opens or releases the camera
 * session from the current flags. Picks and captures go to onPicked, and a sent result leads to
 * animatedPop() and onClosed. Since the model can close or be destroyed during a wait, code after
 * one checks a weak reference before touching members. Generation counters drop outdated answers,
 * and _busy keeps a second hand-off from starting during the first.
 */
#include "vexo/src/media/picker/media_picker_model.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/media/camera/camera_session.h"

#include <QFile>

namespace vexo {
namespace {

const Logger& pickerLog() {
    static const Logger log = Log::tag(QStringLiteral("picker"));
    return log;
}

Promise<void> completedPromise() {
    Promise<void> done;
    done.complete();
    return done;
}

// Closes the session's camera after the operations it queued; owns the session till then.
QCoro::Task<void> closeSession(std::unique_ptr<CameraSession> session, Promise<void> done) {
    try {
        co_await session->close();
    } catch (...) {
        // A failed close still reaches done.complete() below; otherwise a reconciliation waiting
        // for this release would never go on.
        pickerLog().w(QStringLiteral("camera release failed"), std::current_exception());
    }
    done.complete();
}

} // namespace

// Null services fall back to the shared instances. _gallery is declared before _thumbnails, which
// is built from it, and that order must stay. The release promise starts out completed, so the
// first camera opening has nothing to wait for.
MediaPickerModel::MediaPickerModel(Options options, Services services)
    : _options(options)
    , _services(std::move(services))
    , _gallery(_services.gallery ? *_services.gallery : XGalleryBackend::instance())
    , _lifecycle(_services.lifecycle ? *_services.lifecycle : appLifecycle())
    , _selection(std::make_unique<SelectionContext>(options.maxSelection))
    , _thumbnails(_gallery)
    , _cameraRelease(completedPromise()) {
    addDispose(vexo::subscribe(*_selection, [this] { onSelectionChanged(); }));
    addDispose(vexo::subscribe(_cameraCell, [this] {
        if (!closed()) {
            notifyListeners();
        }
    }));
}

MediaPickerModel::~MediaPickerModel() {
    // Does nothing when dispose() already ran, as it returns early on a disposed model.
    dispose();
}

void MediaPickerModel::start() {
    _changes = _gallery.libraryChanges([self = weak(this)] {
        if (self) {
            detach(self->refreshPhotos());
        }
    });
    // Read before subscribing, so that the first lifecycle change is compared with the real state
    // and not with the default true.
    _resumed = _lifecycle.isResumed();
    _lifecycleListener = vexo::subscribe(_lifecycle, [this] { onLifecycle(); });
    detach(refreshAccess());
}

bool MediaPickerModel::closed() const {
    // _closing is set before the dismiss animation, so the model counts as closed while its sheet
    // is still sliding away and before it is disposed.
    return _closing || disposed();
}

bool MediaPickerModel::hasPhotos() const {
    return _permission == XGalleryPermission::granted || _permission == XGalleryPermission::limited;
}

std::vector<PickerBanner> MediaPickerModel::banners() const {
    std::vector<PickerBanner> shown;
    if (showsPlaceholder()) {
        return shown;
    }
    if (_permission == XGalleryPermission::limited) {
        shown.push_back(PickerBanner::limitedPhotos);
    }
    // The optional is compared with false on purpose: an unanswered access is empty, not equal to
    // false, and adds no banner.
    if (_cameraAllowed == false) {
        shown.push_back(PickerBanner::cameraRefused);
    }
    return shown;
}

bool MediaPickerModel::toggleVisible() const {
    // With a maximum of 1 a pick goes straight to handleSend(), so there is no strip to switch to.
    return _options.maxSelection > 1 && !_selection->isEmpty();
}

std::optional<QString> MediaPickerModel::title() const {
    // An access not yet answered still gets a title; a refused one gets none.
    if (_permission && !hasPhotos()) {
        return std::nullopt;
    }
    return _album ? _album->name : QStringLiteral("Recents");
}

AlbumChoice MediaPickerModel::albumChoice() const {
    return {_albums, _album ? std::optional(_album->id) : std::nullopt};
}

CameraSession* MediaPickerModel::liveCamera() const {
    // A session without a controller counts as not live, so the session's existence alone does not
    // bring up the cell.
    return _cameraSession && _cameraSession->controller() ? _cameraSession.get() : nullptr;
}

PickerFlightSource* MediaPickerModel::transitionSourceFor(const QString& assetId) const {
    // An asset can have a tile in both views, so the display mode picks the one the user is
    // looking at.
    return _sources.sourceFor(assetId, _displayMode == PickerDisplayMode::selected
                                           ? PickerViewKind::strip
                                           : PickerViewKind::grid);
}

std::optional<FlightSource> MediaPickerModel::tileOf(const QString& assetId) const {
    const PickerFlightSource* source = transitionSourceFor(assetId);
    if (!source) {
        return std::nullopt;
    }
    const std::shared_ptr<const QImage> picture = source->snapshot();
    return FlightSource{source->globalRect(), source->radius(), picture ? *picture : QImage()};
}

QCoro::Task<void> MediaPickerModel::refreshAccess() {
    const auto self = weak(this);
    // QCoro tasks start running when called, so both questions are under way before the first wait
    // and neither holds up the other.
    auto photos = refreshPhotos();
    auto camera = refreshCamera();
    co_await std::move(photos);
    co_await std::move(camera);
}

QCoro::Task<void> MediaPickerModel::refreshPhotos(bool request) {
    if (closed()) {
        co_return;
    }
    const auto self = weak(this);
    // Takes a number that a later call outdates: if refresh 4 is waiting when an album is chosen,
    // the counter becomes 5, and refresh 4 returns on 5 != 4 without writing its list.
    const int generation = ++_photosGeneration;
    // Tests the weak reference first, because the other two conditions read members.
    const auto stale = [&] {
        return !self || self->closed() || self->_photosGeneration != generation;
    };
    try {
        XGalleryBackend& gallery = _gallery;
        XGalleryPermission answer = XGalleryPermission::denied;
        if (request) {
            answer = co_await gallery.requestPermission();
        } else {
            answer = co_await gallery.permission();
        }
        if (stale()) {
            co_return;
        }
        _permission = answer;
        // Photo access also decides whether the live cell may have a camera. Detached, so that the
        // listing does not wait for the camera.
        detach(reconcileCamera());
        if (!hasPhotos()) {
            _assets.clear();
            _albums.clear();
            notifyListeners();
            co_return;
        }
        // Tells listeners of the access before the lists arrive, so a placeholder can give way at
        // once.
        notifyListeners();
        // Both requests are made before either is awaited, and the lists are stored together after
        // one staleness check, so listeners are not notified between the two.
        auto assets =
            gallery.assets(_album ? std::optional(_album->id) : std::nullopt, _options.filter);
        auto albums = gallery.albums(_options.filter);
        std::vector<XAsset> listed = co_await std::move(assets);
        std::vector<XAlbum> listedAlbums = co_await std::move(albums);
        if (stale()) {
            co_return;
        }
        _assets = std::move(listed);
        _albums = std::move(listedAlbums);
        notifyListeners();
    } catch (...) {
        // The lists keep what they held before the failure.
        pickerLog().w(QStringLiteral("photo refresh failed"), std::current_exception());
    }
}

QCoro::Task<void> MediaPickerModel::refreshCamera(bool request) {
    if (closed()) {
        co_return;
    }
    const auto self = weak(this);
    const int generation = ++_cameraGeneration;
    try {
        XCameraBackend* camera = _services.camera;
        bool allowed = false;
        if (request) {
            allowed = co_await XCameraController::requestCameraPermission(camera);
        } else {
            allowed = co_await XCameraController::cameraPermissionGranted(camera);
        }
        if (!self || self->closed() || self->_cameraGeneration != generation) {
            co_return;
        }
        _cameraAllowed = allowed;
        // Awaited here, unlike in refreshPhotos(), so the caller goes on after the camera has been
        // opened or released.
        co_await reconcileCamera();
    } catch (...) {
        pickerLog().w(QStringLiteral("camera refresh failed"), std::current_exception());
    }
}

QCoro::Task<void> MediaPickerModel::reconcileCamera() {
    // Several calls may overlap. Each one decides from the flags as they are when it looks, not
    // from what caused the call, so callers change their flag first and call afterwards.
    const auto self = weak(this);
    const int generation = ++_reconcileGeneration;
    // The camera page uses the session it was given, wherever the picker stands; otherwise the
    // picker holds a camera only with both accesses and while the user can see its cell.
    const auto shouldOwnSession = [self] {
        if (!self || self->closed() || self->_cameraAllowed != true) {
            return false;
        }
        return self->_cameraPageOpen ? self->_cameraSession != nullptr
                                     : self->hasPhotos() && self->cellInSight();
    };
    const auto settleCell = [self, generation] {
        if (self && self->_reconcileGeneration == generation) {
            self->_cellHeld = false;
        }
    };
    try {
        if (!shouldOwnSession()) {
            if (self) {
                // Out of sight means that sight is the one thing lacking: with an access missing
                // the cell's place is given up.
                const bool outOfSight =
                    !closed() && _cameraAllowed == true && hasPhotos() && !cellInSight();
                // Evaluated before releaseCamera() below, which makes liveCamera() null. A live
                // camera sets the hold, and a second call while still hidden keeps it through the
                // old _cellHeld; a camera that was not live leaves no place behind.
                _cellHeld = outOfSight && (_cellHeld || liveCamera() != nullptr);
            }
            const Promise<void> release = self ? releaseCamera() : completedPromise();
            if (self && !disposed()) {
                notifyListeners();
            }
            co_await release.result();
            co_return;
        }
        // Waits for the earlier session to finish closing before another is made. The local copy
        // matters because a release during the wait replaces _cameraRelease.
        const Promise<void> previous = _cameraRelease;
        co_await previous.result();
        // Asked again, as the picker may have closed or gone out of sight during the wait.
        if (!shouldOwnSession()) {
            co_return;
        }
        // An overlapping call may have made the session already; then that one is used and no
        // second listener is added.
        if (!_cameraSession) {
            _cameraSession = std::make_unique<CameraSession>(_services.camera);
            _cameraListener = vexo::subscribe(*_cameraSession, [this] {
                if (!closed()) {
                    notifyListeners();
                }
            });
        }
        CameraSession* session = _cameraSession.get();
        co_await session->initialize();
        // The hold ends here, when the camera is open and liveCamera() can keep the place by
        // itself. An outdated call leaves the hold to the newer one.
        settleCell();
        if (self && !self->closed()) {
            notifyListeners();
        }
    } catch (...) {
        settleCell();
        pickerLog().w(QStringLiteral("camera reconciliation failed"), std::current_exception());
    }
}

Promise<void> MediaPickerModel::releaseCamera() {
    // Moving the session out makes liveCamera() null at once, while closeSession() owns it until
    // the camera has closed. The listener goes first, so closing does not notify through this
    // model. With no session, the caller gets the last release, which may still be running.
    if (auto session = std::move(_cameraSession)) {
        if (_cameraListener) {
            std::exchange(_cameraListener, {})();
        }
        Promise<void> released;
        _cameraRelease = released;
        detach(closeSession(std::move(session), released));
    }
    return _cameraRelease;
}

void MediaPickerModel::onLifecycle() {
    const bool resumed = _lifecycle.isResumed();
    // Acts on changes of the resumed state, so a move between two states that are both not resumed
    // does nothing. Coming back asks for both accesses again, since they may have been changed
    // meanwhile; going away just lets the camera follow.
    const bool cameBack = resumed && !_resumed;
    const bool wentAway = !resumed && _resumed;
    _resumed = resumed;
    if (cameBack) {
        detach(refreshAccess());
    } else if (wentAway && !closed()) {
        detach(reconcileCamera());
    }
}

void MediaPickerModel::setShown(bool shown) {
    if (shown == _shown) {
        return;
    }
    _shown = shown;
    followCellSight();
}

void MediaPickerModel::onSelectionChanged() {
    // Leaves the strip before notifying, so that listeners do not see it with nothing in it.
    if (_displayMode == PickerDisplayMode::selected && _selection->isEmpty()) {
        _displayMode = PickerDisplayMode::all;
        followCellSight();
    }
    notifyListeners();
    // A single-choice picker sends as soon as its one item is chosen.
    if (_options.maxSelection == 1 && _selection->size() == 1) {
        detach(handleSend());
    }
}

void MediaPickerModel::toggleDisplayMode() {
    setDisplayMode(_displayMode == PickerDisplayMode::all ? PickerDisplayMode::selected
                                                          : PickerDisplayMode::all);
}

void MediaPickerModel::setDisplayMode(PickerDisplayMode mode) {
    if (mode == _displayMode || (mode == PickerDisplayMode::selected && _selection->isEmpty())) {
        return;
    }
    _displayMode = mode;
    followCellSight();
    notifyListeners();
}

void MediaPickerModel::followCellSight() {
    if (!closed()) {
        detach(reconcileCamera());
    }
}

QCoro::Task<void> MediaPickerModel::openAlbums() {
    if (closed() || !titleOpensAlbums() || !_services.pickAlbum || _albumsOpen) {
        co_return;
    }
    // Set before followCellSight(), which reads it: the albums hide the grid, so the camera is let
    // go until they close.
    _albumsOpen = true;
    followCellSight();
    const auto self = weak(this);
    AlbumChoice choice = albumChoice();
    std::optional<XAlbum> chosen = co_await _services.pickAlbum(std::move(choice));
    if (!self) {
        co_return;
    }
    _albumsOpen = false;
    followCellSight();
    co_await chooseAlbum(std::move(chosen));
}

QCoro::Task<void> MediaPickerModel::chooseAlbum(std::optional<XAlbum> album) {
    if (closed() || !album) {
        co_return;
    }
    std::optional<XAlbum> chosen;
    // The recents entry becomes an empty album, which lists the gallery without an album id.
    if (album->id != recentsAlbumId()) {
        chosen = std::move(album);
    }
    co_await selectAlbum(std::move(chosen));
}

QCoro::Task<void> MediaPickerModel::selectAlbum(std::optional<XAlbum> album) {
    const auto idOf = [](const std::optional<XAlbum>& a) {
        return a ? std::optional(a->id) : std::nullopt;
    };
    // Compares ids, with two empty albums being equal, so choosing the album already listed does
    // not load it again.
    if (closed() || idOf(album) == idOf(_album)) {
        co_return;
    }
    // Set before the refresh, which reads _album to know what to list.
    _album = std::move(album);
    co_await refreshPhotos();
}

QCoro::Task<void> MediaPickerModel::handleAssetTap(XAsset asset) {
    std::vector<XAsset> alone;
    alone.push_back(std::move(asset));
    co_await openCompose(std::move(alone));
}

QCoro::Task<void> MediaPickerModel::handleSend() {
    if (_selection->isEmpty()) {
        co_return;
    }
    co_await openCompose(_selection->items());
}

QCoro::Task<void> MediaPickerModel::handleCancel() {
    co_await animatedPop(false);
}

QCoro::Task<void> MediaPickerModel::handleCameraAccess() {
    co_await refreshCamera(true);
}

QCoro::Task<void> MediaPickerModel::handleAllowAccess() {
    co_await refreshPhotos(true);
}

QCoro::Task<void> MediaPickerModel::handleOpenSettings() {
    co_await _gallery.openSettings();
}

QCoro::Task<void> MediaPickerModel::handleManageLimited() {
    co_await _gallery.presentLimitedLibraryPicker();
}

ComposeEntry* MediaPickerModel::entryOf(const QString& assetId) const {
    const auto kept = _entries.constFind(assetId);
    return kept == _entries.cend() ? nullptr : kept->get();
}

QCoro::Task<std::shared_ptr<ComposeEntry>> MediaPickerModel::entryFor(const XAsset& asset) {
    if (const auto kept = _entries.constFind(asset.id); kept != _entries.cend()) {
        co_return *kept;
    }
    const auto self = weak(this);
    // A copy, because the caller's reference need not last through the wait.
    const XAsset wanted = asset;
    const QString path = co_await _gallery.resolveFile(wanted.id);
    if (!self || self->closed()) {
        co_return std::shared_ptr<ComposeEntry>();
    }
    if (const auto kept = _entries.constFind(wanted.id); kept != _entries.cend()) {
        co_return *kept; // made meanwhile: the first one stays
    }
    // A library file goes under its own name (the file's), never as a temporary copy.
    XMediaPtr media;
    if (wanted.kind == XAssetKind::video) {
        media = std::make_shared<VideoMedia>(path);
    } else {
        media = std::make_shared<ImageMedia>(path);
    }
    ComposeEntry::Options options = _services.entries;
    options.sourceId = wanted.id;
    // Unknown dimensions, given as 0, leave contentSize as the services set it.
    if (wanted.width > 0 && wanted.height > 0) {
        options.contentSize = QSizeF(wanted.width, wanted.height);
    }
    auto entry = std::make_shared<ComposeEntry>(std::move(media), std::move(options));
    // Its tiles show the edited preview.
    addDispose(vexo::subscribe(*entry, [this] {
        if (!closed()) {
            notifyListeners();
        }
    }));
    _entries.insert(wanted.id, entry);
    co_return entry;
}

QCoro::Task<void> MediaPickerModel::openCompose(std::vector<XAsset> assets) {
    if (closed() || _busy || assets.empty()) {
        co_return;
    }
    const auto self = weak(this);
    _busy = true;
    PickedMedia picked;
    // Cleared on every way out, failures included; the snapshot goes with `picked` unless it was
    // handed on.
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
        }
    };
    try {
        auto origin = std::make_shared<ComposeOrigin>();
        // The first tile is captured now, before any wait can scroll or change the view; sourceFor
        // looks tiles up when asked.
        origin->opening = tileOf(assets.front().id);
        origin->sourceFor = [self](const QString& assetId) {
            return self ? self->tileOf(assetId) : std::nullopt;
        };
        picked.origin = std::move(origin);
        for (const XAsset& asset : assets) {
            // Resolved one after another, so the items keep the order of the picks. One missing
            // entry drops the whole hand-off.
            std::shared_ptr<ComposeEntry> entry = co_await self->entryFor(asset);
            if (!self || self->closed() || !entry) {
                finish();
                co_return;
            }
            // Braces evaluate left to right, so the file is read from the entry before the entry
            // is moved away.
            picked.items.push_back({asset, entry->media().file(), false, std::move(entry)});
        }
        // A copy keeps the handler alive if the model is destroyed while it runs.
        const PickedMediaHandler handler = _services.onPicked;
        bool sent = false;
        if (handler) {
            sent = co_await handler(std::move(picked));
        }
        if (self && !self->closed() && sent) {
            co_await self->animatedPop(true);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QCoro::Task<void> MediaPickerModel::handleCameraTap() {
    if (closed() || _busy || !liveCamera() || _cameraCell.covered() || !_services.onCamera) {
        co_return;
    }
    const auto self = weak(this);
    _busy = true;
    // Makes reconcileCamera() keep the existing session although the picker may be covered; the
    // page holds a reference to it and would lose it otherwise.
    _cameraPageOpen = true;
    std::optional<PickedItem> captured;
    try {
        const CameraHandOff handOff = _services.onCamera;
        captured = co_await handOff(*_cameraSession, _cameraCell);
    } catch (...) {
        if (self) {
            self->_cameraPageOpen = false;
            self->_busy = false;
            detach(self->reconcileCamera());
        }
        throw;
    }
    if (!self) {
        // No model is left to hand the capture on, so its file is deleted here.
        discardCapture(captured);
        co_return;
    }
    _cameraPageOpen = false;
    // The page no longer needs the session, so sight and access decide about the camera again.
    detach(reconcileCamera());
    if (closed() || !captured) {
        _busy = false;
        discardCapture(captured);
        co_return;
    }
    bool sent = false;
    try {
        const PickedMediaHandler handler = _services.onPicked;
        PickedMedia media;
        // Copied, because the path is needed below if the capture has to be discarded.
        media.items.push_back(*captured);
        if (handler) {
            sent = co_await handler(std::move(media));
        }
        if (self && !self->closed() && sent) {
            co_await self->animatedPop(true);
        }
    } catch (...) {
        if (self) {
            self->_busy = false;
        }
        // Once sent, the file stays even when the closing animation fails.
        if (!sent) {
            discardCapture(captured);
        }
        throw;
    }
    if (self) {
        _busy = false;
    }
    // Not sent: the compose page closed without sending, or nobody was left to take it (the
    // chat it was for went away).
    if (!sent) {
        discardCapture(captured);
    }
}

void MediaPickerModel::discardCapture(const std::optional<PickedItem>& captured) {
    // The flag protects library files: without it the user's original would be deleted.
    if (captured && captured->isTemporaryCopy) {
        QFile::remove(captured->path);
    }
}

QCoro::Task<void> MediaPickerModel::animatedPop(bool sent) {
    if (closed()) {
        co_return;
    }
    const auto self = weak(this);
    // Set before notifying, so listeners already see a closed picker, and a second cancel or send
    // during the animation returns at once.
    _closing = true;
    notifyListeners();
    if (const auto dismiss = _services.dismiss) {
        co_await dismiss();
    }
    // Tests disposed() and not closed(), which is true by now through _closing. The callback is
    // copied out because it may destroy this model while it runs.
    if (self && !self->disposed() && self->_services.onClosed) {
        const auto onClosed = self->_services.onClosed;
        onClosed(sent);
    }
}

void MediaPickerModel::dispose() {
    if (disposed()) {
        return;
    }
    // Set first, so that work still waiting finds the model closed. The camera goes on closing
    // after this returns, as closeSession() owns the session and does not use the model.
    _closing = true;
    if (_lifecycleListener) {
        std::exchange(_lifecycleListener, {})();
    }
    _changes.cancel();
    releaseCamera();
    _thumbnails.clear();
    // Let go of, not ended: a compose page or a tool may still show one (they all close at once
    // when the chat goes), and each entry goes with the last screen that holds it.
    _entries.clear();
    _sources.clear();
    Emitter::dispose();
}

} // namespace vexo

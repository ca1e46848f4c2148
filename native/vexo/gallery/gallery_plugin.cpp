/*
 * Connects the gallery channels to the index and keeps that index current. Work that needs the
 * index goes through `withLibrary`, which runs it at once or queues it until a scan on a pool
 * thread has finished. The result is posted back to the application object's thread, where
 * `scanFinished` installs it, adjusts the watches, runs the queue and then either scans again or
 * sends the change event. The state flags and the queue have no lock, so whatever touches them
 * must run on that same thread.
 */
#include "native/vexo/gallery/gallery_plugin.h"

#include "native/vexo/plugin_channels.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

namespace orvane {
namespace {

using gallery::Library;

const QString kGalleryChannel = QStringLiteral("vexo/gallery");
const QString kGalleryChangesChannel = QStringLiteral("vexo/gallery/changes");

} // namespace

GalleryPlugin::GalleryPlugin() : GalleryPlugin(Settings{}) {}

GalleryPlugin::GalleryPlugin(Settings settings)
    : _settings(std::move(settings)), _context(std::make_unique<QObject>()) {}

GalleryPlugin::~GalleryPlugin() = default;

void GalleryPlugin::registerWith(PluginRegistrar& registrar) {
    // `weak_from_this` yields a usable pointer only once a `shared_ptr` owns the plug-in, so
    // registration cannot happen in the constructor.
    registerMethodsAndEvents(registrar, kGalleryChannel, kGalleryChangesChannel, weak_from_this(),
                             &GalleryPlugin::handle, &GalleryPlugin::_changes,
                             &GalleryPlugin::listenerArrived, &GalleryPlugin::listenerLeft);
}

void GalleryPlugin::listenerArrived() {
    // Without an index there are no folders to watch yet; `scanFinished` starts the watching once
    // the first one is there.
    if (_library) {
        watchFolders();
    }
}

void GalleryPlugin::listenerLeft() {
    // Nobody hears of changes now: nothing watches or reads the folders until they are asked
    // about again.
    delete std::exchange(_watcher, nullptr);
    // A rescan still waiting for the quiet period goes away with its timer; `_stale` makes the
    // next listing read the folders instead.
    delete std::exchange(_quiet, nullptr);
    _stale = true;
}

void GalleryPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const QString& method = call.method;
    if (method == QLatin1String("permission") || method == QLatin1String("requestPermission")) {
        answerPermission(std::move(result));
    } else if (method == QLatin1String("openSettings") ||
               method == QLatin1String("presentLimitedLibraryPicker")) {
        result.success();
    } else if (method == QLatin1String("albums")) {
        answerAlbums(call.arguments, std::move(result));
    } else if (method == QLatin1String("assets")) {
        answerAssets(call.arguments, std::move(result));
    } else if (method == QLatin1String("thumbnail")) {
        answerThumbnail(call.arguments, std::move(result));
    } else if (method == QLatin1String("resolveFile")) {
        answerResolveFile(call.arguments, std::move(result));
    } else {
        result.notImplemented();
    }
}

void GalleryPlugin::answerPermission(vexo::MethodResult result) {
    // Nothing on this desktop guards the folders, so there is nobody to ask.
    _observing = true;
    // The empty use only gets the first scan going early; the reply does not wait for it.
    withLibrary([](const Library&) {});
    result.success(QStringLiteral("granted"));
}

void GalleryPlugin::withLibrary(LibraryUse use, bool upToDate) {
    // Only callers that ask for `upToDate` are held back by a stale index; the others go on with
    // the one at hand.
    if (_library && !(upToDate && _stale)) {
        use(*_library);
        return;
    }
    _waiting.push_back(std::move(use));
    if (!_scanning) {
        startScan();
    }
}

void GalleryPlugin::startScan() {
    _scanning = true;
    // Cleared before the worker starts, so that a change noticed during this scan can ask for
    // another one.
    _rescanWanted = false;
    _stale = false;
    QThreadPool::globalInstance()->start(
        [weak = weak_from_this(), roots = _settings.roots, previous = _library] {
            auto library = Library::scan(roots, previous.get());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, library = std::move(library)]() mutable {
                    if (auto self = weak.lock()) {
                        self->scanFinished(std::move(library));
                    }
                },
                Qt::QueuedConnection);
        });
}

void GalleryPlugin::scanFinished(std::shared_ptr<const Library> library) {
    const bool changed = _library != nullptr;
    _scanning = false;
    _foldersRead += library->foldersRead();
    _library = std::move(library);
    // The cached lists hold raw pointers into the items of the replaced index, so they must go
    // before a use can look at them.
    _fetchCache.clear();
    if (_changes) {
        watchFolders();
    } else {
        _stale = true;
    }
    // The queue is emptied before it is run, so a use that calls `withLibrary` again cannot alter
    // the vector being walked.
    for (auto& use : std::exchange(_waiting, {})) {
        use(*_library);
    }
    // When another scan is due, the event is left to that scan, so listeners hear once about the
    // final state.
    if (_rescanWanted) {
        startScan();
    } else if (changed && _observing && _changes) {
        _changes->success(vexo::Value());
    }
}

void GalleryPlugin::watchFolders() {
    if (!_watcher) {
        _watcher = new QFileSystemWatcher(_context.get());
        _quiet = new QTimer(_context.get());
        _quiet->setSingleShot(true);
        _quiet->setInterval(_settings.quietPeriod);
        // Each change restarts the single-shot timer: with a period of 300 ms, changes at 0, 200
        // and 400 ms lead to one timeout at 700 ms.
        QObject::connect(_watcher, &QFileSystemWatcher::directoryChanged, _quiet,
                         qOverload<>(&QTimer::start));
        QObject::connect(_quiet, &QTimer::timeout, _context.get(), [this] {
            if (_scanning) {
                _rescanWanted = true;
            } else {
                startScan();
            }
        });
    }
    const QStringList folders = _library->folders();
    const QSet<QString> wanted(folders.begin(), folders.end());
    const QStringList watchedList = _watcher->directories();
    const QSet<QString> watched(watchedList.begin(), watchedList.end());
    // Only the difference is applied: with A and B watched and B and C wanted, A is removed, C is
    // added and the watch on B stays undisturbed.
    if (const QSet<QString> gone = watched - wanted; !gone.isEmpty()) {
        _watcher->removePaths(gone.values());
    }
    if (const QSet<QString> added = wanted - watched; !added.isEmpty()) {
        _watcher->addPaths(added.values());
    }
}

} // namespace orvane

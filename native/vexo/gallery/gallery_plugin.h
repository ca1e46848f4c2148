#pragma once

#include "native/vexo/gallery/gallery_library.h"
#include "native/vexo/gallery/gallery_media.h"
#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace orvane {

// "vexo/gallery" and "vexo/gallery/changes": the photo library, which on this desktop is a
// read-only index of the user's Pictures and Videos folders.
//   "permission", "requestPermission" -> "granted" (nothing asks); "openSettings",
//   "presentLimitedLibraryPicker" -> null, doing nothing
//   "albums" {"filter"?} -> [{"id", "name", "count", "cover_kind"}]: Recents, Videos,
//   Screenshots, then each first-level folder, those without an item of the filter left out
//   "assets" {"albumId"?, "filter"?, "start", "end"} -> the slice [start, end) of the album,
//   newest first: [{"id", "kind", "duration_ms", "width", "height", "created_ms"}]
//   "thumbnail" {"assetId", "sizePx"} -> {"bytes" (JPEG), "width", "height"}
//   "resolveFile" {"assetId"} -> the item's own path, once it is checked to be the indexed file
// Ids are opaque and resolved only through the index, so no argument names a path. The index is
// built on a worker when first needed; calls wait for it. Changes in the folders are coalesced:
// one null event goes out once the folders have been quiet for the quiet period and the index
// has been updated, and only after a permission call (as a real library would first be asked).
// The folders are watched only while someone listens for changes; otherwise the index is read
// again (only the folders that changed) when it is next needed.
class GalleryPlugin final : public NativePlugin,
                            public std::enable_shared_from_this<GalleryPlugin> {
public:
    struct Settings {
        gallery::LibraryRoots roots = gallery::LibraryRoots::standard();
        std::chrono::milliseconds quietPeriod{300};
    };

    GalleryPlugin();
    explicit GalleryPlugin(Settings settings);
    ~GalleryPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    // Folders read from disk and files whose facts were read, over the plug-in's life.
    int foldersRead() const { return _foldersRead; }
    int filesRead() const { return _facts->filesRead(); }

private:
    using LibraryUse = std::function<void(const gallery::Library&)>;
    using ItemList = std::vector<const gallery::LibraryItem*>;

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void answerPermission(vexo::MethodResult result);
    void answerAlbums(const vexo::Value& arguments, vexo::MethodResult result);
    void answerAssets(const vexo::Value& arguments, vexo::MethodResult result);
    void answerThumbnail(const vexo::Value& arguments, vexo::MethodResult result);
    void answerResolveFile(const vexo::Value& arguments, vexo::MethodResult result);

    // Runs `use` with the index, at once or once the first scan has finished. A listing needs
    // the index `upToDate`: one that nothing kept up to date is read again first. Ids come from
    // a listing, so using one needs only the index it came from.
    void withLibrary(LibraryUse use, bool upToDate = false);
    void startScan();
    void scanFinished(std::shared_ptr<const gallery::Library> library);
    void watchFolders();
    void listenerArrived();
    void listenerLeft();
    const ItemList& fetched(const QString& albumId, const QString& filter);

    Settings _settings;
    std::shared_ptr<gallery::MediaFactsCache> _facts = std::make_shared<gallery::MediaFactsCache>();
    std::shared_ptr<const gallery::Library> _library;
    std::vector<LibraryUse> _waiting;
    bool _scanning = false;
    bool _rescanWanted = false;
    // The folders may have changed since the index was built: nothing watched them.
    bool _stale = false;
    int _foldersRead = 0;
    // Album pages of the current index, by "album|filter"; emptied whenever the index changes.
    QHash<QString, ItemList> _fetchCache;
    bool _observing = false;
    std::optional<vexo::EventSink> _changes;
    std::unique_ptr<QObject> _context;
    QFileSystemWatcher* _watcher = nullptr;
    QTimer* _quiet = nullptr;
};

} // namespace orvane

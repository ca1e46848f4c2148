#pragma once
// The application's end of the host's photo library ("vexo/gallery" and
// "vexo/gallery/changes"): permission, albums, pages of photos and videos, thumbnails, the file of
// an item, and a signal when the library changed.

#include "vexo/src/channels/event_channel.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class BinaryMessenger;

enum class XAssetKind { image, video };

enum class XGalleryPermission { notDetermined, restricted, denied, granted, limited };

struct XAlbum {
    QString id;
    QString name;
    std::int64_t count = 0;

    friend bool operator==(const XAlbum&, const XAlbum&) = default;
};

struct XAsset {
    QString id;
    XAssetKind kind = XAssetKind::image;
    std::optional<std::chrono::milliseconds> duration;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const XAsset&, const XAsset&) = default;
};

// A JPEG of an item and its pixel size.
struct XAssetThumbnail {
    QByteArray bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const XAssetThumbnail&, const XAssetThumbnail&) = default;
};

// The photo library as the application sees it. Every failure reaches the caller: native errors
// as PlatformException, answers of the wrong shape as ChannelFormatError.
class XGalleryBackend {
public:
    // The first page of an album: items 0 up to this one, in the library's order.
    static constexpr int kPageEnd = 200;

    virtual ~XGalleryBackend() = default;

    virtual QCoro::Task<XGalleryPermission> permission() = 0;
    virtual QCoro::Task<XGalleryPermission> requestPermission() = 0;
    virtual QCoro::Task<void> openSettings() = 0;
    virtual QCoro::Task<void> presentLimitedLibraryPicker() = 0;
    virtual QCoro::Task<std::vector<XAlbum>> albums(std::optional<XAssetKind> kind) = 0;
    // The first kPageEnd items of `albumId` (the default listing when none).
    virtual QCoro::Task<std::vector<XAsset>> assets(std::optional<QString> albumId,
                                                    std::optional<XAssetKind> kind) = 0;
    virtual QCoro::Task<XAssetThumbnail> thumbnail(QString assetId, int sizePx) = 0;
    // The path of a local file holding the item.
    virtual QCoro::Task<QString> resolveFile(QString assetId) = 0;
    // `changed` runs once per change of the library until the subscription goes.
    [[nodiscard]] virtual EventSubscription libraryChanges(std::function<void()> changed) = 0;

    // The channel backend on the default messenger.
    static XGalleryBackend& instance();
};

// The backend over the host's channels. All listeners of libraryChanges share one native
// subscription, held while any of them listens.
class MethodChannelGalleryBackend final : public XGalleryBackend {
public:
    // Without a messenger: the default one at each call.
    explicit MethodChannelGalleryBackend(BinaryMessenger* messenger = nullptr);
    ~MethodChannelGalleryBackend() override;

    QCoro::Task<XGalleryPermission> permission() override;
    QCoro::Task<XGalleryPermission> requestPermission() override;
    QCoro::Task<void> openSettings() override;
    QCoro::Task<void> presentLimitedLibraryPicker() override;
    QCoro::Task<std::vector<XAlbum>> albums(std::optional<XAssetKind> kind) override;
    QCoro::Task<std::vector<XAsset>> assets(std::optional<QString> albumId,
                                            std::optional<XAssetKind> kind) override;
    QCoro::Task<XAssetThumbnail> thumbnail(QString assetId, int sizePx) override;
    QCoro::Task<QString> resolveFile(QString assetId) override;
    EventSubscription libraryChanges(std::function<void()> changed) override;

    // The decoders of the answers, for their tests.
    static XGalleryPermission decodePermission(const Value& answer);
    static std::vector<XAlbum> decodeAlbums(const Value& answer);
    static std::vector<XAsset> decodeAssets(const Value& answer);
    static XAssetThumbnail decodeThumbnail(const Value& answer);

private:
    struct Changes;

    QCoro::Task<Value> invoke(QString method, Value arguments = {}) const;

    BinaryMessenger* _messenger;
    std::shared_ptr<Changes> _changes;
};

// The library's operations on the process's backend.
class XGallery {
public:
    static QCoro::Task<XGalleryPermission> permission();
    static QCoro::Task<XGalleryPermission> requestPermission();
    static QCoro::Task<void> openSettings();
    static QCoro::Task<void> presentLimitedLibraryPicker();
    static QCoro::Task<std::vector<XAlbum>> albums(std::optional<XAssetKind> kind = std::nullopt);
    static QCoro::Task<std::vector<XAsset>> assets(std::optional<QString> albumId,
                                                   std::optional<XAssetKind> kind = std::nullopt);
    static QCoro::Task<XAssetThumbnail> thumbnail(QString assetId, int sizePx);
    static QCoro::Task<QString> resolveFile(QString assetId);
    [[nodiscard]] static EventSubscription libraryChanges(std::function<void()> changed);
};

} // namespace vexo

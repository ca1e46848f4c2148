/*
 * Carries gallery requests to the host over a method channel and turns the loosely typed answers
 * into checked structs. Each XGallery call goes to the one backend from instance(), which packs
 * any arguments into a ValueMap, awaits invoke() and, where a result is expected, decodes the
 * answer; a missing or mistyped required field throws ChannelFormatError. Library changes take
 * another path: listeners sit in a shared Changes object fed by one event subscription, opened
 * when a listener arrives while none is active and cancelled when the last listener leaves.
 */
#include "vexo/src/gallery/x_gallery.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

namespace vexo {
namespace {

const QString kGalleryMethods = QStringLiteral("vexo/gallery");
const QString kGalleryChanges = QStringLiteral("vexo/gallery/changes");
// The widest range of dates the application represents: ±100,000,000 days around 1970.
constexpr std::int64_t kMaxDateMs = 8'640'000'000'000'000;

// Callers rely on [[noreturn]]: they dereference their pointer or optional right after the check,
// so this must keep throwing on every path.
[[noreturn]] void malformed(const QString& what, const Value& answer) {
    throw ChannelFormatError(what.toStdString() + ": " + describe(answer).toStdString());
}

// The reference comes straight from the pointer toMap() gives, without a copy, so `element` has to
// stay alive while the caller uses it.
const ValueMap& elementMap(const Value& element, const char* what) {
    const ValueMap* map = toMap(element);
    if (!map) {
        malformed(QString::fromLatin1(what) + QStringLiteral(" is not a map"), element);
    }
    return *map;
}

// An absent key and a value that toString() cannot convert give the same "missing" error.
// `element` is passed only so that the message can describe the whole item rather than the one
// field.
QString requiredString(const ValueMap& map, const char* key, const Value& element) {
    const Value* value = map.find(QString::fromLatin1(key));
    const auto text = value ? toString(*value) : std::nullopt;
    if (!text) {
        malformed(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)), element);
    }
    return *text;
}

std::int64_t requiredNumber(const ValueMap& map, const char* key, const Value& element) {
    const Value* value = map.find(QString::fromLatin1(key));
    const auto number = value ? toInt(*value) : std::nullopt;
    if (!number) {
        malformed(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)), element);
    }
    return *number;
}

// A null answer counts as "nothing there" and makes the list decoders return an empty vector; any
// other answer that is not a list throws.
const ValueList* listOrNull(const Value& answer, const char* method) {
    if (answer.isNull()) {
        return nullptr;
    }
    const ValueList* list = toList(answer);
    if (!list) {
        malformed(QString::fromLatin1(method) + QStringLiteral(" answered"), answer);
    }
    return list;
}

QString filterText(std::optional<XAssetKind> kind) {
    if (!kind) {
        return QStringLiteral("any");
    }
    return *kind == XAssetKind::video ? QStringLiteral("video") : QStringLiteral("image");
}

} // namespace

// Listeners of the library's changes and the one native subscription they share.
struct MethodChannelGalleryBackend::Changes {
    // Ordered by id, and ids only grow, so listeners are told in the order they subscribed.
    std::map<std::uint64_t, std::function<void()>> listeners;
    // Ids are not reused after a listener leaves, so a late unsubscribe cannot remove a newer
    // listener.
    std::uint64_t nextId = 0;
    EventSubscription subscription;

    void notifyAll() {
        // A listener may unsubscribe (itself or another) while being told.
        std::vector<std::uint64_t> ids;
        // Only the ids are taken up front, and each is looked up again before its call. With
        // listeners 0, 1 and 2, if 0 removes 1 and adds 3, this round tells 0 and 2; listener 3
        // waits for the next change.
        for (const auto& [id, listener] : listeners) {
            ids.push_back(id);
        }
        for (const auto id : ids) {
            if (const auto found = listeners.find(id); found != listeners.end()) {
                // Called through a copy, because a listener that unsubscribes itself erases its
                // map entry and would otherwise destroy the function while it is running.
                auto listener = found->second;
                listener();
            }
        }
    }
};

XGalleryBackend& XGalleryBackend::instance() {
    // Built on first use and without a messenger, so it looks up the default one at each call and
    // may be created before that messenger exists.
    static MethodChannelGalleryBackend backend;
    return backend;
}

MethodChannelGalleryBackend::MethodChannelGalleryBackend(BinaryMessenger* messenger)
    : _messenger(messenger), _changes(std::make_shared<Changes>()) {}

MethodChannelGalleryBackend::~MethodChannelGalleryBackend() = default;

// This is a coroutine, so the exception for a missing messenger arrives through the returned task,
// like the host's own failures. The parameters are taken by value and `channel` is a local, which
// keeps them in the coroutine frame across the await.
QCoro::Task<Value> MethodChannelGalleryBackend::invoke(QString method, Value arguments) const {
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!messenger) {
        throw MissingPluginException(kGalleryMethods, method);
    }
    const MethodChannel channel(*messenger, kGalleryMethods);
    co_return co_await propagated(channel.invoke(std::move(method), std::move(arguments)));
}

// Unlike the other decoders this one does not throw: an answer that is not text, or a word not
// listed here, becomes `denied`, so a permission state unknown to this code does not count as
// access.
XGalleryPermission MethodChannelGalleryBackend::decodePermission(const Value& answer) {
    const QString text = toString(answer).value_or(QString());
    if (text == QLatin1String("notDetermined")) {
        return XGalleryPermission::notDetermined;
    }
    if (text == QLatin1String("restricted")) {
        return XGalleryPermission::restricted;
    }
    if (text == QLatin1String("granted")) {
        return XGalleryPermission::granted;
    }
    if (text == QLatin1String("limited")) {
        return XGalleryPermission::limited;
    }
    return XGalleryPermission::denied;
}

std::vector<XAlbum> MethodChannelGalleryBackend::decodeAlbums(const Value& answer) {
    std::vector<XAlbum> albums;
    if (const ValueList* list = listOrNull(answer, "albums")) {
        // One malformed album fails the whole answer; no partial list is returned.
        for (const Value& element : *list) {
            const ValueMap& map = elementMap(element, "an album");
            albums.push_back({requiredString(map, "id", element),
                              requiredString(map, "name", element),
                              requiredNumber(map, "count", element)});
        }
    }
    return albums;
}

std::vector<XAsset> MethodChannelGalleryBackend::decodeAssets(const Value& answer) {
    std::vector<XAsset> assets;
    if (const ValueList* list = listOrNull(answer, "assets")) {
        for (const Value& element : *list) {
            const ValueMap& map = elementMap(element, "an asset");
            XAsset asset;
            asset.id = requiredString(map, "id", element);
            asset.width = requiredNumber(map, "width", element);
            asset.height = requiredNumber(map, "height", element);
            const std::int64_t createdMs = requiredNumber(map, "created_ms", element);
            // Both ends of the range are accepted: 8'640'000'000'000'000 ms divided by 86'400'000
            // ms a day is exactly 100'000'000 days, and one millisecond more throws.
            if (createdMs > kMaxDateMs || createdMs < -kMaxDateMs) {
                malformed(QStringLiteral("\"created_ms\" out of range"), element);
            }
            // The kind is read leniently: a missing, non-text or unknown value makes the asset an
            // image instead of failing the list.
            const Value* kind = map.find(QStringLiteral("kind"));
            asset.kind = kind && toString(*kind) == QStringLiteral("video") ? XAssetKind::video
                                                                            : XAssetKind::image;
            // Optional as well: without a usable number `duration` stays empty, which callers can
            // tell apart from a duration of zero.
            if (const Value* duration = map.find(QStringLiteral("duration_ms"))) {
                if (const auto ms = toInt(*duration)) {
                    asset.duration = std::chrono::milliseconds(*ms);
                }
            }
            assets.push_back(std::move(asset));
        }
    }
    return assets;
}

// There is no shortcut for null here as in listOrNull(): the answer has to be a map with bytes,
// width and height, or the call fails.
XAssetThumbnail MethodChannelGalleryBackend::decodeThumbnail(const Value& answer) {
    const ValueMap* map = toMap(answer);
    if (!map) {
        malformed(QStringLiteral("thumbnail answered"), answer);
    }
    const Value* bytes = map->find(QStringLiteral("bytes"));
    const auto data = bytes ? toBytes(*bytes) : std::nullopt;
    if (!data) {
        malformed(QStringLiteral("missing \"bytes\""), answer);
    }
    return {*data, requiredNumber(*map, "width", answer), requiredNumber(*map, "height", answer)};
}

QCoro::Task<XGalleryPermission> MethodChannelGalleryBackend::permission() {
    co_return decodePermission(co_await invoke(QStringLiteral("permission")));
}

QCoro::Task<XGalleryPermission> MethodChannelGalleryBackend::requestPermission() {
    co_return decodePermission(co_await invoke(QStringLiteral("requestPermission")));
}

QCoro::Task<void> MethodChannelGalleryBackend::openSettings() {
    // The answer is dropped, but the await is still needed to bring the host's errors to the
    // caller.
    co_await invoke(QStringLiteral("openSettings"));
}

QCoro::Task<void> MethodChannelGalleryBackend::presentLimitedLibraryPicker() {
    co_await invoke(QStringLiteral("presentLimitedLibraryPicker"));
}

QCoro::Task<std::vector<XAlbum>>
MethodChannelGalleryBackend::albums(std::optional<XAssetKind> kind) {
    ValueMap arguments;
    arguments.insert(QStringLiteral("filter"), filterText(kind));
    co_return decodeAlbums(co_await invoke(QStringLiteral("albums"), std::move(arguments)));
}

QCoro::Task<std::vector<XAsset>>
MethodChannelGalleryBackend::assets(std::optional<QString> albumId,
                                    std::optional<XAssetKind> kind) {
    ValueMap arguments;
    arguments.insertIfPresent(QStringLiteral("albumId"), albumId);
    arguments.insert(QStringLiteral("filter"), filterText(kind));
    // The range is fixed, so every call asks for 0 to 200 and a later page cannot be requested
    // through this method.
    arguments.insert(QStringLiteral("start"), 0);
    arguments.insert(QStringLiteral("end"), kPageEnd);
    co_return decodeAssets(co_await invoke(QStringLiteral("assets"), std::move(arguments)));
}

QCoro::Task<XAssetThumbnail> MethodChannelGalleryBackend::thumbnail(QString assetId, int sizePx) {
    ValueMap arguments;
    arguments.insert(QStringLiteral("assetId"), assetId);
    arguments.insert(QStringLiteral("sizePx"), sizePx);
    co_return decodeThumbnail(co_await invoke(QStringLiteral("thumbnail"), std::move(arguments)));
}

QCoro::Task<QString> MethodChannelGalleryBackend::resolveFile(QString assetId) {
    ValueMap arguments;
    arguments.insert(QStringLiteral("assetId"), assetId);
    const Value answer = co_await invoke(QStringLiteral("resolveFile"), std::move(arguments));
    const auto path = toString(answer);
    if (!path) {
        malformed(QStringLiteral("resolveFile answered"), answer);
    }
    co_return *path;
}

EventSubscription MethodChannelGalleryBackend::libraryChanges(std::function<void()> changed) {
    const std::uint64_t id = _changes->nextId++;
    // Stored before the subscription is opened, so that an event arriving straight away already
    // finds this listener. Without a messenger the listener is kept all the same, and a later call
    // that has one opens the subscription for all of them.
    _changes->listeners.emplace(id, std::move(changed));
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!_changes->subscription.isActive() && messenger) {
        // The callback holds Changes weakly because Changes owns this subscription; a strong
        // pointer would form a cycle that keeps both alive. Locking it also keeps Changes in
        // existence until notifyAll() returns.
        _changes->subscription =
            EventChannel(*messenger, kGalleryChanges)
                .listen({}, EventListener{[weak = std::weak_ptr(_changes)](const Value&) {
                                              if (auto changes = weak.lock()) {
                                                  changes->notifyAll();
                                              }
                                          },
                                          {},
                                          {}});
    }
    // The returned subscription may outlive the backend, in which case the weak pointer is empty
    // and ending it does nothing.
    return EventSubscription([weak = std::weak_ptr(_changes), id] {
        if (auto changes = weak.lock()) {
            changes->listeners.erase(id);
            // With two listeners, dropping the first leaves the native subscription running and
            // dropping the second cancels it; the next libraryChanges() can then open a new one.
            if (changes->listeners.empty()) {
                changes->subscription.cancel();
            }
        }
    });
}

// The functions of XGallery are plain forwards, not coroutines: they hand back the backend's own
// task without adding a frame or another place for errors.
QCoro::Task<XGalleryPermission> XGallery::permission() {
    return XGalleryBackend::instance().permission();
}
QCoro::Task<XGalleryPermission> XGallery::requestPermission() {
    return XGalleryBackend::instance().requestPermission();
}
QCoro::Task<void> XGallery::openSettings() {
    return XGalleryBackend::instance().openSettings();
}
QCoro::Task<void> XGallery::presentLimitedLibraryPicker() {
    return XGalleryBackend::instance().presentLimitedLibraryPicker();
}
QCoro::Task<std::vector<XAlbum>> XGallery::albums(std::optional<XAssetKind> kind) {
    return XGalleryBackend::instance().albums(kind);
}
QCoro::Task<std::vector<XAsset>> XGallery::assets(std::optional<QString> albumId,
                                                  std::optional<XAssetKind> kind) {
    return XGalleryBackend::instance().assets(std::move(albumId), kind);
}
QCoro::Task<XAssetThumbnail> XGallery::thumbnail(QString assetId, int sizePx) {
    return XGalleryBackend::instance().thumbnail(std::move(assetId), sizePx);
}
QCoro::Task<QString> XGallery::resolveFile(QString assetId) {
    return XGalleryBackend::instance().resolveFile(std::move(assetId));
}
EventSubscription XGallery::libraryChanges(std::function<void()> changed) {
    return XGalleryBackend::instance().libraryChanges(std::move(changed));
}

} // namespace vexo

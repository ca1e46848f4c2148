/*
 * Checks how gallery answers become typed values and how requests and change events cross the
 * channel. The decoding tests hand values straight to the backend's static decoders. The channel
 * tests connect a backend to a scripted host through a messenger pair: a call goes from the
 * backend to the host's handler, which records it and answers by method name, and the backend
 * decodes that answer. Change events run the other way, from the host's stored sink to the
 * listeners, and need the event loop to turn before they can be checked.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/gallery/x_gallery.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::runTask;
using Backend = MethodChannelGalleryBackend;

// A complete image asset that decodes without error. The cases change or drop one entry of it at a
// time, so a failure points at that entry.
ValueMap assetMap() {
    return ValueMap{{"id", "a1"},
                    {"kind", "image"},
                    {"width", 400},
                    {"height", 300},
                    {"created_ms", 1'700'000'000'000LL}};
}

// The map is taken by value, so the caller's copy stays as it was. The cases that turn "image"
// into "video" depend on insert replacing an entry that already exists.
ValueMap withEntry(ValueMap map, const QString& key, Value value) {
    map.insert(key, std::move(value));
    return map;
}

// Builds a new map and leaves out the named entry. Keys are themselves Values, so each is read as
// text before it is compared.
ValueMap without(const ValueMap& map, const QString& key) {
    ValueMap kept;
    for (const auto& [entryKey, value] : map) {
        if (toString(entryKey) != key) {
            kept.append(entryKey, value);
        }
    }
    return kept;
}

// Five words have a meaning. Everything else tried here, an unknown word such as "authorized",
// null and a number, reads as denied, so an answer that isn't understood does not open the
// gallery.
TEST(XGalleryDecoding, PermissionWordsMapOneToOneAndAnythingElseIsDenied) {
    const std::pair<Value, XGalleryPermission> cases[] = {
        {"notDetermined", XGalleryPermission::notDetermined},
        {"restricted", XGalleryPermission::restricted},
        {"denied", XGalleryPermission::denied},
        {"granted", XGalleryPermission::granted},
        {"limited", XGalleryPermission::limited},
        {"authorized", XGalleryPermission::denied},
        {Value(), XGalleryPermission::denied},
        {Value(1), XGalleryPermission::denied},
    };
    for (const auto& [answer, expected] : cases) {
        // The cases have no names, so the answer itself is printed to tell which one failed.
        SCOPED_TRACE(describe(answer).toStdString());
        EXPECT_EQ(Backend::decodePermission(answer), expected);
    }
}

// "video" is the one kind here that changes the result: "audio" and a missing kind both read as an
// image. The duration is optional, and 1500 in duration_ms becomes 1500ms.
TEST(XGalleryDecoding, AssetsReadTheirKindAndDuration) {
    struct Case {
        const char* name;
        ValueMap map;
        XAsset expected;
    };
    const Case cases[] = {
        {"a photo", assetMap(), {"a1", XAssetKind::image, std::nullopt, 400, 300}},
        {"an audio kind reads as a photo",
         withEntry(assetMap(), "kind", "audio"),
         {"a1", XAssetKind::image, std::nullopt, 400, 300}},
        {"a video of 1.5 s",
         withEntry(withEntry(assetMap(), "kind", "video"), "duration_ms", 1500),
         {"a1", XAssetKind::video, 1500ms, 400, 300}},
        {"a null duration is none",
         withEntry(assetMap(), "duration_ms", Value()),
         {"a1", XAssetKind::image, std::nullopt, 400, 300}},
        {"no kind reads as a photo",
         without(assetMap(), "kind"),
         {"a1", XAssetKind::image, std::nullopt, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Backend::decodeAssets(ValueList{c.map}), std::vector<XAsset>{c.expected});
    }
    // Null in place of a list means that there is nothing to show. A map in that place is an
    // error, as the malformed answers show.
    EXPECT_EQ(Backend::decodeAssets(Value()), std::vector<XAsset>{});
    EXPECT_EQ(Backend::decodeAlbums(Value()), std::vector<XAlbum>{});
    // The extra cover_kind entry must not disturb the decoding; the expected album is made of id,
    // name and count.
    EXPECT_EQ(Backend::decodeAlbums(ValueList{ValueMap{
                  {"id", "recents"}, {"name", "Recents"}, {"count", 3}, {"cover_kind", "video"}}}),
              (std::vector<XAlbum>{{"recents", "Recents", 3}}));
}

// Required entries have no fallback: if one is missing or has the wrong type, the decoder throws.
// Each case is wrapped in a function so that the decoding happens inside EXPECT_THROW and not
// while the table is built.
TEST(XGalleryDecoding, MalformedAnswersFail) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"an item without created_ms",
         [] { Backend::decodeAssets(ValueList{without(assetMap(), "created_ms")}); }},
        {"created_ms beyond the dates",
         [] {
             // This many milliseconds lie about 285,000 years after 1970. The number fits into 64
             // bits, so it has to be refused as a date.
             Backend::decodeAssets(
                 ValueList{withEntry(assetMap(), "created_ms", 9'000'000'000'000'000LL)});
         }},
        {"an item without width",
         [] { Backend::decodeAssets(ValueList{without(assetMap(), "width")}); }},
        {"an item whose id is a number",
         [] { Backend::decodeAssets(ValueList{withEntry(assetMap(), "id", 7)}); }},
        {"a null item", [] { Backend::decodeAssets(ValueList{Value()}); }},
        {"an album without a count",
         [] {
             Backend::decodeAlbums(ValueList{ValueMap{{"id", "x"}, {"name", "X"}}});
         }},
        {"a list that is a map", [] { Backend::decodeAlbums(ValueMap{}); }},
        {"a null thumbnail", [] { Backend::decodeThumbnail(Value()); }},
        {"a thumbnail without height",
         [] {
             Backend::decodeThumbnail(ValueMap{{"bytes", QByteArray("j")}, {"width", 2}});
         }},
    };
    for (const auto& [name, decode] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decode(), ChannelFormatError);
    }
}

// The host's library as a script: it records every call and answers as told.
class FakeGalleryPlugin {
public:
    // Both handlers capture this, so the plugin must stay in place and outlive the calls. The
    // tests create it before the backend, which makes it the last of the two to be destroyed.
    FakeGalleryPlugin() {
        MethodChannel(messengers.host(), QStringLiteral("vexo/gallery"))
            .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
                calls.emplace_back(call.method, call.arguments);
                if (call.method == QLatin1String("thumbnail") && !thumbnailFound) {
                    result.error(QStringLiteral("not_found"), QStringLiteral("no asset for id"));
                    // The return keeps the call from being answered a second time below.
                    return;
                }
                // A method without a scripted answer gets null, because operator[] adds a default
                // Value for an unknown name.
                result.success(answers[call.method]);
            });
        EventChannel(messengers.host(), QStringLiteral("vexo/gallery/changes"))
            .setStreamHandler(
                {[this](const Value&, EventSink given) -> std::optional<PlatformError> {
                     ++listens;
                     // The sink is kept so that a test can send events whenever it wants. It
                     // exists between listen and cancel, so tests assert that it is there before
                     // using it.
                     sink = given;
                     return std::nullopt;
                 },
                 [this](const Value&) -> std::optional<PlatformError> {
                     ++cancels;
                     sink.reset();
                     return std::nullopt;
                 }});
    }

    // Needs at least one recorded call, since back() on an empty vector is undefined.
    Value lastArguments() const { return calls.back().second; }

    MessengerPair messengers;
    std::map<QString, Value> answers;
    std::vector<std::pair<QString, Value>> calls;
    bool thumbnailFound = true;
    std::optional<EventSink> sink;
    int listens = 0;
    int cancels = 0;
};

// Handling one event may queue another, so the loop is turned several times. Ten rounds keep it
// bounded, and it does not wait for real time to pass.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// No kind is sent as the filter "any". Without an album the albumId key is left out, not sent as
// null, and the range of the first page is 0 to 200.
TEST(XGalleryChannel, SendsTheFilterAndTheFirstPage) {
    FakeGalleryPlugin plugin;
    Backend backend(&plugin.messengers.app());
    plugin.answers[QStringLiteral("albums")] = Value();
    EXPECT_TRUE(runTask(backend.albums(std::nullopt)).empty());
    EXPECT_EQ(plugin.lastArguments(), Value(ValueMap{{"filter", "any"}}));
    runTask(backend.albums(XAssetKind::image));
    EXPECT_EQ(plugin.lastArguments(), Value(ValueMap{{"filter", "image"}}));

    plugin.answers[QStringLiteral("assets")] = ValueList{assetMap()};
    EXPECT_EQ(runTask(backend.assets(std::nullopt, XAssetKind::video)).size(), 1U);
    EXPECT_EQ(plugin.lastArguments(),
              Value(ValueMap{{"filter", "video"}, {"start", 0}, {"end", 200}}));
    runTask(backend.assets(QStringLiteral("trip"), std::nullopt));
    EXPECT_EQ(plugin.lastArguments(),
              Value(ValueMap{{"albumId", "trip"}, {"filter", "any"}, {"start", 0}, {"end", 200}}));
}

// A refusal by the host arrives as PlatformException, while an answer that can't be decoded is a
// ChannelFormatError. The null path at the end of resolveFile is of the second sort.
TEST(XGalleryChannel, ThumbnailsAndFilesFailAsTheHostSays) {
    FakeGalleryPlugin plugin;
    Backend backend(&plugin.messengers.app());
    plugin.answers[QStringLiteral("thumbnail")] =
        ValueMap{{"bytes", QByteArray("jpeg")}, {"width", 240}, {"height", 180}};
    EXPECT_EQ(runTask(backend.thumbnail(QStringLiteral("a1"), 240)),
              (XAssetThumbnail{"jpeg", 240, 180}));
    EXPECT_EQ(plugin.lastArguments(), Value(ValueMap{{"assetId", "a1"}, {"sizePx", 240}}));
    plugin.thumbnailFound = false;
    EXPECT_THROW(runTask(backend.thumbnail(QStringLiteral("gone"), 240)), PlatformException);

    plugin.answers[QStringLiteral("resolveFile")] = "/pictures/a.jpg";
    EXPECT_EQ(runTask(backend.resolveFile(QStringLiteral("a1"))),
              QStringLiteral("/pictures/a.jpg"));
    plugin.answers[QStringLiteral("resolveFile")] = Value();
    EXPECT_THROW(runTask(backend.resolveFile(QStringLiteral("a1"))), ChannelFormatError);

    // The same word as in the decoding test, now through the channel, shows that permission() uses
    // the same cautious mapping.
    plugin.answers[QStringLiteral("permission")] = "authorized";
    EXPECT_EQ(runTask(backend.permission()), XGalleryPermission::denied);
}

TEST(XGalleryChannel, ChangeListenersShareOneNativeSubscription) {
    FakeGalleryPlugin plugin;
    Backend backend(&plugin.messengers.app());
    int first = 0;
    int second = 0;
    auto a = backend.libraryChanges([&] { ++first; });
    auto b = backend.libraryChanges([&] { ++second; });
    // The sink is set by the host's listen handler, so the event loop must turn before it can be
    // used.
    settle();
    ASSERT_TRUE(plugin.sink);
    EXPECT_EQ(plugin.listens, 1);

    plugin.sink->success(Value());
    // The payload has no effect: null and a map each count as one change for both listeners.
    plugin.sink->success(ValueMap{{"any", "payload"}});
    settle();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);

    // With one listener left the host subscription must stay open, so the next event reaches the
    // second listener alone and the counts become 2 and 3.
    a.cancel();
    plugin.sink->success(Value());
    settle();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    // Cancelling the last listener closes the host subscription, and does so once.
    b.cancel();
    settle();
    EXPECT_EQ(plugin.cancels, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo

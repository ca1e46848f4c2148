/*
 * Follows a request for screen sources through its layers: decoding the arguments, fitting and
 * rendering thumbnails, loading a snapshot with a limited number of renders, the service's checks,
 * and the plug-in on its method channel. The layers run against one fake capture backend, which
 * records listings and renders and can fail or hold them. Simple tasks are run to their end with
 * `runTask`; tests that hold renders start a snapshot, turn the event loop with `spinUntil` and
 * release the renders in an order of their own.
 */
#include "native/vexo/screen_sources_plugin.h"
#include "native/vexo_core/screen_sources/screen_source_loader.h"
#include "native/vexo_core/screen_sources/screen_sources_service.h"
#include "native/vexo_core/screen_sources/screen_thumbnail_renderer.h"
#include "tests/native/vexo_core/screen_sources/fake_screen_capture.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <gtest/gtest.h>

namespace orvane::screens {
namespace {
namespace TOVIK_UNITY_ID {

using test::display;
using test::FakeScreenCapture;
using test::spinUntil;
using test::window;

// The parameters are untyped values, so a case can put a wrong type, such as 320.5 or "240", into
// one field and keep the others valid.
vexo::Value listArguments(vexo::Value displays, vexo::Value windows, vexo::Value width = 320,
                          vexo::Value height = 240) {
    return vexo::ValueMap{{"allowedDisplayIds", std::move(displays)},
                          {"allowedWindowIds", std::move(windows)},
                          {"thumbnailWidth", std::move(width)},
                          {"thumbnailHeight", std::move(height)}};
}

// The arguments pass through `toMap` first, which is why a list in place of the map is refused
// with the same message as no arguments at all.
ScreenSourcesDecoding decode(const QString& method, const vexo::Value& arguments) {
    return ScreenSourcesWire::decode(method, vexo::toMap(arguments));
}

// Refused arguments share this one code, and the message names the field at fault.
ScreenSourcesFailure invalid(const char* message) {
    return {QStringLiteral("invalid_response"), QString::fromUtf8(message)};
}

TEST(ScreenSourcesWire, DecodesCallsAndRefusesArgumentsInOrder) {
    const vexo::ValueList ids{"1", "2"};
    // The expected value is a request, a failure or UnknownMethod. Numbers are not converted:
    // 320.0 is refused although it is whole. Repeated ids collapse, so "1", "1", "2" becomes {"1",
    // "2"}. Zero and negative sizes pass here, because the renderer's fitting deals with them
    // later.
    const struct {
        const char* name;
        QString method;
        vexo::Value arguments;
        ScreenSourcesDecoding expected;
    } cases[] = {
        {"available ignores arguments", "available", vexo::Value(7),
         ScreenSourcesRequest{AvailableRequest{}}},
        {"hasPermission", "hasPermission", {}, ScreenSourcesRequest{HasPermissionRequest{}}},
        {"requestPermission",
         "requestPermission",
         {},
         ScreenSourcesRequest{RequestPermissionRequest{}}},
        {"names match exactly", "List", listArguments(ids, ids), UnknownMethod{}},
        {"names match case", "LIST", listArguments(ids, ids), UnknownMethod{}},
        {"no arguments", "list", {}, invalid("arguments: missing")},
        {"arguments not a map", "list", vexo::ValueList{}, invalid("arguments: missing")},
        {"windows missing even for displays only", "list",
         vexo::ValueMap{{"allowedDisplayIds", ids}, {"thumbnailWidth", 1}, {"thumbnailHeight", 1}},
         invalid("allowedWindowIds: expected a list of String")},
        {"a number among the display ids", "list", listArguments(vexo::ValueList{"1", 2}, ids),
         invalid("allowedDisplayIds: expected a list of String")},
        {"displays checked before windows", "list", listArguments(vexo::Value("1"), 5),
         invalid("allowedDisplayIds: expected a list of String")},
        {"a fractional width", "list", listArguments(ids, ids, 320.5),
         invalid("thumbnailWidth: expected Int")},
        {"a width sent as a double", "list", listArguments(ids, ids, 320.0),
         invalid("thumbnailWidth: expected Int")},
        {"a height as text", "list", listArguments(ids, ids, 320, "240"),
         invalid("thumbnailHeight: expected Int")},
        {"sizes of zero and below are accepted", "list",
         listArguments(vexo::ValueList{"1", "1", "2"}, vexo::ValueList{}, 0, -5),
         ScreenSourcesRequest{ListRequest{{"1", "2"}, {}, 0, -5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.method, c.arguments), c.expected);
    }
}

TEST(ScreenSourcesWire, EncodesItemsWithNullsForWhatIsMissing) {
    const ScreenSourceSnapshotItem displayItem{display("69"), QByteArray("png")};
    // The empty braces stand for a missing thumbnail, as left by a failed render.
    const ScreenSourceSnapshotItem windowItem{window("4194305", "Café", std::nullopt), {}};
    const vexo::ValueList encoded = ScreenSourcesWire::encode({displayItem, windowItem});
    ASSERT_EQ(encoded.size(), 2U);
    // Whole maps are compared, so the test also pins the set of keys: a missing application name
    // or thumbnail is sent as an explicit null, not left out.
    EXPECT_EQ(encoded[0], vexo::Value(vexo::ValueMap{{"id", "69"},
                                                     {"kind", "display"},
                                                     {"title", "Display 69"},
                                                     {"applicationName", nullptr},
                                                     {"sourceWidth", 1920},
                                                     {"sourceHeight", 1080},
                                                     {"thumbnailPng", QByteArray("png")}}));
    EXPECT_EQ(encoded[1], vexo::Value(vexo::ValueMap{{"id", "4194305"},
                                                     {"kind", "window"},
                                                     {"title", "Café"},
                                                     {"applicationName", nullptr},
                                                     {"sourceWidth", 800},
                                                     {"sourceHeight", 600},
                                                     {"thumbnailPng", nullptr}}));
}

TEST(ScreenThumbnailRenderer, FitsTheSourceIntoTheBox) {
    // The scale is the smaller of the two ratios of box to source. For 1920x1080 in 320x240 these
    // are 0.167 and 0.222, so the width decides and the height becomes 1080 * 320 / 1920 = 180. A
    // source side of zero or less gives no ratio, and the box itself is used. Box sides are first
    // limited to 1 through 4096, so a box of -10x240 counts as 1x240.
    const struct {
        std::int64_t sourceWidth, sourceHeight, boxWidth, boxHeight;
        QSize expected;
    } cases[] = {
        {1920, 1080, 320, 240, {320, 180}},
        {1000, 500, 300, 300, {300, 150}},
        {100, 50, 300, 300, {300, 150}}, // enlarged to fill the limiting side
        {0, 500, 300, 200, {300, 200}},  // no width: the box
        {800, -1, 300, 200, {300, 200}},
        {1920, 1080, 0, 0, {1, 1}}, // sides below 1 count as 1
        {1920, 1080, -10, 240, {1, 1}},
        {3, 1000, 300, 300, {1, 300}},              // a side never rounds to 0
        {5, 2, 3, 300, {3, 1}},                     // 1.2 rounds to 1
        {4, 2, 3, 300, {3, 2}},                     // 1.5 rounds away from zero
        {1920, 1080, 100000, 100000, {4096, 2304}}, // the box is capped
        {100, 100, 100000, 50, {50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " in "
                                        << c.boxWidth << "x" << c.boxHeight);
        EXPECT_EQ(ScreenThumbnailRenderer::fittedSize(c.sourceWidth, c.sourceHeight, c.boxWidth,
                                                      c.boxHeight),
                  c.expected);
    }
}

TEST(ScreenThumbnailRenderer, ScalesTheCaptureToTheFittedSizeAsPng) {
    auto capture = std::make_shared<FakeScreenCapture>();
    capture->colour = QColor(0, 0, 255);
    const ScreenThumbnailRenderer renderer(capture);
    // The fake ignores the requested size and returns 1920x1080, so a 320x180 PNG proves that the
    // renderer scales the image itself.
    const auto png =
        tovik::test::runTask(renderer.render(display("1"), ScreenThumbnailSize{320, 240}));
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    EXPECT_EQ(image.size(), QSize(320, 180));
    EXPECT_EQ(image.pixelColor(160, 90), QColor(0, 0, 255));
    // The backend is still asked for the fitted size, not for the full box of 320x240.
    EXPECT_EQ(capture->requestedSizes, std::vector<QSize>{QSize(320, 180)});

    // The renderer shares the fake, so this takes effect at its next call. The backend's exception
    // ends in an empty result and does not reach the caller.
    capture->failing.insert("1");
    EXPECT_EQ(tovik::test::runTask(renderer.render(display("1"), ScreenThumbnailSize{320, 240})),
              std::nullopt);
}

// Starts the snapshot and keeps it running while the test turns the loop.
struct RunningSnapshot {
    // Once `done` is true, either `items` or `error` is set. The struct is shared with the
    // coroutine, so it outlives a test that returns early on a failed assertion.
    std::optional<std::vector<ScreenSourceSnapshotItem>> items;
    std::exception_ptr error;
    bool done = false;
};

// The parameters are taken by value because the callers pass temporaries and drop the returned
// task; references would dangle after the first suspension.
QCoro::Task<void> snapshotInto(ScreenSourceLoader loader, QSet<QString> displays,
                               QSet<QString> windows, std::shared_ptr<RunningSnapshot> out) {
    // Nobody awaits the task, so an exception is kept here for the test to notice.
    try {
        out->items = co_await loader.snapshot(std::move(displays), std::move(windows), 320, 240);
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set after success and failure alike, so a failed snapshot ends the wait at once instead of
    // running into the ten second limit.
    out->done = true;
}

std::vector<QString> ids(const std::vector<ScreenSourceSnapshotItem>& items) {
    std::vector<QString> out;
    for (const auto& item : items) {
        out.push_back(item.source.id);
    }
    return out;
}

TEST(ScreenSourceLoader, NothingAllowedAsksNothing) {
    auto capture = std::make_shared<FakeScreenCapture>();
    capture->listing = {display("1"), window("10")};
    const ScreenSourceLoader loader(capture, 3);
    EXPECT_TRUE(tovik::test::runTask(loader.snapshot({}, {}, 320, 240)).empty());
    // With both sets empty the result is known in advance, so the backend is not even asked for
    // its listing.
    EXPECT_EQ(capture->listCalls, 0);

    // Unmatched ids, and ids given in the other kind's list, select nothing and start no render.
    EXPECT_TRUE(tovik::test::runTask(loader.snapshot({"10", "99"}, {"1", "98"}, 320, 240)).empty());
    EXPECT_EQ(capture->listCalls, 1);
    EXPECT_TRUE(capture->started.empty());
}

TEST(ScreenSourceLoader, KeepsListingOrderWhateverOrderRendersFinish) {
    auto capture = std::make_shared<FakeScreenCapture>();
    // Windows and displays are mixed and not sorted by id, so neither listing order alone nor id
    // order gives the expected result.
    capture->listing = {window("10"), display("2"), window("11"), display("1")};
    capture->holdRenders = true;
    auto run = std::make_shared<RunningSnapshot>();
    snapshotInto(ScreenSourceLoader(capture, 3), {"1", "2"}, {"11", "10"}, run);

    // The limit is three, so three of the four renders start and "11" has to wait for a free slot.
    ASSERT_TRUE(spinUntil([&] { return capture->held.size() == 3; }));
    // Displays first, each kind in listing order.
    EXPECT_EQ(capture->started, (std::vector<QString>{"2", "1", "10"}));
    for (const char* id : {"10", "1"}) {
        capture->finish(id);
    }
    // `held` keeps finished entries too, so its size counts the renders started so far: the fourth
    // entry means that "11" got a slot.
    ASSERT_TRUE(spinUntil([&] { return capture->held.size() == 4; }));
    capture->finish("11");
    capture->finish("2");
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    ASSERT_TRUE(run->items) << "the snapshot failed";
    // The renders ended in the order 10, 1, 11, 2, yet the items come back in the order in which
    // they were started.
    EXPECT_EQ(ids(*run->items), (std::vector<QString>{"2", "1", "10", "11"}));
    for (const auto& item : *run->items) {
        EXPECT_TRUE(item.thumbnailPng.has_value());
    }
}

TEST(ScreenSourceLoader, KeepsAtMostThreeRendersInFlight) {
    auto capture = std::make_shared<FakeScreenCapture>();
    QSet<QString> allowed;
    for (int i = 1; i <= 7; ++i) {
        // The text from `qPrintable` lives until the end of the statement, which is long enough
        // for `window` to copy it into the source's id.
        capture->listing.push_back(window(qPrintable(QString::number(i))));
        allowed.insert(QString::number(i));
    }
    capture->holdRenders = true;
    auto run = std::make_shared<RunningSnapshot>();
    snapshotInto(ScreenSourceLoader(capture, 3), {}, allowed, run);

    ASSERT_TRUE(spinUntil([&] { return capture->started.size() == 3; }));
    // One more turn of the loop gives a surplus fourth render the chance to show itself before the
    // count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(capture->started.size(), 3U);
    // Each finish starts the lowest index not yet started, one at a time.
    for (std::size_t finished = 1; finished <= 4; ++finished) {
        // Finishing 1 starts 4, finishing 2 starts 5, and so on until finishing 4 starts 7.
        // Waiting after each finish makes it certain which render filled which slot.
        capture->finish(QString::number(finished));
        ASSERT_TRUE(spinUntil([&] { return capture->started.size() == 3 + finished; }));
        EXPECT_EQ(capture->started.back(), QString::number(3 + finished));
    }
    // These three are still running after the loop and nothing is left to start, so they may end
    // in any order.
    for (const char* id : {"7", "5", "6"}) {
        capture->finish(id);
    }
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    // An exact 3 shows both that the limit was kept and that it was used in full.
    EXPECT_EQ(capture->maxInFlight, 3);
    ASSERT_TRUE(run->items);
    EXPECT_EQ(run->items->size(), 7U);

    // Below one counts as one.
    EXPECT_EQ(ScreenSourceLoader(capture, 0).maxConcurrentRenders(), 1);
}

TEST(ScreenSourceLoader, NormalisesTitlesAndApplicationNames) {
    auto capture = std::make_shared<FakeScreenCapture>();
    // Blanks and line breaks are trimmed at both ends. A title that is blank throughout stays as
    // an empty text and its window is kept, while a blank application name turns into no name.
    capture->listing = {window("10", " \n Notes\t\r\n", QStringLiteral("  ")),
                        window("11", "  \n\n ", QStringLiteral(" term ")),
                        window("12", "", std::nullopt)};
    const auto items =
        tovik::test::runTask(ScreenSourceLoader(capture, 3).snapshot({}, {"10", "11", "12"}, 8, 8));
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].source.title, "Notes");
    EXPECT_EQ(items[0].source.applicationName, std::nullopt);
    EXPECT_EQ(items[1].source.title, "");
    EXPECT_EQ(items[1].source.applicationName, "term");
    EXPECT_EQ(items[2].source.title, "");
}

// The service as the plug-in builds it, on a fake backend and permissions the test sets.
class SetPermissions final : public ScreenPermissions {
public:
    explicit SetPermissions(bool granted) : granted(granted) {}
    bool isGranted() const override { return granted; }
    // Asking does not change the answer here, so a refusal stays a refusal.
    bool request() override {
        ++requests;
        return granted;
    }
    bool granted;
    int requests = 0;
};

// A new service is built for each request, so nothing but the capture object carries over from one
// call to the next. A null capture stands for a session without a usable backend.
ScreenSourcesReply reply(std::shared_ptr<ScreenCapturing> capture, bool granted,
                         ScreenSourcesRequest request) {
    const ScreenSourcesService service(std::move(capture),
                                       std::make_shared<SetPermissions>(granted));
    return tovik::test::runTask(service.reply(std::move(request)));
}

TEST(ScreenSourcesService, AnswersEachRequest) {
    auto capture = std::make_shared<FakeScreenCapture>();
    capture->listing = {display("1"), window("10"), window("11"), window("12")};
    const ListRequest all{{"1"}, {"10", "11", "12"}, 320, 240};
    const ListRequest none{{}, {}, 320, 240};

    // Availability depends on the backend alone, and the two permission requests depend on the
    // permissions alone, so they are answered even with a null backend.
    EXPECT_EQ(reply(capture, true, AvailableRequest{}), ScreenSourcesReply(true));
    EXPECT_EQ(reply(nullptr, true, AvailableRequest{}), ScreenSourcesReply(false));
    EXPECT_EQ(reply(nullptr, false, HasPermissionRequest{}), ScreenSourcesReply(false));
    EXPECT_EQ(reply(nullptr, true, RequestPermissionRequest{}), ScreenSourcesReply(true));

    EXPECT_EQ(reply(nullptr, true, all), ScreenSourcesReply(ScreenSourcesFailure{
                                             "unsupported", "an X11 session is required"}));
    // Refused before anything is listed, also when nothing is asked for.
    for (const auto& request : {all, none}) {
        EXPECT_EQ(reply(capture, false, request),
                  ScreenSourcesReply(ScreenSourcesFailure{"permission_denied",
                                                          "screen recording is not granted"}));
    }
    EXPECT_EQ(capture->listCalls, 0);
    // Once permission is granted, an empty selection is a success with no items, still without a
    // call to the backend.
    EXPECT_EQ(reply(capture, true, none),
              ScreenSourcesReply(std::vector<ScreenSourceSnapshotItem>{}));
    EXPECT_EQ(capture->listCalls, 0);

    // Some renders fail: every item, the failed ones without a thumbnail.
    capture->failing = {"10", "12"};
    // The items come as display 1, then windows 10, 11 and 12. With 10 and 12 failing, the
    // thumbnails are present, missing, present, missing.
    const auto some = reply(capture, true, all);
    // `get_if` gives null when the reply holds a failure, and otherwise a pointer into `some`,
    // which therefore has to be a named variable.
    const auto* items = std::get_if<std::vector<ScreenSourceSnapshotItem>>(&some);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 4U);
    EXPECT_TRUE((*items)[0].thumbnailPng);
    EXPECT_FALSE((*items)[1].thumbnailPng);
    EXPECT_TRUE((*items)[2].thumbnailPng);
    EXPECT_FALSE((*items)[3].thumbnailPng);

    // All fail.
    EXPECT_EQ(reply(capture, true, ListRequest{{}, {"10", "12", "404"}, 1, 1}),
              ScreenSourcesReply(
                  ScreenSourcesFailure{"thumbnail_failed", "2 source(s) failed to render"}));
    // The count covers requested sources found in the listing: above, "404" matched nothing, so 10
    // and 12 made two. Here one display and two windows make three. The request becomes a failure
    // when no render at all succeeds.
    capture->failing = {"1", "10", "11"};
    EXPECT_EQ(reply(capture, true, ListRequest{{"1"}, {"10", "11"}, 1, 1}),
              ScreenSourcesReply(
                  ScreenSourcesFailure{"thumbnail_failed", "3 source(s) failed to render"}));

    // An error while listing ends the request before any render, and its text is passed on as the
    // message.
    capture->listingError = "the server went away";
    EXPECT_EQ(reply(capture, true, all), ScreenSourcesReply(ScreenSourcesFailure{
                                             "enumeration_failed", "the server went away"}));
}

// Through the channel, as a caller meets it.
class RefusingPermissions final : public CapturePermissions {
public:
    // The plug-in takes CapturePermissions, asked per facility, where the service above takes
    // ScreenPermissions. These fakes give the same answer for every facility.
    bool isGranted(CaptureFacility) const override { return false; }
};
class GrantingPermissions final : public CapturePermissions {
public:
    bool isGranted(CaptureFacility) const override { return true; }
};

TEST(ScreenSourcesPlugin, AnswersOnTheChannel) {
    // The two ends of one connection: the plug-in registers on the host side and the test calls
    // from the app side.
    vexo::MessengerPair messengers;
    auto capture = std::make_shared<FakeScreenCapture>();
    capture->listing = {display("1", 1920, 1080), window("10", "Café 咖啡", QStringLiteral("ed"))};
    // The plug-in receives a function that supplies the backend, which lets the last part of the
    // test supply none.
    auto plugin = std::make_shared<ScreenSourcesPlugin>([capture] { return capture; },
                                                        std::make_shared<GrantingPermissions>());
    PluginRegistrar registrar(messengers.host());
    plugin->registerWith(registrar);
    vexo::MethodChannel channel(messengers.app(), QStringLiteral("vexo/screen_sources"));

    EXPECT_EQ(tovik::test::runTask(channel.invoke("available")), vexo::Value(true));
    // Method names are case sensitive, and an unknown one reaches the caller as a missing plug-in,
    // not as a platform error.
    EXPECT_THROW(tovik::test::runTask(
                     channel.invoke("List", listArguments(vexo::ValueList{}, vexo::ValueList{}))),
                 vexo::MissingPluginException);
    // A map with a key that is not text counts as no arguments.
    vexo::ValueMap oddKeys;
    oddKeys.insert(vexo::Value(1), vexo::Value("x"));
    try {
        tovik::test::runTask(channel.invoke("list", oddKeys));
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking the error.
        ADD_FAILURE() << "answered";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.error(),
                  (vexo::PlatformError{"invalid_response", "arguments: missing", {}}));
    }

    // "1" is a display id, so in the window list it selects nothing and two items come back, not
    // three.
    const vexo::Value answer = tovik::test::runTask(channel.invoke(
        "list", listArguments(vexo::ValueList{"1"}, vexo::ValueList{"10", "1"}, 320, 240)));
    const vexo::ValueList* list = vexo::toList(answer);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ(vexo::stringArg((*list)[0], "kind"), "display");
    // The iterator is dereferenced unchecked, which relies on the key being sent even when there
    // is no application name.
    EXPECT_EQ((*list)[0].get<vexo::ValueMap>()->find("applicationName")->isNull(), true);
    // Accented and Chinese characters have to survive encoding and decoding on the channel.
    EXPECT_EQ(vexo::stringArg((*list)[1], "title"), "Café 咖啡");
    const auto png = vexo::bytesArg((*list)[0], "thumbnailPng");
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(320, 180));
    // 800x600 has the same 4:3 shape as the box, so it fills 320x240 exactly, while the 16:9
    // display came out at 320x180.
    EXPECT_EQ(QImage::fromData(*vexo::bytesArg((*list)[1], "thumbnailPng"), "PNG").size(),
              QSize(320, 240));

    // Without the permission, and without a backend.
    auto refused = std::make_shared<ScreenSourcesPlugin>([capture] { return capture; },
                                                         std::make_shared<RefusingPermissions>());
    // Registering on the same registrar directs the channel to this plug-in, so the calls that
    // follow no longer reach the first one.
    refused->registerWith(registrar);
    EXPECT_EQ(tovik::test::runTask(channel.invoke("hasPermission")), vexo::Value(false));
    try {
        tovik::test::runTask(
            channel.invoke("list", listArguments(vexo::ValueList{"1"}, vexo::ValueList{})));
        ADD_FAILURE() << "answered";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.error(), (vexo::PlatformError{
                                     "permission_denied", "screen recording is not granted", {}}));
    }
    // Permission is granted here and the backend is missing, so a refusal can come from the
    // missing backend alone.
    auto headless = std::make_shared<ScreenSourcesPlugin>(
        [] { return std::shared_ptr<ScreenCapturing>(); }, std::make_shared<GrantingPermissions>());
    headless->registerWith(registrar);
    EXPECT_EQ(tovik::test::runTask(channel.invoke("available")), vexo::Value(false));
    EXPECT_EQ(tovik::test::runTask(channel.invoke("requestPermission")), vexo::Value(true));
    // Both id lists are empty, yet the call fails: the missing backend is noticed before the
    // shortcut that returns an empty list.
    try {
        tovik::test::runTask(
            channel.invoke("list", listArguments(vexo::ValueList{}, vexo::ValueList{})));
        ADD_FAILURE() << "answered";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.error(),
                  (vexo::PlatformError{"unsupported", "an X11 session is required", {}}));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::screens

/*
 * These tests run the X11 capture backend against a private Xvfb server on which a small client
 * places two overlapping windows. Listings go through ScreenSourcesService with permission
 * granted, so one reply shows both the sources found and the PNG thumbnails made from them. A
 * wrapper around the backend can close a window between the two steps, to check that the rest of
 * the reply survives. The last test needs no server: it changes the environment variables that
 * decide whether a backend exists, and puts them back because the whole process shares them.
 */
#include "native/vexo/screen_sources_plugin.h"
#include "native/vexo_core/screen_sources/screen_sources_service.h"
#include "native/vexo_core/screen_sources/x11_screen_capture.h"
#include "tests/native/vexo_core/screen_sources/x11_test_client.h"
#include "tests/native/vexo_core/screen_sources/xvfb_server.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane::screens {
namespace {
namespace TOVIK_UNITY_ID {

// Answers yes to both questions, so that a reply depends on the capture alone and not on the
// permissions of the machine.
class Granted final : public ScreenPermissions {
public:
    bool isGranted() const override { return true; }
    bool request() override { return true; }
};

// The test client puts this process's pid on its windows, so the application name expected for
// them is the name the kernel holds for this process. The kernel ends it with a line break, hence
// the trim, and cuts names longer than 15 characters, which reading it here takes into account.
QString ownProcessName() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    comm.open(QIODevice::ReadOnly);
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// Where the thumbnails go for people to look at.
void keepForLooking(const QByteArray& png, const QString& name) {
    // No check depends on these files, so a folder or file that cannot be written is passed over.
    // Truncating lets a new run replace the images of the last one under the same names.
    const QString folder = QStringLiteral(TOVIK_SCREENS_DIR);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(png);
    }
}

// Forgets one window right after listing it, as a window closed between the listing and the
// capture.
class ClosingBetween final : public ScreenCapturing {
public:
    ClosingBetween(std::shared_ptr<ScreenCapturing> inner, std::function<void()> close)
        : _inner(std::move(inner)), _close(std::move(close)) {}
    QCoro::Task<std::vector<ScreenSource>> shareableSources() override {
        auto sources = co_await _inner->shareableSources();
        // The order matters: the inner listing is complete but not yet returned, so the caller
        // receives a source whose window is already gone.
        _close();
        co_return sources;
    }
    // Not a coroutine itself: it hands the inner task on as it is, so captures behave as they
    // would without the wrapper.
    QCoro::Task<QImage> captureImage(ScreenSource source, int width, int height) override {
        return _inner->captureImage(std::move(source), width, height);
    }

private:
    std::shared_ptr<ScreenCapturing> _inner;
    std::function<void()> _close;
};

class X11ScreenSources : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here returns from SetUp and keeps the test body from running, so nothing
        // connects to an empty display name.
        if (_server.display().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed or did not start: the X11 backend is not tested";
        }
        _client = std::make_unique<test::X11TestClient>(_server.display());
        // On the screen this window spans x 100 to 739 and y 100 to 579. The next one starts at
        // 300, 250 and is created later, so it is stacked above and hides the lower right part of
        // this one.
        _cafe = _client->makeWindow("Café 咖啡", qRgb(200, 40, 40), QRect(100, 100, 640, 480));
        _cover = _client->makeWindow("Cover", qRgb(40, 40, 200), QRect(300, 250, 500, 400));
    }

    std::vector<ScreenSourceSnapshotItem> list(std::shared_ptr<ScreenCapturing> capture,
                                               QSet<QString> displays, QSet<QString> windows) {
        const ScreenSourcesService service(std::move(capture), std::make_shared<Granted>());
        auto reply = tovik::test::runTask(
            service.reply(ListRequest{std::move(displays), std::move(windows), 320, 240}));
        // A failure comes back as a value in the reply, not as an exception. It is recorded with
        // its code and message, and the empty list then stops the callers at their size assertion,
        // before they index into it.
        if (const auto* failure = std::get_if<ScreenSourcesFailure>(&reply)) {
            ADD_FAILURE() << failure->code.toStdString() << ": "
                          << failure->message.value_or(QString()).toStdString();
            return {};
        }
        return std::get<std::vector<ScreenSourceSnapshotItem>>(reply);
    }

    // Declared before the client so that it is destroyed after it: the client disconnects while
    // the server is still running.
    test::XvfbServer _server;
    std::unique_ptr<test::X11TestClient> _client;
    xcb_window_t _cafe = 0;
    xcb_window_t _cover = 0;
};

TEST_F(X11ScreenSources, ListsTheDisplayAndBothWindowsWithThumbnails) {
    auto capture = X11ScreenCapture::open(_server.display());
    ASSERT_TRUE(capture);
    const auto sources = tovik::test::runTask(capture->shareableSources());
    ASSERT_FALSE(sources.empty());
    // The display is expected ahead of the windows, and its id is taken from the listing because
    // the test does not choose it.
    const ScreenSource screen = sources.front();
    EXPECT_EQ(screen.kind, ScreenSourceKind::Display);
    EXPECT_EQ(screen.width, 1920);
    EXPECT_EQ(screen.height, 1080);
    EXPECT_FALSE(screen.title.trimmed().isEmpty());

    // A window's source id is its X window number in decimal.
    const QString cafe = QString::number(_cafe);
    const QString cover = QString::number(_cover);
    // The ids go in as unordered sets, so the order checked below, display first and then the
    // windows, comes from the listing and not from the request.
    const auto items = list(capture, {screen.id}, {cafe, cover});
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].source, screen);
    EXPECT_EQ(items[0].source.applicationName, std::nullopt);
    EXPECT_EQ(items[1].source, (ScreenSource{ScreenSourceKind::Window, cafe, "Café 咖啡",
                                             ownProcessName(), 640, 480}));
    EXPECT_EQ(items[2].source,
              (ScreenSource{ScreenSourceKind::Window, cover, "Cover", ownProcessName(), 500, 400}));

    ASSERT_TRUE(items[0].thumbnailPng);
    const QImage whole = QImage::fromData(*items[0].thumbnailPng, "PNG");
    // The thumbnail keeps the proportions within 320 by 240: 1920 by 1080 divided by 6 gives 320
    // by 180.
    EXPECT_EQ(whole.size(), QSize(320, 180));
    keepForLooking(*items[0].thumbnailPng, QStringLiteral("x11-display.png"));

    // The covered window shows its own colour everywhere, also where the other lies over it.
    ASSERT_TRUE(items[1].thumbnailPng);
    const QImage covered = QImage::fromData(*items[1].thumbnailPng, "PNG");
    EXPECT_EQ(covered.size(), QSize(320, 240));
    EXPECT_EQ(covered.pixel(20, 20), qRgb(200, 40, 40));
    // The window is halved, so this pixel is about 600, 440 in the window and 700, 540 on the
    // screen, which lies under the other window. The pixel before it maps to 140, 140, which is
    // uncovered.
    EXPECT_EQ(covered.pixel(300, 220), qRgb(200, 40, 40));
    keepForLooking(*items[1].thumbnailPng, QStringLiteral("x11-covered-window.png"));
    ASSERT_TRUE(items[2].thumbnailPng);
    EXPECT_EQ(QImage::fromData(*items[2].thumbnailPng, "PNG").pixel(160, 120), qRgb(40, 40, 200));
    keepForLooking(*items[2].thumbnailPng, QStringLiteral("x11-cover-window.png"));
}

TEST_F(X11ScreenSources, AWindowManagersClientListGivesTheSameListing) {
    auto capture = X11ScreenCapture::open(_server.display());
    ASSERT_TRUE(capture);
    // Taken while the root window has no client list yet, so the windows have to be found without
    // one.
    const auto withoutManager = tovik::test::runTask(capture->shareableSources());
    _client->setClientList({_cafe, _cover});
    const auto withManager = tovik::test::runTask(capture->shareableSources());
    EXPECT_EQ(withManager, withoutManager);
    // One display and two windows. Without this check two equally empty listings would pass.
    EXPECT_EQ(withManager.size(), 3U);
}

TEST_F(X11ScreenSources, AWindowClosedBeforeItsCaptureHasNoThumbnail) {
    // Destroying waits for the server, so the window is really gone when the wrapper returns the
    // listing.
    auto closing = std::make_shared<ClosingBetween>(X11ScreenCapture::open(_server.display()),
                                                    [this] { _client->destroy(_cover); });
    const auto items = list(closing, {}, {QString::number(_cafe), QString::number(_cover)});
    ASSERT_EQ(items.size(), 2U);
    EXPECT_TRUE(items[0].thumbnailPng);
    // The closed window keeps its place in the reply and lacks just its thumbnail; the window
    // before it is not affected.
    EXPECT_EQ(items[1].source.id, QString::number(_cover));
    EXPECT_FALSE(items[1].thumbnailPng);
}

TEST(X11ScreenCapture, NoX11SessionMeansNoBackend) {
    // An unset variable gives a null array and an empty one does not; the restoring at the end
    // relies on this difference.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    EXPECT_EQ(X11ScreenCapture::open(), nullptr);
    EXPECT_FALSE(X11ScreenCapture::sessionReachable());
    // In a Wayland session the X11 display is XWayland's, which shows only X11 programs.
    qputenv("DISPLAY", ":0");
    // DISPLAY is set again here, so a null result now has to come from the session type.
    qputenv("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(X11ScreenCapture::open(), nullptr);

    // What a caller meets.
    const ScreenSourcesService service(X11ScreenCapture::open(), std::make_shared<Granted>());
    // The service accepts a null backend: it answers false when asked for availability, and a
    // listing gets a failure value.
    EXPECT_EQ(tovik::test::runTask(service.reply(AvailableRequest{})), ScreenSourcesReply(false));
    EXPECT_EQ(
        tovik::test::runTask(service.reply(ListRequest{{"1"}, {}, 320, 240})),
        ScreenSourcesReply(ScreenSourcesFailure{"unsupported", "an X11 session is required"}));

    // The checks above do not return from the test when they fail, so the variables are restored
    // in that case too.
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    restore("DISPLAY", display);
    restore("XDG_SESSION_TYPE", session);
    restore("WAYLAND_DISPLAY", wayland);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::screens

// The gallery's video without widgets: the controller over a fake download and a fake player,
// the auto-hide and the page's centrality in fake time, and the footer's maths.

#include "app/l10n/app_localizations.h"
#include "app/models/gallery/auto_hide_controller.h"
#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/gallery_video_controller.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "app/models/gallery/gallery_video_page_model.h"
#include "tests/app/models/gallery/gallery_video_fakes.h"
#include "tests/support/fake_time.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/detach.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using namespace tovik;
using tovik::test::FakeFetcher;
using tovik::test::FakePlayer;
using tovik::test::FakeTime;

// Lets promises settled meanwhile resume their waiters.
void settle() {
    // Several rounds are needed because a resumed coroutine may settle another promise, whose
    // waiter runs in a later round.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Runs a settings call without waiting for it, then lets it finish.
void runTaskless(QCoro::Task<void> task) {
    // The task is handed over before the events run, so the caller need not be a coroutine itself.
    vexo::detach(std::move(task));
    settle();
}

// A controller whose downloads and players the test hands out: every attach makes a fetcher,
// every finished download waits for `playerGate` (open unless the test closes it).
class VideoControllerTest : public ::testing::Test {
protected:
    VideoControllerTest() {
        controller =
            std::make_unique<VideoPlayerGalleryVideoController>([this](std::int64_t priority) {
                auto fetcher = std::make_shared<FakeFetcher>(priority);
                // The state is set before the controller sees the fetcher, so a download can be
                // finished from the first look.
                fetcher->state = fetchersStartAs;
                fetchers.push_back(fetcher);
                GalleryVideoAttachment attachment;
                attachment.fetcher = fetcher;
                attachment.openPlayer = [this]() -> QCoro::Task<std::shared_ptr<InnerVideoPlayer>> {
                    // The local copy lives in the coroutine's frame while it waits and shares its
                    // outcome with the member, so completing playerGate later releases it. The
                    // player is made after the wait, which lets a test detach in between.
                    vexo::Promise<void> gate = playerGate;
                    co_await gate.result();
                    auto made = std::make_shared<FakePlayer>();
                    players.push_back(made);
                    co_return made;
                };
                return attachment;
            });
        // Opens the gate for tests that do not care about the delay.
        playerGate.complete();
        notifications = 0;
        // Listening starts after construction, so the counts in the tests begin at zero.
        listener = controller->addListener([this] { ++notifications; });
    }

    // Both helpers return the newest object and need at least one to exist; earlier ones are
    // reached by index.
    FakeFetcher& fetcher() { return *fetchers.back(); }
    FakePlayer& player() { return *players.back(); }

    // Attaches at `priority`, finishes the download and lets the player open.
    void openPlayer(std::int64_t priority = 100) {
        controller->attachContent(priority);
        // The listener runs inside this call, but opening the player is a coroutine, so its result
        // is there only after settle().
        fetcher().move(FileDownloadStatus::done);
        settle();
    }

    std::unique_ptr<VideoPlayerGalleryVideoController> controller;
    std::vector<std::shared_ptr<FakeFetcher>> fetchers;
    std::vector<std::shared_ptr<FakePlayer>> players;
    vexo::Promise<void> playerGate;
    // A file already in the cache gives a download that has finished before anybody listens.
    FileDownloadStatus fetchersStartAs = FileDownloadStatus::downloading;
    vexo::ListenerId listener{};
    int notifications = 0;
};

TEST_F(VideoControllerTest, RaisingThePriorityKeepsTheOneDownloadAndNotifiesNobody) {
    controller->attachContent(50);
    EXPECT_EQ(notifications, 1);
    // A second attach raises the priority of the running download. Making a new one would lose the
    // bytes already received.
    controller->attachContent(100);
    ASSERT_EQ(fetchers.size(), 1u);
    EXPECT_EQ(fetcher().priorities, (std::vector<std::int64_t>{50, 100}));
    EXPECT_EQ(controller->priority(), 100);
    EXPECT_EQ(notifications, 1);
    // An equal priority is not sent on, so the history keeps its two entries.
    controller->attachContent(100);
    EXPECT_EQ(fetcher().priorities.size(), 2u);
}

TEST_F(VideoControllerTest, DetachWhileDownloadingEndsTheFetchWithoutAnError) {
    controller->attachContent(50);
    fetcher().bytes = 10;
    fetcher().length = 100;
    // The status does not change; the call only makes the controller look at the new byte counts,
    // 10 of 100.
    fetcher().move(FileDownloadStatus::downloading);
    EXPECT_EQ(controller->loadingProgress(), 0.1);
    // A deliberate detach is not a failure: the subscription goes back, the fetch is cancelled and
    // the state returns to loading with no error or progress.
    controller->detachContent();
    EXPECT_EQ(fetcher().subscriptions, 0);
    EXPECT_EQ(fetcher().cancels, 1);
    EXPECT_EQ(controller->state(), PlayerState::loading);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->loadingProgress());
    // A late notification of the dropped download changes nothing.
    fetchers[0]->move(FileDownloadStatus::failed);
    EXPECT_EQ(controller->state(), PlayerState::loading);
    // Nothing of the dropped download is used again, so this attach asks for a second fetcher.
    controller->attachContent(50);
    EXPECT_EQ(fetchers.size(), 2u);
}

TEST_F(VideoControllerTest, ADownloadFinishedBeforeTheAttachOpensThePlayerAtOnce) {
    // Must be set before the attach. No notification will come for a finished download, so the
    // controller has to read the status itself.
    fetchersStartAs = FileDownloadStatus::done;
    controller->attachContent(100);
    settle();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(controller->state(), PlayerState::ready);
    EXPECT_FALSE(controller->error());
    // Its later notifications open nothing more.
    fetcher().move(FileDownloadStatus::done);
    settle();
    EXPECT_EQ(players.size(), 1u);
}

TEST_F(VideoControllerTest, APreemptedDownloadAsksAgainAtTheCurrentPriority) {
    controller->attachContent(50);
    controller->attachContent(100);
    // Being preempted is not an error either. The old fetcher is unsubscribed and cancelled, and
    // its replacement starts at 100, the raised priority, not at the 50 of the first attach.
    fetcher().move(FileDownloadStatus::preempted);
    ASSERT_EQ(fetchers.size(), 2u);
    EXPECT_EQ(fetchers[0]->cancels, 1);
    EXPECT_EQ(fetchers[0]->subscriptions, 0);
    EXPECT_EQ(fetchers[1]->priorities, (std::vector<std::int64_t>{100}));
    EXPECT_EQ(controller->state(), PlayerState::loading);
    EXPECT_FALSE(controller->error());
}

TEST_F(VideoControllerTest, SettingsMadeBeforeThePlayerAreAppliedWhenItOpens) {
    controller->attachContent(100);
    runTaskless(controller->setMuted(true));
    EXPECT_TRUE(controller->muted());
    // Taken after the mute, which may have notified as well, so the next check counts the rate
    // change alone.
    const int before = notifications;
    runTaskless(controller->setBaseRate(1.5));
    EXPECT_EQ(notifications, before + 1) << "listeners learn the rate at once";
    EXPECT_EQ(controller->baseRate(), 1.5);
    runTaskless(controller->setLooping());
    runTaskless(controller->play());
    EXPECT_TRUE(players.empty());

    fetcher().move(FileDownloadStatus::done);
    settle();
    ASSERT_EQ(players.size(), 1u);
    // The player is initialized first and then gets the stored settings. No "play" appears: a play
    // asked for before there was a player is not kept for later.
    EXPECT_EQ(player().calls,
              (std::vector<QString>{"initialize", "volume 0", "looping 1", "speed 1.5"}));
    EXPECT_EQ(controller->state(), PlayerState::ready);
    EXPECT_TRUE(controller->isInitialized());
}

TEST_F(VideoControllerTest, PlayIsPassedOnOnlyWithAPlayerAndWithoutAnError) {
    controller->attachContent(100);
    runTaskless(controller->play());
    // Attaches again at the same priority, which keeps the download already running, then finishes
    // it.
    openPlayer();
    runTaskless(controller->play());
    EXPECT_EQ(player().calls.back(), "play");
    EXPECT_EQ(controller->state(), PlayerState::playing);

    // An error with an empty text still counts as one, and the controller reports its own player
    // error for it.
    player().errorText = QString();
    player().changed();
    EXPECT_EQ(controller->state(), PlayerState::errored);
    EXPECT_EQ(controller->error(), video_errors::player);
    // Remembered so that the next play can be shown to add no call to the player.
    const std::size_t calls = player().calls.size();
    runTaskless(controller->play());
    EXPECT_EQ(player().calls.size(), calls);
    // The error stays until the content is detached.
    player().errorText.reset();
    // The player no longer reports an error, but the controller holds on to the one it saw.
    player().changed();
    EXPECT_EQ(controller->state(), PlayerState::errored);
    controller->detachContent();
    EXPECT_EQ(controller->state(), PlayerState::loading);
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(players[0]->tornDown, 1);
    EXPECT_FALSE(players[0]->listened());
}

TEST_F(VideoControllerTest, LoadingProgressNeedsAPositiveLength) {
    controller->attachContent(100);
    EXPECT_FALSE(controller->loadingProgress());
    fetcher().bytes = 500;
    // A length of zero is treated as unknown, which also avoids dividing by it.
    fetcher().length = 0;
    EXPECT_FALSE(controller->loadingProgress());
    fetcher().length = 1000;
    EXPECT_EQ(controller->loadingProgress(), 0.5);
    // More bytes than announced give 1.0 rather than 1.5.
    fetcher().bytes = 1500;
    EXPECT_EQ(controller->loadingProgress(), 1.0);
}

TEST_F(VideoControllerTest, DownloadEndingsBecomeTheirErrors) {
    struct Case {
        FileDownloadStatus status;
        std::optional<QString> failure;
        QString error;
    };
    // A failure text from the fetcher is passed on as it is; without one, the status picks the
    // known error.
    const Case cases[] = {
        {FileDownloadStatus::cancelled, std::nullopt, video_errors::cancelled},
        {FileDownloadStatus::failed, std::nullopt, video_errors::failed},
        {FileDownloadStatus::failed, QStringLiteral("HTTP 404"), QStringLiteral("HTTP 404")},
    };
    for (const Case& c : cases) {
        controller->attachContent(100);
        fetcher().failure = c.failure;
        fetcher().move(c.status);
        EXPECT_EQ(controller->state(), PlayerState::errored);
        EXPECT_EQ(controller->error(), c.error);
        // Clears the error and drops the fetcher, so the next case begins with a new download.
        controller->detachContent();
    }
}

TEST_F(VideoControllerTest, APlayerArrivingAfterADetachIsTornDown) {
    // A fresh promise closes the gate that the fixture opened. It has to be replaced before the
    // download ends, since the gate is read at that moment.
    playerGate = {};
    controller->attachContent(100);
    fetcher().move(FileDownloadStatus::done);
    // The controller is now detached while a player is still on its way. When that player arrives
    // nobody wants it, so it must be torn down without being listened to.
    controller->detachContent();
    playerGate.complete();
    settle();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(player().tornDown, 1);
    EXPECT_FALSE(player().listened());
    EXPECT_FALSE(controller->isInitialized());
    EXPECT_EQ(controller->state(), PlayerState::loading);
}

TEST_F(VideoControllerTest, DisposingTwiceOrDetachingAfterwardsDoesNothing) {
    openPlayer();
    controller->dispose();
    EXPECT_EQ(player().tornDown, 1);
    controller->dispose();
    controller->detachContent();
    // After dispose an attach is ignored too, so the number of fetchers stays at one.
    controller->attachContent(100);
    EXPECT_EQ(player().tornDown, 1);
    EXPECT_EQ(fetchers.size(), 1u);
}

// The remote controller over fake account files: the cached copy must exist.
class FakeVideoFiles final : public GalleryVideoFiles {
public:
    std::shared_ptr<FileFetcher> download(const GalleryVideoFile& file,
                                          std::int64_t priority) override {
        requested.push_back(file.fileId);
        fetcher = std::make_shared<FakeFetcher>(priority);
        fetcher->state = startsAs;
        return fetcher;
    }
    // A copy: co_return of a member lvalue lets the task move out of it.
    QCoro::Task<std::optional<QString>> cachedFilePath(QString) override {
        std::optional<QString> copy = path;
        co_return copy;
    }
    std::shared_ptr<InnerVideoPlayer> playerFor(const QString& file) override {
        opened.push_back(file);
        // The player itself is not kept; the list of opened paths is enough to count the openings.
        return std::make_shared<FakePlayer>();
    }

    std::shared_ptr<FakeFetcher> fetcher;
    // A file already downloaded is done before anybody listens.
    FileDownloadStatus startsAs = FileDownloadStatus::downloading;
    std::optional<QString> path;
    std::vector<QString> requested;
    std::vector<QString> opened;
};

// A cached copy of a clip in `dir`: its path, or empty when it could not be written.
QString cachedClipIn(const QTemporaryDir& dir) {
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(clip);
    // One byte is enough: the tests need a file that exists at this path, and the fake player does
    // not read it.
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
        return {};
    }
    return clip;
}

TEST(RemoteGalleryVideo, OpensTheCachedCopyOrSaysItIsMissing) {
    QTemporaryDir dir;
    const QString clip = cachedClipIn(dir);
    ASSERT_FALSE(clip.isEmpty());

    const struct {
        std::optional<QString> path;
        PlayerState state;
        std::optional<QString> error;
    } cases[] = {
        {clip, PlayerState::ready, std::nullopt},
        {dir.filePath(QStringLiteral("gone.mp4")), PlayerState::errored, video_errors::missing},
        {std::nullopt, PlayerState::errored, video_errors::missing},
    };
    for (const auto& c : cases) {
        auto files = std::make_shared<FakeVideoFiles>();
        files->path = c.path;
        auto controller = VideoPlayerGalleryVideoController::openRemote(
            files, GalleryVideoFile{QStringLiteral("f1"), QStringLiteral("clip.mp4"), {}, {}, {}});
        EXPECT_TRUE(files->requested.empty()) << "nothing starts before the first attach";
        controller->attachContent(100);
        // The fetcher exists only from the attach on, so these two lines cannot change places.
        files->fetcher->move(FileDownloadStatus::done);
        settle();
        EXPECT_EQ(controller->state(), c.state);
        EXPECT_EQ(controller->error(), c.error);
        // A missing copy must be noticed before a player is made for it, so playerFor is not
        // called in the error cases.
        EXPECT_EQ(files->opened.size(), c.error ? 0u : 1u);
    }
}

// Paging back to a video makes a new controller over the same files: the cached copy opens again.
TEST(RemoteGalleryVideo, EachNewControllerOpensTheCachedCopyAgain) {
    QTemporaryDir dir;
    const QString clip = cachedClipIn(dir);
    ASSERT_FALSE(clip.isEmpty());
    auto files = std::make_shared<FakeVideoFiles>();
    files->path = clip;
    // The later visits find the file already downloaded, so no status change will arrive to start
    // the player.
    files->startsAs = FileDownloadStatus::done;
    for (std::size_t visit = 1; visit <= 3; ++visit) {
        auto controller = VideoPlayerGalleryVideoController::openRemote(
            files, GalleryVideoFile{QStringLiteral("f1"), QStringLiteral("clip.mp4"), {}, {}, {}});
        controller->attachContent(100);
        settle();
        EXPECT_EQ(controller->state(), PlayerState::ready) << "visit " << visit;
        EXPECT_EQ(controller->error(), std::nullopt) << "visit " << visit;
        // The list belongs to the shared files and grows by one with each visit: 1, 2, 3.
        EXPECT_EQ(files->opened.size(), visit);
        // The old controller ends before the next is made, as when a page is left; the events then
        // let its teardown finish.
        controller.reset();
        settle();
    }
}

// ---------------------------------------------------------------------------------------------
// Auto-hide and the page

TEST(AutoHide, HidesAfterFourSecondsOnlyWhilePlayingAndNotSuspended) {
    FakeTime time;
    AutoHideController hide;
    // Showing the controls while paused starts no countdown, so five seconds change nothing.
    hide.show();
    time.advance(5s);
    EXPECT_TRUE(hide.visible()) << "paused: the controls stay";
    // The countdown starts here and not at show(), so the full four seconds still lie ahead.
    hide.setPlaying(true);
    time.advance(3999ms);
    EXPECT_TRUE(hide.visible());
    time.advance(1ms);
    EXPECT_FALSE(hide.visible());

    hide.poke();
    time.advance(3s);
    // Three seconds have already passed. Suspending has to stop that countdown, otherwise the
    // controls would go one second later.
    hide.suspend();
    time.advance(10s);
    EXPECT_TRUE(hide.visible()) << "a scrub holds the controls";
    hide.resume();
    // The poke after the resume starts from zero; the second left over from before the scrub is
    // not used.
    hide.poke();
    time.advance(3999ms);
    EXPECT_TRUE(hide.visible()) << "release restarts the full 4 s";
    time.advance(1ms);
    EXPECT_FALSE(hide.visible());

    hide.show();
    // Pausing stops the countdown that show() has just started.
    hide.setPlaying(false);
    time.advance(10s);
    EXPECT_TRUE(hide.visible());
}

// The base part is built first and destroyed last, so the controller outlives the pager and the
// clock declared here.
class VideoPageTest : public VideoControllerTest {
protected:
    FakeTime time;
    GalleryPagerModel pager{{QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")}, 0};
};

TEST_F(VideoPageTest, CentralityFetchesPlaysPausesAndMutes) {
    // Drags are in pixels, so the pager needs the width of a page before they mean anything.
    pager.setSlotWidth(440);
    auto first = pager.controllerFor(0);
    auto second = pager.controllerFor(1);
    ASSERT_TRUE(first->isCentral());
    ASSERT_FALSE(second->isVisible());

    // Page 1 sits beside the centre: visible once the pager moves it on screen.
    GalleryVideoPageModel page(*second, *controller, true);
    // 100 of 440 px is page 0.23: page 1 is on screen but page 0 is still the centre. Being
    // visible alone starts the download, at the lower priority of 50.
    pager.dragBy(-100);
    ASSERT_TRUE(second->isVisible());
    ASSERT_FALSE(second->isCentral());
    ASSERT_EQ(fetchers.size(), 1u);
    EXPECT_EQ(fetcher().priorities, (std::vector<std::int64_t>{50}));
    EXPECT_EQ(page.centerStatus(), CenterStatusState::hidden);

    pager.dragBy(-300);
    // After 400 px in all the pager stands at page 0.91, and the fast release to the left finishes
    // the turn.
    pager.release(-1000);
    // Stops as soon as the page is central. The limit of 40 frames, 640 ms, makes a turn that does
    // not happen fail the next check instead of hanging.
    for (int i = 0; i < 40 && !second->isCentral(); ++i) {
        time.frame(16ms);
    }
    ASSERT_TRUE(second->isCentral());
    // Becoming central raises the same download from 50 to 100.
    EXPECT_EQ(fetcher().priorities.back(), 100);
    // No length is known yet, so the ring has nothing to show and the page reports buffering. Once
    // 250 of 1000 bytes are known it turns to progress.
    EXPECT_EQ(page.centerStatus(), CenterStatusState::buffering);
    fetcher().length = 1000;
    fetcher().bytes = 250;
    fetcher().move(FileDownloadStatus::downloading);
    EXPECT_EQ(page.centerStatus(), CenterStatusState::progress);

    fetcher().move(FileDownloadStatus::done);
    settle();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(controller->state(), PlayerState::playing) << "ready and central: it plays";
    EXPECT_FALSE(controller->muted());
    EXPECT_TRUE(controller->looping());
    EXPECT_TRUE(page.autoHide().playing());

    pager.goToPrevious();
    for (int i = 0; i < 40 && second->isCentral(); ++i) {
        time.frame(16ms);
    }
    // Pausing, muting and tearing down are coroutines, so their effects are complete only after
    // the events have run.
    settle();
    // The turn ends with the page off screen: it stops, keeps the mute for its next player and
    // lets its download and player go.
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(players[0]->tornDown, 1);
    EXPECT_EQ(controller->state(), PlayerState::loading);
    EXPECT_TRUE(controller->muted());
    EXPECT_FALSE(page.autoHide().playing());
}

TEST_F(VideoPageTest, LeavingTheWindowDropsTheDownloadAndThePlayer) {
    pager.setSlotWidth(440);
    auto central = pager.controllerFor(0);
    GalleryVideoPageModel page(*central, *controller, false);
    // The page was central and visible when the model was made, so the model has attached by now
    // and a fetcher is there to move.
    fetcher().move(FileDownloadStatus::done);
    settle();
    ASSERT_EQ(players.size(), 1u);
    // With page 2 as the centre the window holds pages 1 and 2, so page 0 is left outside. Sixty
    // frames, 960 ms, give the turn time to end.
    pager.turnTo(2);
    for (int i = 0; i < 60; ++i) {
        time.frame(16ms);
    }
    ASSERT_FALSE(central->isVisible());
    EXPECT_EQ(players[0]->tornDown, 1);
    // The fetcher is cancelled although its download had finished; a detach does not look at the
    // status.
    EXPECT_EQ(fetchers[0]->cancels, 1);
    EXPECT_EQ(controller->state(), PlayerState::loading);
}

TEST_F(VideoPageTest, PlayNearTheEndRestartsAndTapsToggleTheControls) {
    pager.setSlotWidth(440);
    auto central = pager.controllerFor(0);
    GalleryVideoPageModel page(*central, *controller, false);
    ChromeController chrome;
    page.setChrome(&chrome);
    fetcher().move(FileDownloadStatus::done);
    settle();
    // A ready video on the central page starts by itself, so it is paused to give the cases below
    // a known start.
    runTaskless(controller->pause());
    settle();

    struct Case {
        VideoMillis at;
        bool restarts;
    };
    // The fake clip lasts 10 s, and less than 2 s left means start over: 8001 ms leaves 1999 and
    // restarts, while 8000 leaves exactly 2000 and continues.
    for (const Case c : {Case{8'001ms, true}, Case{8'000ms, false}, Case{10'000ms, true}}) {
        player().at = c.at;
        // The log is emptied so that its first entry belongs to the tap. Playing is reset by hand
        // because the previous case left it on, and changed() makes the controller see both new
        // values.
        player().calls.clear();
        player().playing = false;
        player().changed();
        ASSERT_EQ(page.centerStatus(), CenterStatusState::play);
        page.tapCenterPlayPause();
        settle();
        // The seek has to come before the play, otherwise the last frames would flash up before
        // the restart.
        EXPECT_EQ(player().calls.front() == "seek 0", c.restarts) << c.at.count();
        EXPECT_EQ(player().calls.back(), "play");
    }

    // Playing with the chrome shown: the disc offers pause; 4 s later both hide together.
    page.tapVideoArea();
    EXPECT_TRUE(chrome.visible());
    EXPECT_EQ(page.centerStatus(), CenterStatusState::pause);
    // Pausing and playing again starts a fresh countdown, so the four seconds below are counted
    // from the second tap.
    page.tapCenterPlayPause();
    settle();
    EXPECT_EQ(controller->state(), PlayerState::paused);
    page.tapCenterPlayPause();
    settle();
    time.advance(4s);
    EXPECT_FALSE(chrome.visible());
    EXPECT_EQ(page.centerStatus(), CenterStatusState::hidden);
    // The link works both ways: hiding on time took the chrome along, and showing the chrome from
    // outside brings back the page's controls.
    chrome.setVisible(true);
    EXPECT_TRUE(page.autoHide().visible()) << "the chrome's own toggle shows the controls";

    page.scrubStarted();
    // A scrub suspends the countdown although the video plays, and its end grants the full four
    // seconds again.
    time.advance(10s);
    EXPECT_TRUE(chrome.visible());
    page.scrubEnded();
    time.advance(3999ms);
    EXPECT_TRUE(chrome.visible());
    time.advance(1ms);
    EXPECT_FALSE(chrome.visible());
}

TEST(CenterStatus, FollowsTheTable) {
    using S = CenterStatusState;
    // The conditions apply in order. A page beside the centre shows nothing whatever its state;
    // loading ignores the chrome and looks at the progress; playing shows its disc only with the
    // chrome, while ready and paused offer play with or without it.
    const struct {
        bool central;
        PlayerState state;
        std::optional<double> progress;
        bool chrome;
        S expected;
    } cases[] = {
        {false, PlayerState::playing, std::nullopt, true, S::hidden},
        {true, PlayerState::errored, std::nullopt, true, S::hidden},
        {true, PlayerState::idle, std::nullopt, true, S::hidden},
        {true, PlayerState::loading, std::nullopt, false, S::buffering},
        {true, PlayerState::loading, 0.3, false, S::progress},
        {true, PlayerState::playing, std::nullopt, true, S::pause},
        {true, PlayerState::playing, std::nullopt, false, S::hidden},
        {true, PlayerState::ready, std::nullopt, false, S::play},
        {true, PlayerState::paused, std::nullopt, true, S::play},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveCenterStatus(c.central, c.state, c.progress, c.chrome), c.expected);
    }
}

// The page words the controller's known errors in the interface language and anything else
// (an exception's own text, an empty error) as "video unavailable", never as it came.
TEST(VideoErrorWords, KnownErrorsAreTranslatedOthersAreUnavailable) {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    const struct {
        std::optional<QString> error;
        const char* english;
        const char* chinese;
    } cases[] = {
        {video_errors::cancelled, "video download cancelled", "视频下载已取消"},
        {video_errors::failed, "video download failed", "视频下载失败"},
        {video_errors::missing, "video missing from cache after download",
         "视频下载后未在缓存中找到"},
        {video_errors::player, "video player error", "视频播放出错"},
        {QStringLiteral("avformat_open_input: Invalid data found"), "video unavailable",
         "视频不可用"},
        {QString(), "video unavailable", "视频不可用"},
        {std::nullopt, "video unavailable", "视频不可用"},
    };
    // The expected texts are UTF-8 bytes, which the Chinese column needs decoded before the
    // comparison.
    for (const auto& c : cases) {
        EXPECT_EQ(galleryVideoErrorText(en, c.error), QString::fromUtf8(c.english));
        EXPECT_EQ(galleryVideoErrorText(zh, c.error), QString::fromUtf8(c.chinese));
    }
}

// ---------------------------------------------------------------------------------------------
// Footer maths

TEST(VideoFooter, RateLabelsRemainingTimeAndSpeedButtonWidths) {
    // A whole number loses its decimals, so 2.0 becomes "2x", while 0.5 keeps its leading zero.
    EXPECT_EQ(formatRateLabel(0.5), "0.5x");
    EXPECT_EQ(formatRateLabel(1.0), "1x");
    EXPECT_EQ(formatRateLabel(1.5), "1.5x");
    EXPECT_EQ(formatRateLabel(2.0), "2x");

    // A position past the end counts as nothing left rather than a negative time. Hours appear
    // when there are some: 3725 s is 1 h, 2 min and 5 s, but 62 s is just 1:02.
    EXPECT_EQ(formatRemaining(12'000ms, 10'000ms), "-0:00");
    EXPECT_EQ(formatRemaining(0ms, 3'725'000ms), "-1:02:05");
    EXPECT_EQ(formatRemaining(1'000ms, 63'000ms), "-1:02");

    EXPECT_EQ(speedButtonWidth(1.0), 44);
    // A rate within 0.04 of normal speed still gets the narrow button; the wider one makes room
    // for a label such as "1.5x".
    EXPECT_EQ(speedButtonWidth(1.04), 44);
    EXPECT_EQ(speedButtonWidth(0.96), 44);
    EXPECT_EQ(speedButtonWidth(1.5), 66);
    EXPECT_EQ(speedButtonWidth(0.5), 66);
}

TEST(VideoFooter, ScrubberShapeExpandedCollapsedAndWithoutDuration) {
    ScrubberInputs in;
    in.position = 5'000ms;
    in.duration = 10'000ms;
    // The second range starts and ends at 7 s, so it would have no width.
    in.buffered = {{0ms, 6'000ms}, {7'000ms, 7'000ms}};
    in.track = QColor(255, 255, 255, 80);
    in.bufferedColor = QColor(255, 255, 255, 120);
    in.played = Qt::white;
    in.dragging = true;

    const ScrubberShape open = scrubberShape({200, 44}, in);
    // The expanded track is 8 high and centred: (44 - 8) / 2 = 18. Along it 6 of 10 s make 120 of
    // 200 px and 5 s make 100, where the knob sits too.
    EXPECT_EQ(open.track, QRectF(0, 18, 200, 8));
    ASSERT_EQ(open.buffered.size(), 1u) << "an empty range is skipped";
    EXPECT_EQ(open.buffered[0], QRectF(0, 18, 120, 8));
    EXPECT_EQ(open.played, QRectF(0, 18, 100, 8));
    EXPECT_EQ(open.knob, QPointF(100, 22));
    EXPECT_EQ(open.knobRadius, 7);

    // Fully collapsed, the bar is a thin line at the bottom: the track and the buffered part fade
    // out, the knob goes, and the played part stays at reduced strength.
    in.collapse = 1;
    const ScrubberShape line = scrubberShape({200, 44}, in);
    EXPECT_NEAR(line.track.height(), 3.2, 1e-9);
    EXPECT_NEAR(line.track.bottom(), 44 - 1.6 + 1.6, 1e-9) << "on the bottom edge";
    EXPECT_EQ(line.trackColor.alpha(), 0);
    EXPECT_EQ(line.bufferedColor.alpha(), 0);
    EXPECT_NEAR(line.playedColor.alphaF(), 0.45, 0.01);
    EXPECT_FALSE(line.knob);

    in.collapse = 0;
    // Without a duration no share of the bar can be worked out, so played and buffered are left
    // out, but the knob stays.
    in.duration = 0ms;
    const ScrubberShape unknown = scrubberShape({200, 44}, in);
    EXPECT_FALSE(unknown.played);
    EXPECT_TRUE(unknown.buffered.empty());
    EXPECT_EQ(unknown.knob, QPointF(0, 22)) << "the knob sits at the left end";
    EXPECT_EQ(scrubPositionFromX(150, 200, 0ms), 0ms);
    // 150 of 200 px is three quarters, 7500 ms. Points left of the bar give the start, as does a
    // bar without width, where a division would be impossible.
    EXPECT_EQ(scrubPositionFromX(150, 200, 10'000ms), 7'500ms);
    EXPECT_EQ(scrubPositionFromX(-5, 200, 10'000ms), 0ms);
    EXPECT_EQ(scrubPositionFromX(50, 0, 10'000ms), 0ms);
}

TEST(VideoFooter, ScrubDragThrottlesSeeksByTheClock) {
    FakeTime time;
    ScrubDrag drag;
    std::vector<VideoMillis> seeks;
    int starts = 0;
    int ends = 0;
    drag.seek = [&](VideoMillis at) { seeks.push_back(at); };
    drag.onStart = [&] { ++starts; };
    drag.onEnd = [&] { ++ends; };

    // Touching the bar seeks at once, even to 0, so this is the first entry before the throttle
    // begins to count.
    drag.down(0, 100, 10'000ms);
    EXPECT_EQ(seeks, (std::vector<VideoMillis>{0ms}));
    EXPECT_EQ(starts, 1);
    // 60 Hz across the whole bar: one seek per 33 ms at most.
    for (int i = 1; i <= 60; ++i) {
        // Two steps make 33.3 ms, just over the 33 ms pause, so every second update seeks: about
        // 30 of 60. The bounds allow one either way, plus the seek from the touch.
        time.advance(16'667us);
        drag.update(i * 100.0 / 60, 100, 10'000ms);
    }
    EXPECT_LE(seeks.size(), 1u + 31u);
    EXPECT_GE(seeks.size(), 1u + 29u);
    // The release sends the last position whatever the throttle says, or the video could stop
    // short of the finger.
    drag.end();
    EXPECT_EQ(seeks.back(), 10'000ms);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(drag.dragging());

    seeks.clear();
    drag.down(50, 100, 10'000ms);
    time.advance(10ms);
    // Comes 10 ms after the touch, so the throttle holds it back. The cancel then drops it, yet
    // onEnd still runs, so whoever was told of the start also learns of the end.
    drag.update(60, 100, 10'000ms);
    drag.cancel();
    EXPECT_EQ(seeks, (std::vector<VideoMillis>{5'000ms})) << "a cancel sends no final seek";
    EXPECT_EQ(ends, 2);
}

TEST(VideoFooter, ActionRowKeepsThePillCentredWithSpacers) {
    // With no buttons, a spacer of 44 holds each side, so the pill of 44 + 44 = 88 sits at (400 -
    // 88) / 2 = 156.
    const VideoActionRowLayout bare = layoutVideoActionRow(400, false, false, false, 1.0);
    EXPECT_EQ(bare.leftSpacer, QRectF(0, 0, 44, 44));
    EXPECT_EQ(bare.rightSpacer, QRectF(356, 0, 44, 44));
    EXPECT_EQ(bare.pill, QRectF(156, 0, 88, 44));
    EXPECT_EQ(bare.speed.width(), 44);

    const VideoActionRowLayout full = layoutVideoActionRow(400, true, true, true, 1.5);
    EXPECT_EQ(full.share, QRectF(0, 0, 44, 44));
    EXPECT_EQ(full.edit, QRectF(52, 0, 44, 44));
    EXPECT_EQ(full.remove, QRectF(356, 0, 44, 44));
    EXPECT_FALSE(full.leftSpacer);
    EXPECT_EQ(full.speed.width(), 66);
    EXPECT_EQ(full.pill.width(), 110);
    // The left buttons end at 52 + 44 = 96 and the right one starts at 356. The pill of 110 is
    // centred in the space between them, with 75 px free on either side, not in the whole row.
    EXPECT_DOUBLE_EQ(full.pill.left() - 96, 356 - full.pill.right());
}

} // namespace TOVIK_UNITY_ID
} // namespace

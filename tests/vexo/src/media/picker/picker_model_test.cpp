/*
 * Checks the picker's model against a scripted gallery and camera, a lifecycle switched by hand,
 * and callbacks that record what was picked, offered, dismissed and closed. A test sets the fakes'
 * answers, opens a model, and then either runs a returned task to its end or detaches it and pumps
 * the event loop to see the state halfway. Promises held by the test decide when an answer
 * arrives, which puts refreshes, closing and captures in a chosen order. The fakes outlive each
 * model, so looped cases set them anew and destroy the model before the next case.
 */
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/picker/fake_gallery.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_session.h"
#include "vexo/src/media/picker/media_picker_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Gives the same values as the fake gallery's helper, so listings compare equal: photo(3) has the
// id p3, which the fake resolves to /pictures/p3.jpg.
XAsset photo(int index) {
    return {QStringLiteral("p%1").arg(index), XAssetKind::image, {}, 4, 3};
}

// photos(100, 2) is p100 and p101, which cannot be mistaken for the gallery's default p0 to p4.
std::vector<XAsset> photos(int from, int count) {
    std::vector<XAsset> listed;
    for (int i = from; i < from + count; ++i) {
        listed.push_back(photo(i));
    }
    return listed;
}

// A resumed coroutine may post further work, so a single pass is not enough. The passes do not
// sleep, so steps that may take real time, such as the camera opening, are awaited with waitUntil
// instead.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

// A tile on screen whose snapshots the test can watch: they share the tile's picture, which is
// detached again once no snapshot holds it.
class FakeTile final : public PickerFlightSource {
public:
    QRectF globalRect() const override { return {10, 20, 100, 100}; }
    double radius() const override { return 0; }
    std::shared_ptr<const QImage> snapshot() const override {
        return std::make_shared<const QImage>(picture);
    }
    // Writing to the picture would detach it as well and make this false while a snapshot still
    // lives, so tests leave its pixels alone.
    bool snapshotHeld() const { return !picture.isDetached(); }

    // Needs a size above zero, since a test expects the picture passed on as the origin's opening
    // not to be null.
    QImage picture{4, 4, QImage::Format_RGB32};
};

class PickerModelTest : public ::testing::Test {
protected:
    // Starts a model over the fixture's fakes and settles, so the first listing is in place on
    // return unless the gallery holds it back. What the start should see has to be set beforehand.
    // The services point into the fixture, so the model must not outlive it.
    std::unique_ptr<MediaPickerModel> open(int maxSelection,
                                           std::optional<XAssetKind> filter = std::nullopt) {
        MediaPickerModel::Services services;
        services.gallery = &gallery;
        services.camera = &camera;
        services.lifecycle = &lifecycle;
        // The result decides what follows: after true the picker is dismissed and closes, after
        // false it stays open with its selection.
        services.onPicked = [this](PickedMedia media) -> QCoro::Task<bool> {
            picked.push_back(std::move(media));
            co_return sendResult;
        };
        services.dismiss = [this]() -> QCoro::Task<void> {
            ++dismissed;
            co_return;
        };
        services.onClosed = [this](bool) { ++closedCount; };
        services.pickAlbum = [this](AlbumChoice choice) -> QCoro::Task<std::optional<XAlbum>> {
            offered.push_back(std::move(choice));
            // Copied before the wait, so this call stays tied to the promise it began with, even
            // if a test assigns a new one to albumAnswer meanwhile.
            Promise<std::optional<XAlbum>> answer = albumAnswer;
            co_return co_await answer.result();
        };
        // Copied at this point, so a test has to set cameraHandOff before it calls open.
        services.onCamera = cameraHandOff;
        auto model = std::make_unique<MediaPickerModel>(
            MediaPickerModel::Options{maxSelection, filter}, std::move(services));
        model->start();
        settle();
        return model;
    }

    static QStringList pathsOf(const PickedMedia& media) {
        QStringList paths;
        for (const auto& item : media.items) {
            paths << item.path;
        }
        return paths;
    }

    test::FakeGallery gallery;
    test::ScriptedCamera camera;
    ManualAppLifecycle lifecycle;
    std::vector<PickedMedia> picked;
    bool sendResult = true;
    // What the albums screen was offered each time, and what it answers.
    std::vector<AlbumChoice> offered;
    // A test that opens the albums again assigns a fresh promise first, since the old one already
    // has its answer.
    Promise<std::optional<XAlbum>> albumAnswer;
    // The camera page the live cell opens; none unless a test gives one.
    CameraHandOff cameraHandOff;
    int dismissed = 0;
    // A count and not a flag, so that closing twice would show.
    int closedCount = 0;
};

TEST_F(PickerModelTest, ListsRecentsAndSendsTheSelectionInOrder) {
    auto model = open(10);
    EXPECT_EQ(model->permission(), XGalleryPermission::granted);
    EXPECT_EQ(model->assets().size(), 5U);
    EXPECT_EQ(model->title(), QStringLiteral("Recents"));
    EXPECT_TRUE(model->titleOpensAlbums());
    EXPECT_FALSE(model->toggleVisible());

    // p3 is toggled before p1 and is sent first: the order is that of selecting, not of the
    // listing.
    model->selection().toggle(photo(3));
    model->selection().toggle(photo(1));
    EXPECT_TRUE(model->toggleVisible());
    runTask(model->handleSend());
    ASSERT_EQ(picked.size(), 1U);
    EXPECT_EQ(pathsOf(picked[0]), (QStringList{"/pictures/p3.jpg", "/pictures/p1.jpg"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(closedCount, 1);
    EXPECT_TRUE(model->closed());
}

TEST_F(PickerModelTest, ComingBackKeepsThePickerAndItsSelection) {
    sendResult = false;
    auto model = open(10);
    FakeTile tile;
    // Registered under the id of the photo tapped below, which is how the picked media comes to
    // carry this tile's rectangle and picture as its opening.
    model->sources().add(QStringLiteral("p2"), PickerViewKind::grid, &tile);
    model->selection().toggle(photo(4));
    // A tap sends the tapped photo alone: p4 is selected but is not among the paths, and it is
    // still selected afterwards.
    runTask(model->handleAssetTap(photo(2)));
    ASSERT_EQ(picked.size(), 1U);
    EXPECT_EQ(pathsOf(picked[0]), QStringList{"/pictures/p2.jpg"});
    ASSERT_TRUE(picked[0].origin && picked[0].origin->opening);
    EXPECT_EQ(picked[0].origin->opening->windowRect, QRectF(10, 20, 100, 100));
    EXPECT_FALSE(picked[0].origin->opening->picture.isNull());
    EXPECT_FALSE(model->closed());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->selection().size(), 1);
    EXPECT_EQ(dismissed, 0);
}

TEST_F(PickerModelTest, WithAMaximumOfOneAPickComposesAtOnce) {
    auto model = open(1, XAssetKind::image);
    // No call to handleSend follows: with a maximum of one the toggle itself starts the send, and
    // settling lets it finish.
    model->selection().toggle(photo(2));
    EXPECT_FALSE(model->toggleVisible());
    settle();
    ASSERT_EQ(picked.size(), 1U);
    EXPECT_EQ(pathsOf(picked[0]), QStringList{"/pictures/p2.jpg"});
    EXPECT_EQ(closedCount, 1);
}

// Albums as the albums screen returns them; named, since a coroutine argument converted from a
// temporary is destroyed twice by g++ 12.
std::optional<XAlbum> albumNamed(const char* id, const char* name, int count) {
    return XAlbum{id, name, count};
}

TEST_F(PickerModelTest, ChoosingAlbumsListsThemAndRecentsIsTheDefaultListing) {
    auto model = open(10);
    const auto trip = albumNamed("trip", "Trip", 2);
    const auto recents = albumNamed("recents", "Recents", 5);
    const std::optional<XAlbum> none;
    // The fake serves the same listing whatever album is asked for, so it is swapped before each
    // choice. Which album was asked for shows only in its log.
    gallery.listing = photos(100, 2);
    runTask(model->chooseAlbum(trip));
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));
    EXPECT_EQ(model->assets(), photos(100, 2));
    EXPECT_EQ(model->albumChoice().listedId, QStringLiteral("trip"));

    gallery.listing = photos(0, 5);
    runTask(model->chooseAlbum(recents));
    // Recents is kept as no album at all, so the gallery is asked without an id, which the fake
    // logs as "-".
    EXPECT_FALSE(model->album());
    EXPECT_EQ(model->title(), QStringLiteral("Recents"));
    EXPECT_EQ(model->albumChoice().listedId, std::nullopt);
    // Recents is already listed and an empty answer means no choice, so neither call below reaches
    // the gallery. The log stays at three entries: the start, Trip and Recents.
    const auto asked = gallery.asked.size();
    runTask(model->chooseAlbum(recents));
    runTask(model->chooseAlbum(none)); // back from the albums screen
    EXPECT_EQ(gallery.asked.size(), asked);
    EXPECT_EQ(gallery.asked, (std::vector<QString>{"-", "trip", "-"}));
}

TEST(AlbumChoice, ChecksTheListedAlbumAndRecentsForTheDefaultListing) {
    const XAlbum recents{"recents", "Recents", 5};
    const XAlbum trip{"trip", "Trip", 2};
    struct Case {
        std::optional<QString> listedId;
        // Refers to the two albums above, which outlive the table.
        const XAlbum& album;
        bool checked;
    };
    const Case cases[] = {
        {std::nullopt, recents, true},
        {std::nullopt, trip, false},
        {QStringLiteral("trip"), trip, true},
        {QStringLiteral("trip"), recents, false},
    };
    for (const Case& c : cases) {
        const AlbumChoice choice{{recents, trip}, c.listedId};
        EXPECT_EQ(choice.lists(c.album), c.checked) << c.album.id.toStdString() << " while listing "
                                                    << c.listedId.value_or("-").toStdString();
    }
}

TEST_F(PickerModelTest, OpeningTheAlbumsOffersThemOnceAndListsTheAlbumTapped) {
    auto model = open(10);
    ASSERT_TRUE(model->titleOpensAlbums());
    // Detached because the call waits for albumAnswer, which is completed only further down;
    // runTask would not come back from it.
    detach(model->openAlbums());
    detach(model->openAlbums()); // a second press while they show
    settle();
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_EQ(offered[0].albums, gallery.albumList);
    EXPECT_EQ(offered[0].listedId, std::nullopt);

    // Swapped before the answer is given, since the answer resumes the waiting call and that asks
    // for the album's assets.
    gallery.listing = photos(100, 2);
    albumAnswer.complete(albumNamed("trip", "Trip", 2));
    ASSERT_TRUE(tovik::test::waitUntil([&] { return model->assets() == photos(100, 2); }));
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));

    // Back from the albums: the listing stays, and they open again with Trip listed.
    albumAnswer = {};
    // Completed in advance, so the call below finds its answer ready and runTask can return.
    albumAnswer.complete(std::nullopt);
    const auto asked = gallery.asked.size();
    runTask(model->openAlbums());
    ASSERT_EQ(offered.size(), 2U);
    EXPECT_EQ(offered[1].listedId, QStringLiteral("trip"));
    EXPECT_EQ(gallery.asked.size(), asked);
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));
}

TEST_F(PickerModelTest, AlbumsChosenAfterThePickerClosedListNothing) {
    auto model = open(10);
    detach(model->openAlbums());
    settle();
    ASSERT_EQ(offered.size(), 1U);
    const auto asked = gallery.asked.size();
    // Disposed while openAlbums still waits for its answer. The object stays alive to the end of
    // the test, so the call resumes on a closed picker and must not ask the gallery again.
    model->dispose();
    albumAnswer.complete(albumNamed("trip", "Trip", 2));
    settle();
    EXPECT_EQ(gallery.asked.size(), asked);
}

TEST_F(PickerModelTest, OneAlbumOffersNothing) {
    gallery.albumList = {{"recents", "Recents", 5}};
    auto model = open(10);
    EXPECT_FALSE(model->titleOpensAlbums());
    // albumAnswer is not completed in this test, so runTask returns only because openAlbums ends
    // without offering anything.
    runTask(model->openAlbums());
    EXPECT_TRUE(offered.empty());
}

TEST_F(PickerModelTest, AChangeDuringARefreshDropsTheOlderAnswer) {
    // Set before open, so that the request made at the start is held as well and becomes
    // heldAssets[0].
    gallery.holdAssets = true;
    auto model = open(10);
    ASSERT_EQ(gallery.heldAssets.size(), 1U);
    ASSERT_TRUE(gallery.onChange);
    gallery.onChange();
    settle();
    ASSERT_EQ(gallery.heldAssets.size(), 2U);
    // The answers arrive in reverse: the newer request brings p50 to p52, then the older one
    // brings p0. If the model took whichever came last, it would end with that single photo.
    gallery.heldAssets[1].complete(photos(50, 3));
    settle();
    gallery.heldAssets[0].complete(photos(0, 1));
    settle();
    EXPECT_EQ(model->assets(), photos(50, 3));
}

TEST_F(PickerModelTest, ClosingWhileComposeIsPreparedPushesNothingAndFreesTheSnapshot) {
    auto model = open(10);
    FakeTile tile;
    model->sources().add(QStringLiteral("p1"), PickerViewKind::grid, &tile);
    Promise<void> release;
    // Copies of a promise share one state, so completing release further down wakes the
    // resolveFile call that waits on its own copy.
    gallery.holdFiles = release;
    model->selection().toggle(photo(1));
    detach(model->handleSend());
    settle();
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(tile.snapshotHeld());
    // Cancelled while the file is still being resolved. The send resumes only after the release
    // and finds the picker closed, so nothing is handed over, and by the end no copy of the tile's
    // picture is left.
    detach(model->handleCancel());
    settle();
    release.complete();
    settle();
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(tile.snapshotHeld());
    EXPECT_EQ(closedCount, 1);
}

TEST_F(PickerModelTest, TheLiveCellAndTheBannersFollowPhotoAndCameraAccess) {
    using enum PickerBanner;
    // Set aside because one case empties the camera's list and later cases need it back.
    const std::vector<XCameraDescription> twoCameras = camera.cameras;
    struct Case {
        const char* name;
        XGalleryPermission photos;
        bool cameraAllowed;
        bool camerasListed;
        bool session;
        std::vector<PickerBanner> banners;
        bool placeholder;
    };
    // A live camera needs all three: photo access, full or limited, camera access and a listed
    // camera. Banners appear only with photo access, so a refused camera adds none where the
    // placeholder shows. A missing camera adds no banner either.
    const Case cases[] = {
        {"both allowed", XGalleryPermission::granted, true, true, true, {}, false},
        {"limited photos", XGalleryPermission::limited, true, true, true, {limitedPhotos}, false},
        {"camera refused", XGalleryPermission::granted, false, true, false, {cameraRefused}, false},
        {"limited and refused",
         XGalleryPermission::limited,
         false,
         true,
         false,
         {limitedPhotos, cameraRefused},
         false},
        {"no camera listed", XGalleryPermission::granted, true, false, false, {}, false},
        {"no photos", XGalleryPermission::denied, true, true, false, {}, true},
        {"no photos, camera refused", XGalleryPermission::denied, false, true, false, {}, true},
        {"photos not asked yet", XGalleryPermission::notDetermined, true, true, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gallery.granted = c.photos;
        camera.cameraGranted = c.cameraAllowed;
        camera.cameras = c.camerasListed ? twoCameras : std::vector<XCameraDescription>{};
        auto model = open(10);
        settle();
        // With a session expected, the wait ends as soon as the camera is live and 5 s is only the
        // limit. Without one, the full 100 ms passes to show that none appears, so it is kept
        // short.
        EXPECT_EQ(tovik::test::waitUntil([&] { return model->liveCamera() != nullptr; },
                                         std::chrono::milliseconds(c.session ? 5000 : 100)),
                  c.session);
        EXPECT_EQ(model->cameraAllowed(), c.cameraAllowed);
        EXPECT_EQ(model->banners(), c.banners);
        EXPECT_EQ(model->showsPlaceholder(), c.placeholder);
        // Destroyed before the next case changes the fakes, with a settle so that the work of
        // closing does not run into that case.
        model.reset();
        settle();
    }
}

TEST_F(PickerModelTest, TheLiveCellHoldsTheCameraOnlyWhileThePickerIsInSight) {
    struct Case {
        const char* name;
        // Called with false to take the picker out of sight and then with true to bring it back,
        // on the same model.
        std::function<void(MediaPickerModel&, bool inSight)> set;
    };
    const Case cases[] = {
        {"covered by another screen, or in a minimised window",
         [](MediaPickerModel& model, bool inSight) { model.setShown(inSight); }},
        {"the application in the background",
         [this](MediaPickerModel&, bool inSight) { lifecycle.setResumed(inSight); }},
        {"the albums in the grid's place",
         [this](MediaPickerModel& model, bool inSight) {
             if (inSight) {
                 albumAnswer.complete(std::nullopt);
             } else {
                 // The fresh promise has to be in place before the albums open, as the call copies
                 // it then. Coming back completes that same promise without an album.
                 albumAnswer = {};
                 detach(model.openAlbums());
             }
         }},
        {"the selected strip in the grid's place",
         [](MediaPickerModel& model, bool inSight) {
             // The selected mode is refused while nothing is selected, so a photo is toggled
             // first. It stays selected on the way back, where only the mode changes.
             if (!inSight) {
                 model.selection().toggle(photo(1));
             }
             model.setDisplayMode(inSight ? PickerDisplayMode::all : PickerDisplayMode::selected);
         }},
    };
    // Compares beginnings, so whatever the camera logs after a call's name does not matter.
    const auto count = [this](const char* call) {
        return std::count_if(camera.calls.begin(), camera.calls.end(), [call](const QString& made) {
            return made.startsWith(QLatin1String(call));
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera is shared by all cases, and the previous one left two creates in the log; the
        // counts below start from none.
        camera.calls.clear();
        auto model = open(10);
        ASSERT_TRUE(tovik::test::waitUntil([&] { return model->liveCamera() != nullptr; },
                                           std::chrono::seconds(5)));
        EXPECT_EQ(count("create"), 1);

        c.set(*model, false);
        settle();
        EXPECT_EQ(model->liveCamera(), nullptr);
        EXPECT_EQ(count("dispose"), 1) << "the camera is closed";
        EXPECT_TRUE(model->showsCameraCell()) << "the cell keeps its place meanwhile";

        c.set(*model, true);
        EXPECT_TRUE(tovik::test::waitUntil([&] { return model->liveCamera() != nullptr; },
                                           std::chrono::seconds(5)))
            << "back in sight, the camera opens again";
        // The second create shows that a new camera was opened, and not that the closed one was
        // shown again.
        EXPECT_EQ(count("create"), 2);
        model.reset();
        settle();
    }
}

TEST_F(PickerModelTest, ACaptureNobodyTakesIsDeletedAtOnce) {
    struct Case {
        const char* name;
        // What happens while the camera page is up, before the capture comes back.
        std::function<void(MediaPickerModel&)> meanwhile;
        bool sent;
        bool kept;
    };
    // In the last case sending would succeed, so the file's deletion there comes from the closing
    // alone.
    const Case cases[] = {
        {"sent", [](MediaPickerModel&) {}, true, true},
        {"not sent (the compose page closed, or its chat went away)", [](MediaPickerModel&) {},
         false, false},
        {"the picker closed meanwhile",
         [](MediaPickerModel& model) { detach(model.handleCancel()); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString capture = folder.filePath(QStringLiteral("capture.webp"));
        // An empty file is enough, as only its existence is checked.
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        Promise<std::optional<PickedItem>> taken;
        cameraHandOff = [taken](CameraSession&,
                                CameraCellSource&) -> QCoro::Task<std::optional<PickedItem>> {
            // Captures belong to the lambda and not to the coroutine, so the promise is copied
            // into the coroutine's frame before the wait.
            const Promise<std::optional<PickedItem>> held = taken;
            co_return co_await held.result();
        };
        sendResult = c.sent;
        picked.clear();
        auto model = open(10);
        ASSERT_TRUE(tovik::test::waitUntil([&] { return model->liveCamera() != nullptr; },
                                           std::chrono::seconds(5)));
        // Tapped only once the camera is live, since the hand-off is given its session.
        detach(model->handleCameraTap());
        settle();
        // Runs while the hand-off waits on taken, so that closing gets ahead of the capture.
        c.meanwhile(*model);
        PickedItem item;
        item.path = capture;
        item.isTemporaryCopy = true;
        taken.complete(item);
        settle();
        // A sent capture has to survive, as its path was handed on. The folder is removed only
        // when the case ends, so a file gone by now was deleted by the model.
        EXPECT_EQ(QFile::exists(capture), c.kept);
        model.reset();
        settle();
    }
}

TEST_F(PickerModelTest, TheBannersButtonsEditTheSelectionAndAskForTheCameraAgain) {
    gallery.granted = XGalleryPermission::limited;
    camera.cameraGranted = false;
    auto model = open(10);
    ASSERT_EQ(model->banners(),
              (std::vector{PickerBanner::limitedPhotos, PickerBanner::cameraRefused}));
    EXPECT_FALSE(model->liveCamera());

    runTask(model->handleManageLimited());
    EXPECT_EQ(gallery.limitedPickerShown, 1);
    // Allowed when asked again: the banner goes and the live cell comes.
    runTask(model->handleCameraAccess());
    EXPECT_TRUE(tovik::test::waitUntil([&] { return model->liveCamera() != nullptr; },
                                       std::chrono::seconds(5)));
    // The limited banner stays, because showing the limited picker does not change the permission
    // the fake reports.
    EXPECT_EQ(model->banners(), std::vector{PickerBanner::limitedPhotos});
}

TEST_F(PickerModelTest, WithoutPhotoAccessThereIsNoTitleAndAskingListsAgain) {
    gallery.granted = XGalleryPermission::notDetermined;
    auto model = open(10);
    EXPECT_FALSE(model->title());
    EXPECT_TRUE(model->assets().empty());
    // The fake gives this one value both when read and when requested, so it changes before the
    // model asks.
    gallery.granted = XGalleryPermission::granted;
    runTask(model->handleAllowAccess());
    EXPECT_EQ(gallery.requests, 1);
    EXPECT_EQ(model->assets().size(), 5U);

    // Access granted elsewhere shows when the application comes back to the front.
    gallery.granted = XGalleryPermission::denied;
    // Leaving and returning makes the model read the permission again. It is denied by now, so the
    // five photos listed before are dropped.
    lifecycle.setResumed(false);
    lifecycle.setResumed(true);
    settle();
    EXPECT_TRUE(model->assets().empty());
}

TEST_F(PickerModelTest, TheSelectedViewNeedsASelection) {
    auto model = open(10);
    // Refused without an error: nothing is selected, so the mode stays at all.
    model->setDisplayMode(PickerDisplayMode::selected);
    EXPECT_EQ(model->displayMode(), PickerDisplayMode::all);
    model->selection().toggle(photo(1));
    model->toggleDisplayMode();
    EXPECT_EQ(model->displayMode(), PickerDisplayMode::selected);
    // Deselects the only photo, and the emptied selection puts the mode back to all without a
    // further call.
    model->selection().toggle(photo(1));
    EXPECT_EQ(model->displayMode(), PickerDisplayMode::all);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo

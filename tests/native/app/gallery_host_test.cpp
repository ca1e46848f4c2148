/*
 * Runs App from its library over a generated home folder and checks what the media picker model
 * makes of the gallery plug-in's answers. SetUp writes the files with chosen modification times,
 * starts the host and only then makes the model, waiting for its first page. The tests read assets
 * and albums from the model, toggle a selection or add a file, and turn asset ids back into file
 * names through XGallery. What the model hands out arrives in the fixture's picked and closedSent
 * by way of its callbacks.
 */
#include "native/app/host.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"
#include "vexo/src/media/picker/media_picker_model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;
using namespace std::chrono_literals;

QString appLibraryPathForGallery() {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("libApp.so"));
}

// The program as Orvane runs it, its photo library being a generated Pictures folder of 250
// photos (photo-000.jpg the newest), a Trip folder of two and three clips in Videos; the picker
// model on top of it, as the sheet drives it.
class GalleryHostTest : public ::testing::Test {
protected:
    GalleryHostTest() : host(backends()) {}

    XPlugin::Backends backends() {
        XPlugin::Backends given{[] {
            return std::make_unique<test::MemorySecretBackend>(
                std::make_shared<test::MemorySecretBackend::State>());
        }};
        // These are only paths at this point: SetUp makes the folders later, before the host
        // starts.
        given.libraryRoots = gallery::LibraryRoots{home.filePath(QStringLiteral("Pictures")),
                                                   home.filePath(QStringLiteral("Videos"))};
        return given;
    }

    // A fatal failure here or in a helper keeps the test body from running, but TearDown still
    // runs.
    void SetUp() override {
        QDir(home.path()).mkpath(QStringLiteral("Pictures/Trip"));
        QDir(home.path()).mkpath(QStringLiteral("Videos"));
        QImage picture(64, 48, QImage::Format_RGB32);
        // Ten minutes in the past, so that a file a test writes without setting its time is newer
        // than every generated one.
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        for (int i = 0; i < 250; ++i) {
            picture.fill(QColor::fromHsv(i % 360, 200, 200));
            // The number is padded to three digits and the times step back a second each:
            // photo-007.jpg is 7 seconds older than photo-000.jpg.
            write(QStringLiteral("Pictures/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                  test::jpegWithOrientation(picture, 1), newest.addSecs(-i));
        }
        for (const char* name : {"Trip/beach.jpg", "Trip/hill.jpg"}) {
            // Both get the same time, older than all 250 photos, so their order between themselves
            // is not fixed.
            write(QStringLiteral("Pictures/") + QLatin1String(name),
                  test::jpegWithOrientation(picture, 1), newest.addSecs(-1000));
        }
        for (int i = 0; i < 3; ++i) {
            test::TestVideo clip;
            clip.frames = 10;
            const QString path = home.filePath(QStringLiteral("Videos/clip-%1.mp4").arg(i));
            ASSERT_TRUE(test::writeTestVideo(path, clip));
            // Writing leaves the present time on the clip, which would put it ahead of the photos.
            age(path, newest.addSecs(-2000 - i));
        }
        ASSERT_EQ(host.start(appLibraryPathForGallery()), 0);
        vexo::MediaPickerModel::Services services;
        services.camera = nullptr;
        services.lifecycle = &lifecycle;
        services.onPicked = [this](vexo::PickedMedia media) -> QCoro::Task<bool> {
            picked.push_back(std::move(media));
            co_return true;
        };
        services.onClosed = [this](bool sent) { closedSent = sent; };
        model = std::make_unique<vexo::MediaPickerModel>(
            vexo::MediaPickerModel::Options{10, std::nullopt}, std::move(services));
        model->start();
        // The folders hold 255 files (250 + 2 + 3), so 200 is a first page: photo-000 to
        // photo-199, without Trip or the clips.
        ASSERT_TRUE(waitUntil([&] { return model->assets().size() == 200; }, 20s));
    }

    void TearDown() override {
        // The model is still null when SetUp failed before making it. Disposing it here comes
        // before the members its callbacks write to are destroyed.
        if (model) {
            model->dispose();
        }
    }

    void write(const QString& relative, const QByteArray& bytes, const QDateTime& modified) {
        const QString path = home.filePath(relative);
        ASSERT_TRUE(test::writeBytes(path, bytes));
        age(path, modified);
    }
    // Qt sets a file's time only while it is open, and ReadWrite opens it without emptying it.
    static void age(const QString& path, const QDateTime& modified) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Declared before host, whose initializer calls backends() and needs this folder's path; it is
    // also removed only after the host is gone.
    QTemporaryDir home;
    tovik::test::OfflineServerConfig offline;
    Host host;
    vexo::ManualAppLifecycle lifecycle;
    std::unique_ptr<vexo::MediaPickerModel> model;
    std::vector<vexo::PickedMedia> picked;
    // Empty until onClosed runs, so comparing it with true also proves that the callback came.
    std::optional<bool> closedSent;
};

TEST_F(GalleryHostTest, RecentsListsTwoHundredAndThreePicksGoInTheirOrder) {
    EXPECT_EQ(model->title(), QStringLiteral("Recents"));
    EXPECT_EQ(model->hasPhotos(), true);
    // Neither ascending nor descending, so the result can only match if the order of picking is
    // kept. With the newest first, the index is also the photo's number.
    for (const int index : {5, 0, 17}) {
        model->selection().toggle(model->assets()[std::size_t(index)]);
    }
    runTask(model->handleSend());
    ASSERT_EQ(picked.size(), 1u);
    QStringList names;
    for (const auto& item : picked[0].items) {
        names << QFileInfo(item.path).fileName();
    }
    EXPECT_EQ(names, (QStringList{"photo-005.jpg", "photo-000.jpg", "photo-017.jpg"}));
    EXPECT_EQ(closedSent, true);
}

TEST_F(GalleryHostTest, TheTripAlbumListsOnlyTrip) {
    // A copy, which stays valid whatever chooseAlbum does to the model's list.
    std::optional<vexo::XAlbum> trip;
    for (const auto& album : model->albums()) {
        if (album.name == QLatin1String("Trip")) {
            trip = album;
        }
    }
    ASSERT_TRUE(trip);
    runTask(model->chooseAlbum(trip));
    ASSERT_EQ(model->assets().size(), 2u);
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));
    QStringList names;
    for (const auto& asset : model->assets()) {
        names << QFileInfo(runTask(vexo::XGallery::resolveFile(asset.id))).fileName();
    }
    // Sorted because the two photos share one modification time.
    names.sort();
    EXPECT_EQ(names, (QStringList{"beach.jpg", "hill.jpg"}));
}

TEST_F(GalleryHostTest, APhotoCopiedIntoPicturesShowsWithinASecond) {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Its time is left at the present, so it belongs in front of photo-000.jpg.
    ASSERT_TRUE(test::writeBytes(home.filePath(QStringLiteral("Pictures/new.jpg")),
                                 test::jpegWithOrientation(picture, 1)));
    const QString firstBefore = model->assets().front().id;
    // The test asks for no reload: the change has to reach the model by itself while the wait
    // runs.
    EXPECT_TRUE(waitUntil([&] { return model->assets().front().id != firstBefore; }, 1s));
    EXPECT_EQ(
        QFileInfo(runTask(vexo::XGallery::resolveFile(model->assets().front().id))).fileName(),
        QStringLiteral("new.jpg"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane

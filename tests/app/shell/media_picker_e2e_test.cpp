// The media picker in the running program against the simulator, driven by clicks through the
// window: the test's own home holds a Pictures folder of a dozen generated photos, each one
// colour, and a Trip folder of two older ones. Alice opens the Album tile in her chat with Bob,
// picks three by their rings and sends them through the compose page: Bob receives them in the
// order she picked them. The title's albums list Trip, which shows only its own two. A tap on
// her profile's avatar opens the same sheet for one picture, a 12 MP photo; confirmed on the
// compose page, it becomes the avatar Bob sees, scaled down to 1280 on its longer side.

#include "app/core/users/user_service.h"
#include "app/widgets/buttons.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/picker/album_list.h"
#include "vexo/src/media/picker/albums_view.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

constexpr int kPhotos = 12;
const QSize kPhotoSize(320, 240);
// One photo of the library is as large as a camera's; the others are small.
constexpr int kLargePhoto = 7;
const QSize kLargePhotoSize(4000, 3000);
const QStringList kTripPhotos{QStringLiteral("beach.jpg"), QStringLiteral("hill.jpg")};

// The one colour of photo i (photo 0 is the newest).
QColor photoColour(int index) {
    return QColor::fromHsv(index * 360 / kPhotos, 255, 230);
}

// The picture's middle is `expected`, lossily coded.
void expectMiddleShows(const QImage& image, const QColor& expected) {
    const QColor shown = image.pixelColor(image.rect().center());
    EXPECT_NEAR(shown.red(), expected.red(), 12);
    EXPECT_NEAR(shown.green(), expected.green(), 12);
    EXPECT_NEAR(shown.blue(), expected.blue(), 12);
}

class MediaPickerLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // photo-00.jpg (the newest) to photo-11.jpg, a minute apart, then Trip's, older still.
    void writeLibrary() override {
        const QString& pictures = roots.pictures;
        ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Trip")));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        for (int i = 0; i < kPhotos; ++i) {
            QImage picture(i == kLargePhoto ? kLargePhotoSize : kPhotoSize, QImage::Format_RGB32);
            picture.fill(photoColour(i));
            writePhoto(pictures + QStringLiteral("/photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                       picture, newest.addSecs(-60 * i));
        }
        QImage picture(kPhotoSize, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        for (const QString& name : kTripPhotos) {
            writePhoto(pictures + QStringLiteral("/Trip/") + name, picture, newest.addDays(-1));
        }
    }
    std::size_t listedItems() const override { return std::size_t(kPhotos + kTripPhotos.size()); }
};

TEST_F(MediaPickerLaunchTest, ThreePhotosPickedByTheirRingsReachBobInTheOrderPicked) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    auto page = active<vexo::MediaPickerPage>();
    ASSERT_NE(page, nullptr);
    vexo::MediaPickerModel& model = page->model();
    EXPECT_EQ(model.title(), QStringLiteral("Recents"));

    const std::vector<int> picked{5, 0, 3};
    for (const int index : picked) {
        clickAt(*sheet, sheet->ringRect(index).center());
    }
    ASSERT_EQ(model.selection().size(), 3) << "each ring click selects its photo";
    ASSERT_FALSE(sheet->sendRect().isEmpty()) << "the footer offers Send";
    saveWindow(QStringLiteral("media-picker-three-selected"));
    clickAt(*sheet, sheet->sendRect().center());

    std::shared_ptr<vexo::ComposePage> compose;
    ASSERT_TRUE(waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "the compose page covers the window";
    ASSERT_EQ(compose->model().entries().size(), picked.size());
    auto* caption =
        dynamic_cast<Composer*>(_root->findChild<QWidget*>(QStringLiteral("ComposeCaption")));
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(settles(*caption));
    clickOn(caption->sendButton());
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 20s))
        << "the page closes after sending";
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the sheet slides away";

    std::vector<proto::ContentContentImage> received;
    ASSERT_TRUE(
        waitUntil([&] { return (received = bobsPhotoMessages()).size() >= picked.size(); }, 60s))
        << "Bob receives three photos";
    ASSERT_EQ(received.size(), picked.size());
    for (std::size_t i = 0; i < picked.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "photo " << i << " sent, picked as photo-" << picked[i]);
        const QImage image = downloadAsBob(received[i].image.file());
        ASSERT_EQ(image.size(), kPhotoSize);
        expectMiddleShows(image, photoColour(picked[i]));
    }
}

TEST_F(MediaPickerLaunchTest, TheTitleOpensTheAlbumsAndTripListsOnlyItsOwnPhotos) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    auto page = active<vexo::MediaPickerPage>();
    vexo::MediaPickerModel& model = page->model();

    clickAt(*sheet, sheet->titleRect().center());
    vexo::AlbumsView* albums = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        albums = _root->findChild<vexo::AlbumsView*>(QStringLiteral("AlbumsView"));
        return albums && albums->isVisible();
    })) << "the title opens the albums";
    ASSERT_TRUE(settles(*albums));
    saveWindow(QStringLiteral("media-picker-albums"));
    QStringList names;
    for (const vexo::XAlbum& album : model.albums()) {
        names << album.name;
    }
    ASSERT_EQ(names, (QStringList{"Recents", "Trip"})) << "no videos and no screenshots here";
    vexo::AlbumList& list = albums->list();
    clickAt(list, list.rowRect(int(names.indexOf(QStringLiteral("Trip")))).center());

    ASSERT_TRUE(waitUntil([&] { return model.title() == QStringLiteral("Trip"); }, 10s));
    ASSERT_TRUE(
        waitUntil([&] { return model.assets().size() == std::size_t(kTripPhotos.size()); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return page->nestedScreens().empty(); }, 10s))
        << "back on the grid";
    EXPECT_EQ(listedFileNames(model), kTripPhotos);
}

TEST_F(MediaPickerLaunchTest, AProfilePictureFromThePickerConfirmedOnTheComposePageReachesBob) {
    launchAliceBesideBob({1200, 800});
    const std::int64_t alice = uidOf("alice");
    vexo::PickerSheetView* sheet = openAvatarPicker();
    ASSERT_NE(sheet, nullptr);
    vexo::MediaPickerModel& model = active<vexo::MediaPickerPage>()->model();
    EXPECT_EQ(model.options().maxSelection, 1);
    const int chosen = kLargePhoto;
    ASSERT_EQ(fileNameOf(model.assets()[chosen]), QStringLiteral("photo-07.jpg"));
    clickAt(*sheet, sheet->tileRect(chosen).center());

    std::shared_ptr<vexo::ComposePage> compose;
    ASSERT_TRUE(waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "the picture goes straight to the compose page";
    QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
    ASSERT_NE(strip, nullptr);
    auto* confirm = strip->findChild<PrimaryButton*>();
    ASSERT_NE(confirm, nullptr) << "the page asks for a confirmation";
    ASSERT_TRUE(settles(*confirm));
    clickOn(*confirm);
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 20s));

    const auto& own = app().session().account().auth().user();
    ASSERT_TRUE(waitUntil([&] { return own && own->hasAvatar(); }, 60s))
        << "Alice's profile has the new avatar";
    auto& bobsUsers = bob->graph().services().get<UserService>();
    runTask(bobsUsers.refreshProfiles({alice}));
    ASSERT_TRUE(waitUntil(
        [&] {
            const proto::User* seen = bobsUsers.user(alice);
            return seen && seen->hasAvatar() &&
                   seen->avatar().loRes().file().fileId() == own->avatar().loRes().file().fileId();
        },
        20s))
        << "Bob sees Alice's new avatar";
    const QImage avatar = downloadAsBob(bobsUsers.user(alice)->avatar().loRes());
    EXPECT_EQ(avatar.size(), QSize(1280, 960)) << "the 4000 × 3000 photo scaled to 1280 wide";
    expectMiddleShows(avatar, photoColour(chosen));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

// A new profile picture in the running program against the simulator, driven by clicks through
// the window: a tap on the avatar of Alice's profile opens the picker for one picture; confirmed
// on the compose page, the picture flies onto the avatar, shows there at once under a veil with
// a spinner while it is saved, and stays once saved. A save the service refuses brings the former
// avatar back and says so in a toast.

#include "app/pages/settings/edit_profile_page.h"
#include "app/shell/app_router.h"
#include "app/widgets/buttons.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/image_providers.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "vexo/src/media/compose/compose_page.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr std::uint16_t kUpdateUser = 33;
const QSize kPhotoSize(320, 240);

class ProfileAvatarLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        const QColor colours[] = {QColor(220, 40, 40), QColor(40, 90, 220)};
        for (int i = 0; i < 2; ++i) {
            QImage picture(kPhotoSize, QImage::Format_RGB32);
            picture.fill(colours[i]);
            writePhoto(roots.pictures + QStringLiteral("/photo-%1.jpg").arg(i), picture,
                       newest.addSecs(-60 * i));
        }
    }
    std::size_t listedItems() const override { return 2; }

    EditProfileView* openProfile() {
        app().router().push(
            makeAppRouteParser()->parseRouteInformation(QUrl(QStringLiteral("/settings/profile"))));
        std::shared_ptr<EditProfilePage> profile;
        EXPECT_TRUE(waitUntil(
            [&] { return (profile = active<EditProfilePage>()) && profile->view(); }, 20s));
        return profile ? profile->view() : nullptr;
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }
};

// The picture the avatar shows is the one just picked (not the account's stored one).
bool showsPicked(EditProfileView& view) {
    return dynamic_cast<const InlineImageProvider*>(view.avatar().settings().image.get()) !=
           nullptr;
}

double distance(const QRectF& a, const QRectF& b) {
    return std::abs(a.left() - b.left()) + std::abs(a.top() - b.top()) +
           std::abs(a.right() - b.right()) + std::abs(a.bottom() - b.bottom());
}

TEST_F(ProfileAvatarLaunchTest, APictureTappedInFliesOntoTheAvatarAndShowsWhileItIsSaved) {
    launchAliceBesideBob({1200, 800});
    EditProfileView* view = openProfile();
    ASSERT_NE(view, nullptr);
    const auto& own = app().session().account().auth().user();
    ASSERT_TRUE(own && !own->hasAvatar()) << "Alice starts without a picture";

    const struct {
        const char* name;
        int photo;
        bool refused;
    } cases[] = {{"refused", 0, true}, {"saved", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            sim->faults().script(kUpdateUser, {.status = 500});
        }
        EditableAvatar& avatar = view->editableAvatar();
        ASSERT_TRUE(settles(avatar));
        EXPECT_FALSE(avatar.busy());
        clickOn(avatar);

        vexo::PickerSheetView* sheet = risenSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(active<vexo::MediaPickerPage>()->model().options().maxSelection, 1);
        clickAt(*sheet, sheet->tileRect(c.photo).center());
        std::shared_ptr<vexo::ComposePage> compose;
        ASSERT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s));
        QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
        ASSERT_NE(strip, nullptr);
        auto* confirm = strip->findChild<PrimaryButton*>();
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(settles(*confirm));

        // What the avatar shows at each change of the editor, from the confirmation on.
        bool veiledWithTheNewPicture = false;
        const auto watching = vexo::subscribe(view->model(), [&] {
            veiledWithTheNewPicture |= view->editableAvatar().busy() && showsPicked(*view);
        });
        QWidget* pageView = _root->findChild<QWidget*>(QStringLiteral("ComposePage"));
        ASSERT_NE(pageView, nullptr);
        const QPoint pageAt = pageView->mapToGlobal(QPoint(0, 0));
        clickOn(*confirm);
        // Every frame of the close, until the page is gone: where the picture flies.
        std::vector<QRectF> flown;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (const auto& frame = compose->closeFrame();
                    frame && (flown.empty() || flown.back() != frame->rect)) {
                    flown.push_back(frame->rect);
                }
                return compose->popped() &&
                       _root->findChild<QWidget*>(QStringLiteral("ComposePage")) == nullptr;
            },
            20s))
            << "the compose page closes";
        ASSERT_FALSE(flown.empty()) << "the picture flies";
        const QRectF landing =
            QRectF(avatar.mapToGlobal(avatar.visualRect().topLeft()), avatar.visualRect().size())
                .translated(-QPointF(pageAt));
        EXPECT_LT(distance(flown.back(), landing), 4.0) << "it lands on the avatar";
        for (std::size_t i = 1; i < flown.size(); ++i) {
            EXPECT_LE(distance(flown[i], landing), distance(flown[i - 1], landing) + 1.0)
                << "frame " << i << " flies towards the avatar";
        }

        ASSERT_TRUE(waitUntil([&] { return !view->model().uploading(); }, 60s));
        watching();
        EXPECT_TRUE(veiledWithTheNewPicture)
            << "the new picture shows under the veil while it is saved";
        EXPECT_FALSE(avatar.busy());
        if (c.refused) {
            EXPECT_EQ(toastText(), QStringLiteral("Couldn't save, please try again"));
            EXPECT_FALSE(showsPicked(*view)) << "the former avatar is back";
            EXPECT_FALSE(own->hasAvatar());
        } else {
            EXPECT_TRUE(showsPicked(*view)) << "the new picture stays";
            EXPECT_TRUE(waitUntil([&] { return own && own->hasAvatar(); }, 20s));
            EXPECT_TRUE(waitUntil([&] { return view->avatar().showsPicture(); }, 20s));
            saveWindow(QStringLiteral("profile-avatar-saved"));
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

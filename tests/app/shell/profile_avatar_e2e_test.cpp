// A new profile picture in the running program against the simulator, driven by clicks through
// the window: a tap on the avatar of Alice's profile opens the picker for one picture; confirmed
// on the compose page, the picture flies onto the avatar, shows there at once under a veil with
// a spinner while it is saved, and stays once saved. A save the service refuses brings the former
// avatar back and says so in a toast.

#include "app/core/db/local_db.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/shell/app_router.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_flight.h"
#include "vexo/src/media/picker/media_picker_page.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

// Key under which saving the profile is scripted: the refused round hands it to the simulator's
// faults, to be answered with status 500.
constexpr std::uint16_t kUpdateUser = 33;
const QSize kPhotoSize(320, 240);

class ProfileAvatarLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // The files differ in colour and age: photo-0 is red and ten minutes old, photo-1 blue and
    // eleven. The tests name a picture by its tile, newest first, so tile 0 is photo-0 and tile 1
    // is photo-1; changing the ages would change which picture a tile index means.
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
    // Has to agree with the number of files writeLibrary() makes; a fixture that adds a file
    // overrides both.
    std::size_t listedItems() const override { return 2; }

    // Goes in by route and waits until the page is the active screen and has built its view. A
    // timeout records a failure without ending the test and returns null, so callers assert on the
    // result. The pointer is plain and keeps nothing alive.
    EditProfileView* openProfile() {
        app().router().push(
            makeAppRouteParser()->parseRouteInformation(QUrl(QStringLiteral("/settings/profile"))));
        std::shared_ptr<EditProfilePage> profile;
        EXPECT_TRUE(waitUntil(
            [&] { return (profile = active<EditProfilePage>()) && profile->view(); }, 20s));
        return profile ? profile->view() : nullptr;
    }

    // Empty when no toast is up, so callers can compare the text without asking for the toast
    // first.
    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }
};

// The picture the avatar shows is the one just picked (not the account's stored one).
bool showsPicked(EditProfileView& view) {
    // Told by the type of the image provider, not by pixels. An avatar without an image has a null
    // provider, for which the cast gives null and the answer is false.
    return dynamic_cast<const InlineImageProvider*>(view.avatar().settings().image.get()) !=
           nullptr;
}

// Adds up how far the four edges are apart, so it covers place and size together. A rectangle of
// the right size but 3 too far right is off by 3 at the left and 3 at the right edge, which makes
// 6; the landing limit of 4.0 therefore allows a sideways shift of less than 2.
double distance(const QRectF& a, const QRectF& b) {
    return std::abs(a.left() - b.left()) + std::abs(a.top() - b.top()) +
           std::abs(a.right() - b.right()) + std::abs(a.bottom() - b.bottom());
}

TEST_F(ProfileAvatarLaunchTest, APictureTappedInFliesOntoTheAvatarAndShowsWhileItIsSaved) {
    launchAliceBesideBob({1200, 800});
    EditProfileView* view = openProfile();
    ASSERT_NE(view, nullptr);
    // Both rounds read the account's user through this reference. It has to start without a
    // picture, or the refused round could not tell by hasAvatar() that nothing was saved.
    const auto& own = app().session().account().auth().user();
    ASSERT_TRUE(own && !own->hasAvatar()) << "Alice starts without a picture";

    // The refusal runs first, while the account has no picture: after the saved round its check
    // that hasAvatar() is still false could not hold.
    const struct {
        const char* name;
        int photo;
        bool refused;
    } cases[] = {{"refused", 0, true}, {"saved", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            // Set before the picture is chosen, so that it is in place when the save goes out. The
            // loop does not clear it, so the saved round counts on this round's save having used
            // it up.
            sim->faults().script(kUpdateUser, {.status = 500});
        }
        EditableAvatar& avatar = view->editableAvatar();
        ASSERT_TRUE(settles(avatar));
        EXPECT_FALSE(avatar.busy());
        clickOn(avatar);

        vexo::PickerSheetView* sheet = risenSheet();
        ASSERT_NE(sheet, nullptr);
        // The limit of one is what lets the single tap below lead straight to the compose page,
        // with no further step in the picker.
        EXPECT_EQ(active<vexo::MediaPickerPage>()->model().options().maxSelection, 1);
        clickAt(*sheet, sheet->tileRect(c.photo).center());
        std::shared_ptr<vexo::ComposePage> compose;
        ASSERT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s));
        QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
        ASSERT_NE(strip, nullptr);
        // Searched for inside the strip, so that a PrimaryButton elsewhere in the window is not
        // taken for the one that confirms.
        auto* confirm = strip->findChild<PrimaryButton*>();
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(settles(*confirm));

        // What the avatar shows at each change of the editor, from the confirmation on.
        bool veiledWithTheNewPicture = false;
        // Subscribed before the click, because the veil may come and go between two polls of a
        // wait. Each change of the model is sampled, and once veil and picked picture have been
        // seen together the flag stays true. The callback writes to a local of this round, so the
        // subscription has to end within it.
        const auto watching = vexo::subscribe(view->model(), [&] {
            veiledWithTheNewPicture |= view->editableAvatar().busy() && showsPicked(*view);
        });
        QWidget* pageView = _root->findChild<QWidget*>(QStringLiteral("ComposePage"));
        ASSERT_NE(pageView, nullptr);
        // Read before the click: the frames of the flight are measured from the page's corner, and
        // the page widget is gone by the time the landing place is worked out.
        const QPoint pageAt = pageView->mapToGlobal(QPoint(0, 0));
        clickOn(*confirm);
        // Every frame of the close, until the page is gone: where the picture flies.
        std::vector<QRectF> flown;
        // The condition also does the recording. Each poll adds the current frame unless it equals
        // the last one, so a frame seen twice counts once. The wait ends when the page is popped
        // and its widget is gone too; the shared pointer keeps the page object readable until
        // then.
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
        // Brings the avatar into the coordinates of the recorded frames: its corner on the screen
        // less the page's corner. With the avatar at (500, 300) and the page at (100, 50), the
        // picture should land at (400, 250).
        const QRectF landing =
            QRectF(avatar.mapToGlobal(avatar.visualRect().topLeft()), avatar.visualRect().size())
                .translated(-QPointF(pageAt));
        EXPECT_LT(distance(flown.back(), landing), 4.0) << "it lands on the avatar";
        // A frame may be up to 1.0 farther from the avatar than the one before, so a small wobble
        // passes while a detour fails. With a single frame there is nothing to compare.
        for (std::size_t i = 1; i < flown.size(); ++i) {
            EXPECT_LE(distance(flown[i], landing), distance(flown[i - 1], landing) + 1.0)
                << "frame " << i << " flies towards the avatar";
        }

        // Uploading ends for a refused save as well as for a good one, so both rounds wait here
        // before their outcomes are checked.
        ASSERT_TRUE(waitUntil([&] { return !view->model().uploading(); }, 60s));
        // Ends the subscription before the flag it writes to goes out of scope.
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
            // The account's user may be updated a little after the upload is over, so this is
            // waited for, not read once.
            EXPECT_TRUE(waitUntil([&] { return own && own->hasAvatar(); }, 20s));
            // showsPicked() tells which provider is set, not that a picture is on display, so the
            // avatar itself is asked before the window is saved.
            EXPECT_TRUE(waitUntil([&] { return view->avatar().showsPicture(); }, 20s));
            saveWindow(QStringLiteral("profile-avatar-saved"));
        }
    }
}

// With one picture to choose, choosing it opens the compose page over the picker, the picture
// flying out of its tile: Back returns to the picker with it still chosen, where choosing
// another does nothing; a tap on its tile opens the page on it again, and Confirm closes both.
TEST_F(ProfileAvatarLaunchTest, BackOnTheComposePageReturnsToThePickerWithThePictureChosen) {
    launchAliceBesideBob({1200, 800});
    EditProfileView* view = openProfile();
    ASSERT_NE(view, nullptr);
    EditableAvatar& avatar = view->editableAvatar();
    ASSERT_TRUE(settles(avatar));
    clickOn(avatar);
    vexo::PickerSheetView* sheet = risenSheet();
    ASSERT_NE(sheet, nullptr);
    // Held as a shared pointer so that popped() can still be asked after the router has let the
    // picker go.
    const auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    vexo::MediaPickerModel& model = picker->model();
    // Asset 1 is the picture behind ring 1 and tile 1, which are clicked below. Its id is what the
    // selection is compared with.
    const QString chosen = model.assets()[1].id;
    // Both halves are needed: the size rules out a second picture beside it, the index rules out a
    // different one in its place.
    const auto onlyChosen = [&] {
        return model.selection().size() == 1 && model.selection().indexOf(chosen).has_value();
    };
    // Waits for the page and for the end of its opening flight, which may not exist yet when the
    // page first becomes active. A lambda that returns a value cannot use ASSERT, so a timeout is
    // recorded and the callers check the pointer.
    const auto composeLands = [&] {
        std::shared_ptr<vexo::ComposePage> compose;
        EXPECT_TRUE(waitUntil(
            [&] {
                compose = active<vexo::ComposePage>();
                return compose && compose->tileFlight() && compose->tileFlight()->landed();
            },
            20s))
            << "the picture flies out of its tile into the page";
        EXPECT_FALSE(picker->popped()) << "the picker stays under the page";
        return compose;
    };

    clickAt(*sheet, sheet->ringRect(1).center());
    const std::shared_ptr<vexo::ComposePage> opened = composeLands();
    ASSERT_NE(opened, nullptr);
    closeCompose(opened);
    // A fatal failure inside closeCompose() leaves that helper but not the test, so it has to be
    // looked for here.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(active<vexo::MediaPickerPage>(), picker) << "Back brings the picker back";
    EXPECT_TRUE(onlyChosen()) << "with the picture still chosen";
    EXPECT_FALSE(view->model().uploading());

    // The selection is already full with one picture. The click must neither replace it nor open a
    // page, which is why the picker has to be the active screen still.
    clickAt(*sheet, sheet->ringRect(0).center());
    EXPECT_TRUE(onlyChosen()) << "another cannot be chosen beside it";
    EXPECT_EQ(active<vexo::MediaPickerPage>(), picker);

    clickAt(*sheet, sheet->tileRect(1).center());
    const std::shared_ptr<vexo::ComposePage> compose = composeLands();
    ASSERT_NE(compose, nullptr);
    QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
    ASSERT_NE(strip, nullptr);
    auto* confirm = strip->findChild<PrimaryButton*>();
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(settles(*confirm));
    clickOn(*confirm);
    // Confirm has two screens to close where Back closed one, so both are asked.
    EXPECT_TRUE(waitUntil([&] { return picker->popped() && compose->popped(); }, 20s))
        << "Confirm closes the page and the picker";
    EXPECT_TRUE(waitUntil([&] { return showsPicked(*view); }, 20s))
        << "the avatar shows the chosen picture";
}

// Key for scripting the saving of a group: status 500 in the refused round, a delay in the saved
// one.
constexpr std::uint16_t kUpdateGroup = 54;

// The library of the profile's tests and, oldest, a photo whose file is over the 20 MiB a group
// avatar may start from.
class GroupAvatarLaunchTest : public ProfileAvatarLaunchTest {
protected:
    void writeLibrary() override {
        ProfileAvatarLaunchTest::writeLibrary();
        QImage picture(kPhotoSize, QImage::Format_RGB32);
        picture.fill(QColor(40, 200, 90));
        const QString large = roots.pictures + QStringLiteral("/large.jpg");
        writePhoto(large, picture, QDateTime::currentDateTimeUtc().addSecs(-3600));
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Makes the file 22,020,096 bytes longer, past the 20,971,520 of 20 MiB. The zeros follow
        // the end of the JPEG data, where decoders don't look, so the picker can still show the
        // picture.
        ASSERT_EQ(file.write(QByteArray(21 * 1024 * 1024, '\0')), 21 * 1024 * 1024);
        // Appending has made the file the newest. Set back to an hour ago it is listed last, as
        // tile 2, and the other two keep tiles 0 and 1.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    std::size_t listedItems() const override { return 3; }

    // The Tea Room's details, which Alice owns.
    GroupDetailView* openTeaRoomDetails() {
        // Zero stands for not found. The group may reach the local database some time after
        // launch, so the groups are read again at each poll until one with that name turns up.
        std::int64_t gid = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& group : app().session().account().db().getAllGroups()) {
                    if (group.name() == QStringLiteral("Tea Room")) {
                        gid = group.gid();
                    }
                }
                return gid > 0;
            },
            20s));
        app().router().push(
            makeAppRouteParser()->parseRouteInformation(QUrl(QStringLiteral("/g/%1").arg(gid))));
        std::shared_ptr<GroupDetailPage> page;
        EXPECT_TRUE(
            waitUntil([&] { return (page = active<GroupDetailPage>()) && page->view(); }, 20s));
        return page ? page->view() : nullptr;
    }
};

// The header's avatar is the owner's to change: its badge says so; Back on the compose page
// returns to the picker, and a picture confirmed there flies onto it and shows there at once under
// the veil while it is saved; a save the service refuses brings the former one back with "Couldn't
// save", and so does a picture too large to start from, at once.
TEST_F(GroupAvatarLaunchTest, APictureFliesOntoTheGroupsAvatarAndShowsWhileItIsSaved) {
    launchAliceBesideBob({1200, 800});
    GroupDetailView* view = openTeaRoomDetails();
    ASSERT_NE(view, nullptr);
    // The header is built again as the page changes: the avatar is looked up each time.
    const auto avatar = [&] { return view->editableAvatar(); };
    ASSERT_NE(avatar(), nullptr) << "the owner's avatar can be changed";
    // The header may have no avatar at the moment of asking, which counts as not showing the
    // picked one.
    const auto showsPickedPicture = [&] {
        EditableAvatar* shown = avatar();
        return shown && dynamic_cast<const InlineImageProvider*>(
                            shown->child().settings().image.get()) != nullptr;
    };

    enum class Outcome { refused, saved, tooLarge };
    using enum Outcome;
    // The saved round comes last because its picture stays on the avatar, while the other two
    // rounds end by checking that no picked picture is shown.
    const struct {
        const char* name;
        int photo;
        Outcome outcome;
    } cases[] = {{"refused", 0, refused}, {"too large", 2, tooLarge}, {"saved", 1, saved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the round before has scripted, so that each round meets its own fault or
        // none.
        sim->faults().clear();
        if (c.outcome == refused) {
            sim->faults().script(kUpdateGroup, {.status = 500});
        } else if (c.outcome == saved) {
            // Slow enough to see the veil.
            sim->faults().script(kUpdateGroup, {.delay = 1500ms});
        }
        // Replaces the toast of the round before. Without this the too large round would find the
        // refused round's "Couldn't save" still up and pass before anything had happened.
        app().toast().show(QStringLiteral("-"));
        // Given as a lookup, not a reference, since the header may be rebuilt while this waits.
        ASSERT_TRUE(settles([&]() -> QWidget* { return avatar(); }));
        EXPECT_FALSE(avatar()->busy());
        clickOn([&]() -> QWidget* { return avatar(); });
        vexo::PickerSheetView* sheet = risenSheet();
        ASSERT_NE(sheet, nullptr);
        clickAt(*sheet, sheet->tileRect(c.photo).center());
        // No fault is scripted for this round, so the message cannot come from a scripted refusal.
        // There is no compose page to confirm either, and the round ends here.
        if (c.outcome == tooLarge) {
            EXPECT_TRUE(waitUntil(
                [&] { return toastText() == QStringLiteral("Couldn't save, please try again"); },
                20s))
                << "a picture over 20 MiB cannot be saved";
            EXPECT_EQ(active<vexo::ComposePage>(), nullptr);
            EXPECT_FALSE(showsPickedPicture());
            continue;
        }
        std::shared_ptr<vexo::ComposePage> compose;
        ASSERT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s));
        if (c.outcome == saved) {
            // Back to the picker first, then the same picture again.
            const auto picker = std::dynamic_pointer_cast<vexo::MediaPickerPage>(
                app().router().hosted()[app().router().hosted().size() - 2]);
            ASSERT_NE(picker, nullptr) << "the page opens over the picker";
            closeCompose(compose);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(active<vexo::MediaPickerPage>(), picker) << "Back brings the picker back";
            EXPECT_FALSE(avatar()->busy());
            clickAt(*sheet, sheet->tileRect(c.photo).center());
            // The closed page may still be the active screen for a moment, so a page that is
            // already popped does not count as the new one.
            ASSERT_TRUE(waitUntil(
                [&] {
                    compose = active<vexo::ComposePage>();
                    return compose && !compose->popped();
                },
                20s));
        }
        QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
        ASSERT_NE(strip, nullptr);
        auto* confirm = strip->findChild<PrimaryButton*>();
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(settles(*confirm));
        QWidget* pageView = _root->findChild<QWidget*>(QStringLiteral("ComposePage"));
        ASSERT_NE(pageView, nullptr);
        const QPoint pageAt = pageView->mapToGlobal(QPoint(0, 0));
        bool veiledWithTheNewPicture = false;
        clickOn(*confirm);
        std::vector<QRectF> flown;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (const auto& frame = compose->closeFrame();
                    frame && (flown.empty() || flown.back() != frame->rect)) {
                    flown.push_back(frame->rect);
                }
                // Sampled during the close as well as after it: the refused save has no delay and
                // may be over before the page is gone.
                veiledWithTheNewPicture |= avatar() && avatar()->busy() && showsPickedPicture();
                return compose->popped() &&
                       _root->findChild<QWidget*>(QStringLiteral("ComposePage")) == nullptr;
            },
            20s))
            << "the compose page closes";
        ASSERT_FALSE(flown.empty()) << "the picture flies";
        // The avatar is looked up again after the close, because the one clicked at the start may
        // have been replaced.
        const QRectF landing = QRectF(avatar()->mapToGlobal(avatar()->visualRect().topLeft()),
                                      avatar()->visualRect().size())
                                   .translated(-QPointF(pageAt));
        EXPECT_LT(distance(flown.back(), landing), 4.0) << "it lands on the avatar";
        ASSERT_TRUE(waitUntil(
            [&] {
                veiledWithTheNewPicture |= avatar() && avatar()->busy() && showsPickedPicture();
                return !view->model().avatarBusy();
            },
            60s));
        EXPECT_TRUE(veiledWithTheNewPicture)
            << "the new picture shows under the veil while it is saved";
        // The model is done before the header need have followed, so the widget itself is waited
        // for.
        ASSERT_TRUE(waitUntil([&] { return avatar() && !avatar()->busy(); }));
        if (c.outcome == refused) {
            EXPECT_EQ(toastText(), QStringLiteral("Couldn't save, please try again"));
            EXPECT_FALSE(showsPickedPicture()) << "the former avatar is back";
        } else {
            EXPECT_TRUE(showsPickedPicture()) << "the new picture stays";
            saveWindow(QStringLiteral("group-avatar-saved"));
        }
    }
    sim->faults().clear();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

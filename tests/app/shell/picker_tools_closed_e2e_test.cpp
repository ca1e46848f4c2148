// The picker, its compose page on a photo the picker lends it, and a crop or draw tool above
// both, closed all at once from outside in the running program: by a tapped notification of the
// chat underneath, by the chat's group closing its pages as Carol is removed from it, and by a
// link home. The tools keep painting while they slide away after the picker has gone; the photo
// they edit stays with them until the last of them has gone.

#include "app/core/groups/groups_service.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/home/home_page.h"
#include "shared/proto/messages/group_service.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/media/compose/crop_tool_screen.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/notifications/x_notifications.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// The desktop's notifications as the program's channel meets them. The program listens to their
// events once per process, so the sink of the taps lives as long as the process too.
std::optional<vexo::EventSink>& notificationTaps() {
    static auto* const sink = [] {
        auto* kept = new std::optional<vexo::EventSink>;
        vexo::EventChannel(test::pickerPluginHost().host(), vexo::XNotifications::kEventChannel)
            .setStreamHandler(
                {.onListen = [kept](const vexo::Value&,
                                    vexo::EventSink events) -> std::optional<vexo::PlatformError> {
                     *kept = events;
                     return std::nullopt;
                 },
                 .onCancel = {}});
        return kept;
    }();
    return *sink;
}

enum class Tool { crop, draw };

class PickerToolsClosedLaunchTest : public test::MediaPickerLaunchFixture {
public:
    // The three ways in from outside.

    // The desktop tells the program that its notification of the group was clicked.
    void tapNotificationOfTheGroup() {
        ASSERT_TRUE(waitUntil([] { return notificationTaps().has_value(); }, 10s))
            << "the program listens to the notifications' taps";
        notificationTaps()->success(
            vexo::ValueMap{{QStringLiteral("type"), vexo::Value(QStringLiteral("tap"))},
                           {QStringLiteral("data"),
                            vexo::ValueMap{{QStringLiteral("dialogId"), vexo::Value(group)}}}});
    }

    void bobRemovesCarol() {
        proto::DeleteGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(teaRoom()));
        request.setMembers({static_cast<std::int32_t>(uidOf("carol"))});
        runTask(bob->graph().client().deleteGroupMembers(request));
    }

    // A link home, as the desktop hands the program a link it was opened with.
    void openLinkHome() {
        vexo::MethodChannel navigation(messengers.host(), QStringLiteral("vexo/navigation"),
                                       vexo::JsonMethodCodec::instance());
        runTask(navigation.invoke(QStringLiteral("pushRoute"), vexo::Value(QStringLiteral("/"))));
    }

protected:
    void SetUp() override {
        test::MediaPickerLaunchFixture::SetUp();
        notificationTaps(); // before the program listens
    }

    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        QImage photo(QSize(1200, 900), QImage::Format_RGB32);
        photo.fill(QColor(40, 90, 200));
        writePhoto(roots.pictures + QStringLiteral("/photo.jpg"), photo,
                   QDateTime::currentDateTimeUtc().addSecs(-600));
    }
    std::size_t listedItems() const override { return 1; }

    // Carol's program in a narrow window, where her group's chat covers the list.
    void launchCarol() {
        launchBesideBob("carol", "carol123", {420, 800});
        ASSERT_TRUE(waitUntil([&] { return teaRoom() > 0; }, 20s)) << "Bob holds the Tea Room";
        group = QStringLiteral("G-%1").arg(teaRoom());
    }

    // The Tea Room's gid as Bob's client knows it; 0 until it does.
    std::int64_t teaRoom() {
        for (const auto& known : bob->graph().services().get<GroupsService>().groupsById()) {
            if (known.name() == QStringLiteral("Tea Room")) {
                return known.gid();
            }
        }
        return 0;
    }

    // The tool's screen once its view covers the window.
    vexo::ScreenPtr openTool(Tool tool) {
        clickCommand(tool == Tool::crop ? vexo::MediaGlyph::crop : vexo::MediaGlyph::draw);
        const QString name =
            tool == Tool::crop ? QStringLiteral("CropTool") : QStringLiteral("DrawTool");
        vexo::ScreenPtr screen;
        EXPECT_TRUE(waitUntil(
            [&] {
                screen = app().router().activeScreen();
                const bool isTool =
                    tool == Tool::crop
                        ? dynamic_cast<vexo::CropToolScreen*>(screen.get()) != nullptr
                        : dynamic_cast<vexo::DrawToolScreen*>(screen.get()) != nullptr;
                QWidget* view = named(name);
                return isTool && view && view->isVisible() && settles(*view);
            },
            20s))
            << "the tool covers the window";
        return screen;
    }

    QString group;
};

struct ClosedAtOnce {
    const char* name;
    Tool tool;
    // Closes everything above the chat (or above the home) at once.
    void (PickerToolsClosedLaunchTest::*close)();
    // Whether the screen on top afterwards is the one expected.
    bool (*thenShows)(const vexo::Screen&);
};

bool isChat(const vexo::Screen& screen) {
    return dynamic_cast<const ChatPage*>(&screen) != nullptr;
}
bool isHome(const vexo::Screen& screen) {
    return dynamic_cast<const HomePage*>(&screen) != nullptr;
}

class PickerToolsClosedAtOnce : public PickerToolsClosedLaunchTest,
                                public ::testing::WithParamInterface<ClosedAtOnce> {};

const ClosedAtOnce kClosings[] = {
    {"NotificationOverCrop", Tool::crop, &PickerToolsClosedLaunchTest::tapNotificationOfTheGroup,
     isChat},
    {"NotificationOverDraw", Tool::draw, &PickerToolsClosedLaunchTest::tapNotificationOfTheGroup,
     isChat},
    {"GroupClosingOverCrop", Tool::crop, &PickerToolsClosedLaunchTest::bobRemovesCarol, isChat},
    {"GroupClosingOverDraw", Tool::draw, &PickerToolsClosedLaunchTest::bobRemovesCarol, isChat},
    {"LinkHomeOverCrop", Tool::crop, &PickerToolsClosedLaunchTest::openLinkHome, isHome},
    {"LinkHomeOverDraw", Tool::draw, &PickerToolsClosedLaunchTest::openLinkHome, isHome},
};

TEST_P(PickerToolsClosedAtOnce, TheToolsGoWithThePhotoTheyEditAndNothingRunsOnWhatIsGone) {
    const ClosedAtOnce& closing = GetParam();
    launchCarol();
    ASSERT_FALSE(HasFatalFailure());
    vexo::PickerSheetView* sheet = openPickerFromChat(group);
    ASSERT_NE(sheet, nullptr);
    std::weak_ptr<vexo::MediaPickerPage> picker = active<vexo::MediaPickerPage>();
    clickAt(*sheet, sheet->tileRect(0).center());
    auto compose = composePageWith(1);
    ASSERT_NE(compose, nullptr);
    std::weak_ptr<vexo::ComposeEntry> entry = compose->model().entries().front();
    std::weak_ptr<vexo::Screen> tool = openTool(closing.tool);
    ASSERT_FALSE(tool.expired());
    compose.reset();

    ASSERT_NO_FATAL_FAILURE((this->*closing.close)());
    EXPECT_TRUE(waitUntil(
        [&] {
            // As the program's own loop does: what the stack let go of goes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const vexo::ScreenPtr& top = app().router().activeScreen();
            return picker.expired() && tool.expired() && top && closing.thenShows(*top);
        },
        20s))
        << "the picker and the tool are gone, and what lay under them shows";
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return entry.expired();
        },
        10s))
        << "the photo went with the last screen that used it";
}

INSTANTIATE_TEST_SUITE_P(ThreeWaysTwoTools, PickerToolsClosedAtOnce, ::testing::ValuesIn(kClosings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

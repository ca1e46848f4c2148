// What opens and closes with a size motion in the running program's chat: the pin banner under
// the bar (the mute line under it and the stream follow it) and the suggestions above the
// composer. Each starts from the height it had, is part way at the motion's middle and rests at
// its new height once the motion's time has passed.
//
// Time is the test's: frames come only when it says, so the start and the middle of a motion
// are seen as they are.

#include "app/core/design/design_text.h"
#include "app/net/client.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/suggestion_panel.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/shell/look_pictures.h"
#include "tests/support/fake_time.h"

#include <QTest>

#include <gtest/gtest.h>
#include <optional>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

class ChatSizeMotionLaunchTest : public test::ChatLaunchTest {
protected:
    void TearDown() override {
        if (time) {
            closeApp(&*time); // the program ends while the test's time still runs
            time.reset();
        }
        ChatLaunchTest::TearDown();
    }

    // Waits for `condition` while timers run but no frame comes: what animates stays at its
    // start.
    bool waitWithoutFrames(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                time->advance(20ms);
                return condition();
            },
            20s);
    }

    // The motion of `shown` from `from` to `to` over `duration`: at its start it shows `from`,
    // at its middle something strictly between, and after it `to`.
    void expectMotion(const std::function<double()>& shown, double from, double to,
                      std::chrono::milliseconds duration,
                      const std::function<void()>& atMiddle = {}) {
        EXPECT_NEAR(shown(), from, 0.5) << "at the start";
        time->frame(16ms); // the motion's first frame shows its start
        time->frame(duration / 2);
        if (atMiddle) {
            atMiddle();
        }
        const double middle = shown();
        EXPECT_GT(std::abs(middle - from), 1) << "moved by the middle: " << middle;
        EXPECT_GT(std::abs(to - middle), 1) << "not there by the middle: " << middle;
        test::runFrames(*time, duration);
        EXPECT_NEAR(shown(), to, 0.5) << "at the end";
    }

    // The group Bob and Alice share.
    std::optional<QString> sharedGroup() {
        for (const auto& dialog : bob->graph().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog)) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    void bobPins(const QString& dialogId, std::int64_t messageId, bool cancel) {
        proto::PinMessageReq request;
        request.setDialogId(dialogId);
        request.setMessageId(static_cast<std::int32_t>(messageId));
        if (cancel) {
            request.setCancel(true);
        }
        test::runTask(bob->graph().client().pinMessage(request));
    }

    void bobMutesAll(const QString& dialogId, bool on) {
        proto::UpdateGroupReq request;
        request.setGid(dialogId.mid(2).toInt());
        request.setField(proto::UpdateGroupReqFieldMuteAll{on});
        test::runTask(bob->graph().client().updateGroup(request));
    }

    QWidget& window() { return *_root; }
    void saveWindow(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        window().grab().save(screens.filePath(name + QStringLiteral(".png")));
    }

    std::optional<test::FakeTime> time;
};

TEST_F(ChatSizeMotionLaunchTest, ThePinBannerComesAndGoesWithItsSizeMotion) {
    launchAliceBesideBob({420, 800});
    const std::optional<QString> group = sharedGroup();
    ASSERT_TRUE(group.has_value());
    const std::int64_t pinned =
        test::sendTextAs(bob->graph(), *group, QStringLiteral("the tickets are booked"));
    ChatView* view = openFromList(*group);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, pinned) != nullptr; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return view->mapTo(&window(), QPoint()) == QPoint(); }, 10s))
        << "the chat has slid in";
    ASSERT_EQ(view->pinBannerShownHeight(), 0);
    const double streamTop = view->model().controller().padding().top;
    time.emplace();

    bobPins(*group, pinned, false);
    ASSERT_TRUE(waitWithoutFrames([&] { return view->slotWidget(ChatView::Slot::banner); }))
        << "the pinned banner comes";
    QWidget* banner = view->slotWidget(ChatView::Slot::banner);
    const double full = banner->hasHeightForWidth() ? banner->heightForWidth(view->width())
                                                    : banner->sizeHint().height();
    ASSERT_GT(full, 20);
    const auto shown = [&] { return view->pinBannerShownHeight(); };
    expectMotion(shown, 0, full, 180ms,
                 [&] { saveWindow(QStringLiteral("chat-pin-banner-coming")); });
    EXPECT_EQ(view->model().controller().padding().top, streamTop + full)
        << "the stream starts under the banner";
    EXPECT_EQ(banner->mapTo(view, QPoint()).y(), ChatView::kBarHeight);

    bobPins(*group, pinned, true);
    ASSERT_TRUE(waitWithoutFrames([&] { return !view->slotWidget(ChatView::Slot::banner); }))
        << "the pinned banner goes";
    expectMotion(shown, full, 0, 180ms);
    EXPECT_EQ(view->model().controller().padding().top, streamTop);

    // Pinned again and the group muted for everybody: the mute line stands under the banner.
    bobPins(*group, pinned, false);
    bobMutesAll(*group, true);
    QWidget* mute = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            time->frame(16ms);
            mute = view->findChild<QWidget*>(QStringLiteral("ChatMuteBanner"));
            return view->slotWidget(ChatView::Slot::banner) && mute && mute->isVisible() &&
                   !view->pinBannerMoving();
        },
        20s))
        << "the banner and the mute line show";
    EXPECT_EQ(mute->y(), ChatView::kBarHeight + full);
    EXPECT_EQ(view->model().controller().padding().top, streamTop + full + mute->height());
    test::saveLookPictures(window(), QStringLiteral("chat-pin-and-mute-banners"),
                           test::settlingOn(*time));
    bobMutesAll(*group, false);
}

TEST_F(ChatSizeMotionLaunchTest, TheSuggestionsComeAndGoWithTheirSizeMotion) {
    launchAliceBesideBob({420, 800});
    const std::optional<QString> group = sharedGroup();
    ASSERT_TRUE(group.has_value());
    ChatView* view = openFromList(*group);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->mapTo(&window(), QPoint()) == QPoint(); }, 10s))
        << "the chat has slid in";
    ComposerField& field = view->composer().field();
    test::click(field);
    ASSERT_TRUE(waitUntil([&] { return field.hasFocus(); }, 10s));
    ChatComposerController& composing = view->composing();
    time.emplace();

    QTest::keyClicks(&field, QStringLiteral("@"));
    ASSERT_TRUE(waitWithoutFrames([&] { return composing.suggestionPanel() != nullptr; }))
        << "the members are suggested";
    ComposerSuggestionPanel* panel = composing.suggestionPanel();
    const double full = panel->sizeHint().height();
    ASSERT_GT(full, 20);
    const auto shown = [&] {
        QWidget* box = composing.suggestionBox();
        return box && box->isVisible() ? double(box->height()) : 0.0;
    };
    expectMotion(shown, 0, full, 220ms,
                 [&] { saveWindow(QStringLiteral("chat-suggestions-coming")); });
    EXPECT_EQ(composing.suggestionBox()->geometry().bottom() + 1, view->composerArea().top())
        << "the suggestions stand on the composer";
    EXPECT_TRUE(panel->isVisible());
    {
        // The sheet's top corners are rounded, so the chat shows through at a corner where the
        // top edge a corner's width in is the sheet's; its bottom corners are square.
        QWidget* box = composing.suggestionBox();
        const QImage picture = window().grab().toImage();
        const QPointF origin = box->mapTo(&window(), QPointF());
        const auto pixel = [&](double x, double y) {
            return picture
                .pixelColor(((origin + QPointF(x, y)) * picture.devicePixelRatio()).toPoint())
                .name(QColor::HexArgb);
        };
        const double inside = radius::sheet + 2;
        const double right = box->width() - 1;
        const double bottom = box->height() - 1;
        EXPECT_NE(pixel(0, 0), pixel(inside, 0)) << "the top left corner is rounded";
        EXPECT_NE(pixel(right, 0), pixel(right - inside, 0)) << "the top right corner is rounded";
        EXPECT_EQ(pixel(0, bottom), pixel(inside, bottom)) << "the bottom corners are square";
        EXPECT_EQ(pixel(right, bottom), pixel(right - inside, bottom));
    }

    QTest::keyClick(&field, Qt::Key_Backspace);
    ASSERT_TRUE(waitWithoutFrames([&] { return composing.suggestionPanel() == nullptr; }))
        << "no suggestions without the @";
    expectMotion(shown, full, 0, 220ms);

    QTest::keyClicks(&field, QStringLiteral("@"));
    ASSERT_TRUE(waitWithoutFrames([&] { return composing.suggestionPanel() != nullptr; }));
    test::saveLookPictures(window(), QStringLiteral("chat-suggestions"), test::settlingOn(*time));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

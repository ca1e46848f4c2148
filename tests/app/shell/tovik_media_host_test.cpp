// The application's media host as a media screen uses it: a stand-in gallery reads its texts,
// colours, confirm button, keyboard lift and insets.

#include "app/core/design/design_colors.h"
#include "app/core/platform/device.h"
#include "app/l10n/current_l10n.h"
#include "app/shell/tovik_media_host.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/anim/x_insets.h"
#include "vexo/src/core/app_lifecycle.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// What a gallery screen takes from its host when it builds its chrome.
struct FakeGalleryChrome {
    // Each value is read once here and copied, so an instance keeps the language and palette of
    // the moment it was built. A test that switches either one has to build a second instance to
    // see the change.
    explicit FakeGalleryChrome(const vexo::MediaHost& host)
        : deleteLabel(host.deleteLabel())
        , closeLabel(host.close())
        , caption(host.addACaption())
        , destructive(host.destructive())
        , onMedia(host.onMedia()) {}
    QString deleteLabel;
    QString closeLabel;
    QString caption;
    QColor destructive;
    QColor onMedia;
};

class TovikMediaHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No window backs this device, so the tests drive it by setting viewPadding() and
        // viewInsets() themselves.
        device = std::make_unique<Device>([]() -> QWindow* { return nullptr; },
                                          vexo::XInsets::instance(), vexo::appLifecycle());
        host = std::make_unique<TovikMediaHost>(
            std::make_unique<TovikMediaInsets>([this] { return device.get(); }));
    }
    void TearDown() override {
        // The language and the palette are shared by the whole process. Without this reset a test
        // that ends in Chinese or in the dark palette would change what the next one reads.
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        designColors().setPalette(Palette::light());
    }

    // Declared before the host on purpose: members are destroyed in reverse order, so the host and
    // its insets, which reach the device through a callback, go first.
    std::unique_ptr<Device> device;
    std::unique_ptr<TovikMediaHost> host;
};

TEST_F(TovikMediaHostTest, TextsAndColoursAreReadWhenAsked) {
    const FakeGalleryChrome english(*host);
    EXPECT_EQ(english.deleteLabel, QStringLiteral("Delete"));
    EXPECT_EQ(english.closeLabel, QStringLiteral("Close"));
    EXPECT_EQ(english.caption, QStringLiteral("Add a caption..."));
    EXPECT_EQ(english.destructive, Palette::light().danger);

    // The same host stays in use across the switch, so the Chinese texts and dark colours below
    // show that it looks them up on each call and keeps nothing from its construction.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    designColors().setPalette(Palette::dark());
    const FakeGalleryChrome chinese(*host);
    EXPECT_EQ(chinese.deleteLabel, QStringLiteral("删除"));
    EXPECT_EQ(chinese.closeLabel, QStringLiteral("关闭"));
    EXPECT_EQ(host->cameraAccessRationale(), QStringLiteral("允许访问相机以拍摄照片和视频。"));
    EXPECT_EQ(chinese.destructive, Palette::dark().danger);
    EXPECT_EQ(chinese.onMedia, Palette::dark().onMedia);

    // Mid cross-fade the host answers the colours on screen.
    const Palette between = Palette::lerp(Palette::light(), Palette::dark(), 0.5);
    designColors().setPalette(between);
    // The expected colour comes from the blended palette itself, so the host has to answer from
    // the palette set last, not choose between light and dark.
    EXPECT_EQ(host->scaffold(), between.scaffold);
}

TEST_F(TovikMediaHostTest, TheCameraBackgroundTextsFollowTheLanguage) {
    using Text = QString (TovikMediaHost::*)() const;
    // Pointers to member functions let the same rows run twice against one host, before and after
    // the language switch. Covering another text takes one more row with both translations.
    const struct {
        Text text;
        const char16_t* english;
        const char16_t* chinese;
    } cases[] = {
        {&TovikMediaHost::cameraBackground, u"Background", u"背景"},
        {&TovikMediaHost::cameraBackgroundOff, u"Off", u"关闭"},
        {&TovikMediaHost::cameraBackgroundBlur, u"Blur", u"模糊"},
        {&TovikMediaHost::cameraBackgroundDim, u"Dim", u"调暗"},
        {&TovikMediaHost::cameraBackgroundStopped, u"Background effect stopped", u"背景效果已停止"},
    };
    for (const auto& row : cases) {
        // The outer parentheses are needed because a call binds tighter than .*, and the host is
        // dereferenced first because unique_ptr has no ->* operator.
        EXPECT_EQ(((*host).*row.text)(), QString::fromUtf16(row.english));
    }
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    for (const auto& row : cases) {
        EXPECT_EQ(((*host).*row.text)(), QString::fromUtf16(row.chinese));
    }
}

TEST_F(TovikMediaHostTest, InsetsReachEachListenerOncePerChange) {
    int heard = 0;
    const auto id = host->insets().addListener([&] { ++heard; });
    // The count is checked right after the set, with no turn of the event loop, so listeners have
    // to be told before setValue returns. The fourth number is the bottom edge, read back as 34.
    device->viewPadding().setValue({0, 20, 0, 34});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(host->insets().viewPadding().bottom, 34);
    // Padding and view insets are separate values of the device, yet one listener hears both: the
    // count goes from 1 to 2.
    device->viewInsets().setValue({0, 0, 0, 300});
    EXPECT_EQ(heard, 2);
    // Physical pixels over the pixel ratio (1 without a window).
    EXPECT_EQ(host->insets().keyboardInset(), 300);
    host->insets().removeListener(id);
    host->insets().removeListener(vexo::ListenerId{12345}); // never added: ignored
    // This is a real change, from 300 back to nothing, so a count that stays at 2 shows that the
    // listener is gone.
    device->viewInsets().setValue({});
    EXPECT_EQ(heard, 2);
}

TEST_F(TovikMediaHostTest, ConfirmButtonAndKeyboardLift) {
    int confirmed = 0;
    QWidget screen;
    screen.resize(400, 600);
    auto* button = host->confirmButton([&] { ++confirmed; }, &screen);
    auto* confirm = qobject_cast<PrimaryButton*>(button);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->label(), QStringLiteral("Confirm"));
    // No layout manages the button, so it needs a size of its own before it can be clicked.
    confirm->resize(confirm->sizeHint());
    test::showActive(screen);
    test::click(*confirm);
    EXPECT_EQ(confirmed, 1);
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    // This is the button built while the language was English: its label has to follow the switch
    // without a rebuild.
    EXPECT_EQ(confirm->label(), QStringLiteral("确认"));

    auto* content = new QWidget;
    QWidget* lifted = host->keyboardInsets(content, &screen);
    lifted->setGeometry(screen.rect());
    lifted->show();
    EXPECT_EQ(content->height(), 600);
    device->viewInsets().setValue({0, 0, 0, 250});
    // The wrapper keeps its 600 and gives the content what the keyboard leaves: 600 - 250 = 350,
    // at once and without a wait.
    EXPECT_EQ(content->height(), 350);
}

TEST_F(TovikMediaHostTest, CaptionFieldIsTheComposerSendingEvenWhenEmpty) {
    // The caller owns the caption and keeps it while the field lives.
    const std::unique_ptr<vexo::MediaCaption> caption = host->captionController();
    ASSERT_NE(caption, nullptr);
    QWidget screen;
    screen.resize(400, 200);
    QStringList sent;
    QWidget* widget = host->captionField(
        *caption,
        [&] {
            // The text has to be recorded before the clear, or every send would be logged as
            // empty.
            sent.append(caption->text());
            caption->clear();
        },
        host->addACaption(), &screen);
    auto* composer = qobject_cast<Composer*>(widget);
    ASSERT_NE(composer, nullptr);
    composer->setGeometry(0, 0, 400, composer->sizeHint().height());
    test::showActive(screen);
    EXPECT_FALSE(composer->attachShown()) << "no media-panel toggle";
    EXPECT_TRUE(!composer->emojiButton() || composer->emojiButton()->isHidden())
        << "no emoji toggle";
    EXPECT_FALSE(composer->emojiPanelShown());

    // The media are the content: an empty caption still sends.
    EXPECT_TRUE(composer->canSend());
    test::click(composer->sendButton());
    // One entry holding an empty text, not an empty list: the send callback did run.
    ASSERT_EQ(sent, QStringList{QString()});

    composer->field().setFocus();
    QTest::keyClicks(&composer->field(), QStringLiteral("sunset"));
    EXPECT_EQ(caption->text(), QStringLiteral("sunset"));
    // Return sends the caption instead of adding a line break to it.
    QTest::keyClick(&composer->field(), Qt::Key_Return);
    EXPECT_EQ(sent, (QStringList{QString(), QStringLiteral("sunset")}));
    EXPECT_EQ(caption->text(), QString());
    EXPECT_TRUE(composer->field().toPlainText().isEmpty())
        << "clearing the caption empties the field";

    // Each call makes a caption of its own.
    const std::unique_ptr<vexo::MediaCaption> other = host->captionController();
    // The field is still bound to the first caption, so this letter must not show up in the second
    // one.
    QTest::keyClicks(&composer->field(), QStringLiteral("x"));
    EXPECT_EQ(other->text(), QString());
}

TEST_F(TovikMediaHostTest, ACaptionFromElsewhereGetsNoField) {
    // Implements the interface but was not made by captionController(), so the host has no field
    // to bind it to and answers null instead of a widget.
    struct ForeignCaption final : vexo::MediaCaption {
        QString text() const override { return {}; }
        void clear() override {}
    } foreign;
    QWidget screen;
    EXPECT_EQ(host->captionField(
                  foreign, [] {}, QString(), &screen),
              nullptr);
}

TEST_F(TovikMediaHostTest, WithoutADeviceTheInsetsAreZero) {
    TovikMediaInsets early([]() -> Device* { return nullptr; });
    EXPECT_EQ(early.keyboardInset(), 0);
    EXPECT_EQ(early.viewPadding(), vexo::EdgeInsets{});
    // Adding a listener has to give an id that can be removed even while there is no device; the
    // count below shows that nothing stays behind.
    early.removeListener(early.addListener([] {}));
    EXPECT_EQ(early.listenerCount(), 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace

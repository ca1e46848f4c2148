/*
 * Drives the start-up failure screen on its own, without a running program: the tests give it an
 * error, a stack text, three coroutine actions and a locale, then tap its buttons and read its
 * state. The actions write their names to one shared list, which shows what ran and in which
 * order. The boot action then waits at a gate, so the screen stays busy until a test opens the
 * gate. A test that leaves it shut destroys its screen first, and TearDown lets the boot finish
 * afterwards.
 */
#include "app/core/design/design_colors.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/boot_failure_app.h"
#include "app/widgets/buttons.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Wraps the text as a thrown error would arrive; the screen's errorText() gives the same text
// back.
std::exception_ptr failure(const std::string& what) {
    return std::make_exception_ptr(std::runtime_error(what));
}

// Records the order in which the screen's actions run; each waits at its own gate.
class BootFailureTest : public ::testing::Test {
protected:
    // The light palette is set before any screen exists, so the fill colour compared with a pixel
    // below does not depend on earlier tests.
    void SetUp() override { designColors().setPalette(Palette::light()); }
    // Lets every boot that is still waiting finish, so no coroutine outlives the test.
    void TearDown() override { bootGate.open(); }

    // The fields go by position: boot, account reset, device reset. Only the boot waits at the
    // gate; the two resets end at once, so a confirmed reset goes straight on to the boot.
    BootFailureActions actions() {
        return {[this]() -> QCoro::Task<void> {
                    calls.push_back("boot");
                    // The lambda uses its captured `this` only up to here. The boot can therefore
                    // finish even when the screen that held the lambda is already gone.
                    co_await bootGate;
                },
                [this]() -> QCoro::Task<void> {
                    calls.push_back("reset account");
                    co_return;
                },
                [this]() -> QCoro::Task<void> {
                    calls.push_back("reset device");
                    co_return;
                }};
    }

    std::unique_ptr<BootFailureApp> makeScreen(const QLocale& locale = QLocale(QLocale::English)) {
        auto screen = std::make_unique<BootFailureApp>(
            failure("database is locked"), QStringLiteral("#0 open\n#1 boot"), actions(), locale);
        // The layout test's numbers rest on this size.
        screen->resize(420, 860);
        screen->show();
        return screen;
    }

    FakeTime time;
    Gate bootGate;
    std::vector<std::string> calls;
};

TEST_F(BootFailureTest, SpeaksThePlatformLanguage) {
    struct Case {
        QLocale locale;
        const char* language;
        const char16_t* retry;
        const char16_t* fullReset;
    };
    // Chinese in either script gets the one set of Chinese texts, and a language without texts of
    // its own, here French, falls back to English.
    const Case cases[] = {
        {QLocale(QLocale::Chinese, QLocale::China), "zh", u"重试", u"彻底重置"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "zh",
         u"重试", u"彻底重置"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en", u"Try again", u"Full reset"},
        {QLocale(QLocale::French, QLocale::France), "en", u"Try again", u"Full reset"},
    };
    for (const auto& c : cases) {
        auto screen = makeScreen(c.locale);
        EXPECT_EQ(screen->texts().languageCode(), QLatin1String(c.language))
            << c.locale.name().toStdString();
        EXPECT_EQ(screen->retryButton().label(), QString::fromUtf16(c.retry));
        EXPECT_EQ(screen->deviceResetButton().label(), QString::fromUtf16(c.fullReset));
    }
    auto chinese = makeScreen(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(chinese->copyButton().label(), QStringLiteral("复制错误详情"));
    EXPECT_EQ(chinese->accountResetButton().label(), QStringLiteral("清除账号数据并重新登录"));
}

TEST_F(BootFailureTest, ShowsSixLinesOfALongErrorAndCopiesAllOfIt) {
    QStringList lines;
    for (int i = 1; i <= 40; ++i) {
        lines << QStringLiteral("line %1 of a very long failure description").arg(i);
    }
    const QString longError = lines.join(QLatin1Char('\n'));
    // Built here and not by makeScreen(), which has a fixed short error.
    BootFailureApp screen(failure(longError.toStdString()), QStringLiteral("#0 a\n#1 b"), actions(),
                          QLocale(QLocale::English));
    screen.resize(420, 860);
    screen.show();

    EXPECT_EQ(screen.errorLinesShown(), 6);
    ASSERT_NE(QGuiApplication::clipboard(), nullptr);
    screen.copyButton().activate();
    // The box shows six lines, but the clipboard gets the whole error, a line break and the stack:
    // 40 + 2 = 42 lines.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longError + QStringLiteral("\n#0 a\n#1 b"));
    EXPECT_TRUE(screen.copied());
    EXPECT_EQ(screen.copyButton().label(), QStringLiteral("Copied"));
}

// A reset needs two taps on the same button: the first arms it and changes its label, the second
// runs it. At most one button is armed at a time.
TEST_F(BootFailureTest, DestructiveButtonsNeedAConfirmingTap) {
    auto screen = makeScreen();

    screen->deviceResetButton().activate();
    EXPECT_EQ(screen->armed(), BootFailureApp::Armed::device);
    EXPECT_EQ(screen->deviceResetButton().label(),
              QStringLiteral("Tap again to confirm full reset"));
    EXPECT_TRUE(calls.empty()) << "the first tap only arms";

    // A tap on the other destructive button moves the arming there.
    screen->accountResetButton().activate();
    EXPECT_EQ(screen->armed(), BootFailureApp::Armed::account);
    EXPECT_EQ(screen->deviceResetButton().label(), QStringLiteral("Full reset"));
    EXPECT_EQ(screen->accountResetButton().label(),
              QStringLiteral("Tap again to confirm — unsent messages will be lost"));
    EXPECT_TRUE(calls.empty());

    screen->accountResetButton().activate();
    // The order matters: the data is cleared before the boot opens it again. The boot is still
    // waiting at its gate here, so the arming ends without waiting for the boot.
    EXPECT_EQ(calls, (std::vector<std::string>{"reset account", "boot"}));
    EXPECT_EQ(screen->armed(), BootFailureApp::Armed::none);
}

TEST_F(BootFailureTest, TryAgainDisarmsAndRunsOnlyTheBoot) {
    auto screen = makeScreen();
    // Arms the full reset first, so that the retry has something to disarm; "reset device" must
    // not show up in the calls.
    screen->deviceResetButton().activate();
    screen->retryButton().activate();
    EXPECT_EQ(calls, (std::vector<std::string>{"boot"}));
    EXPECT_EQ(screen->armed(), BootFailureApp::Armed::none);
}

TEST_F(BootFailureTest, WhileBusyOnlyTheBusyLineShowsThenTheScreenIsIdleAgain) {
    auto screen = makeScreen();
    // Copied before the retry, so that the end of the test can show that the mark goes away.
    screen->copyButton().activate();
    ASSERT_TRUE(screen->copied());

    screen->retryButton().activate();
    ASSERT_TRUE(bootGate.isWaiting());
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(screen->retryButton().isVisible());
    EXPECT_FALSE(screen->accountResetButton().isVisible());
    EXPECT_FALSE(screen->deviceResetButton().isVisible());
    EXPECT_FALSE(screen->copyButton().isActive()) << "copy cannot be tapped while busy";
    EXPECT_FALSE(screen->busyLineRect().isEmpty());

    // The boot failed again: start-up shows the new error in the same screen.
    screen->showFailure(failure("disk full"), QStringLiteral("#0 write"));
    EXPECT_EQ(screen->errorText(), QStringLiteral("disk full"));
    // A new error does not end the busy state; only the end of the boot action does.
    EXPECT_TRUE(screen->busy());

    // The waiting boot resumes inside this call, so the checks below need no event loop.
    bootGate.open();
    EXPECT_FALSE(screen->busy());
    // The clipboard still holds the old error, so the button may no longer say that the shown one
    // is copied.
    EXPECT_FALSE(screen->copied());
    EXPECT_EQ(screen->copyButton().label(), QStringLiteral("Copy error details"));
    EXPECT_TRUE(screen->retryButton().isVisible());
    EXPECT_TRUE(screen->copyButton().isActive());
}

TEST_F(BootFailureTest, ABootThatReplacesTheScreenFinishesSafely) {
    auto screen = makeScreen();
    screen->retryButton().activate();
    ASSERT_TRUE(bootGate.isWaiting());
    // The retry is still suspended in the boot action, so what resumes at the gate must not touch
    // the destroyed screen.
    screen.reset(); // a successful boot replaced the root
    bootGate.open();
    EXPECT_EQ(calls, (std::vector<std::string>{"boot"}));
}

TEST_F(BootFailureTest, ActionsSitAtTheBottomAboveItsPadding) {
    auto screen = makeScreen();
    const QRect device = screen->deviceResetButton().geometry();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: 779 + 1
    // = 780 = 860 - 80.
    EXPECT_EQ(device.bottom() + 1, 860 - 80);
    EXPECT_EQ(device.left(), 24);
    // 24 pixels stay free on each side: 420 - 48 = 372.
    EXPECT_EQ(device.width(), 420 - 48);
    EXPECT_EQ(screen->errorBoxRect().top() > 80, true);
    // The error box lies on the fill colour.
    EXPECT_EQ(pixelAt(*screen, screen->errorBoxRect().topLeft() + QPointF(20, 2)),
              designColors().palette().fill);
}

} // namespace TOVIK_UNITY_ID
} // namespace

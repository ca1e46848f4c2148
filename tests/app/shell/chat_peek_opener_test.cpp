// The banner of an incoming message, pulled down with the mouse, opens the chat peek of its
// dialog against the simulator: one peek at a time, none for a dialog the account does not list,
// no banners of the peeked dialog while it is open, and "hi" sent from the peek reaches Bob.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/shell/account_wiring.h"
#include "app/shell/chat_peek_opener.h"
#include "app/shell/push_banners.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/in_app_banner_host.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/shell/alice_and_bob_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runFrames;
using test::waitUntil;

class ChatPeekOpenerTest : public test::AliceAndBobTest {
protected:
    void SetUp() override {
        AliceAndBobTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }

        window.resize(420, 760);
        test::showActive(window);
        ChatPeekOpener::Environment peeks;
        peeks.session = [this] { return &session(); };
        peeks.push = [this](std::shared_ptr<vexo::Screen> screen) { present(std::move(screen)); };
        peeks.openChat = [this](const QString& dialogId) { openedChats.push_back(dialogId); };
        opener = std::make_unique<ChatPeekOpener>(std::move(peeks));
        PushBanners::Environment environment;
        environment.overlay = [this] { return &window; };
        environment.expand = [this](const QString& dialogId, QRectF rect) {
            opener->show(dialogId, rect);
        };
        environment.peekDialogId = [this] { return opener->dialogId(); };
        banners = std::make_unique<PushBanners>(std::move(environment));
    }

    void TearDown() override {
        banners.reset();
        opener.reset();
        presenters.clear();
        shown.clear();
        bob.reset();
        SessionTest::TearDown();
    }

    // The router's part: the screen's content over the whole window.
    void present(std::shared_ptr<vexo::Screen> screen) {
        QWidget* presenter = screen->buildPresenter(&window);
        presenter->setGeometry(window.rect());
        presenter->show();
        presenter->raise();
        screen->onPush();
        presenters.emplace_back(presenter);
        shown.push_back(std::move(screen));
    }

    void showBanner(const QString& dialogId, const QString& body) {
        InAppNotificationItem item;
        item.dialogId = dialogId;
        item.title = QStringLiteral("banner title");
        item.chatName = QStringLiteral("banner chat");
        item.body = body;
        banners->showPushBanner(std::move(item));
        runFrames(time, 450ms);
    }

    InAppBanner* liveBanner() const {
        const InAppBannerController::Slot* live = banners->controller().live();
        return live && banners->host() ? banners->host()->bannerOf(live->id) : nullptr;
    }

    // Real mouse events: a press in the card, a downward pull of `by` in 16 ms steps, a release.
    void pull(InAppBanner& banner, double by) {
        const QPointF start = banner.restingRect().center();
        const auto at = [&banner](QPointF inWindow) { return banner.mapFromParent(inWindow); };
        test::mouse(banner, QEvent::MouseButtonPress, at(start));
        for (int step = 1; step <= 10; ++step) {
            time.advance(16ms);
            test::mouse(banner, QEvent::MouseMove, at(start + QPointF(0, by * step / 10)));
        }
        time.advance(60ms);
        test::mouse(banner, QEvent::MouseButtonRelease, at(start + QPointF(0, by)));
    }

    test::FakeTime time;
    QWidget window;
    std::unique_ptr<ChatPeekOpener> opener;
    std::unique_ptr<PushBanners> banners;
    std::vector<std::unique_ptr<QWidget>> presenters;
    std::vector<std::shared_ptr<vexo::Screen>> shown;
    QStringList openedChats;
};

TEST_F(ChatPeekOpenerTest, APulledDownBannerOpensThePeekWhichSendsToTheOtherClient) {
    showBanner(direct, QStringLiteral("tea?"));
    InAppBanner* banner = liveBanner();
    ASSERT_NE(banner, nullptr);
    const QRectF bannerRect = banner->restingRect();

    // A short pull snaps back: no peek.
    pull(*banner, 10);
    EXPECT_EQ(opener->page(), nullptr);
    runFrames(time, 350ms);

    pull(*banner, 120);
    ChatPeekPage* page = opener->page();
    ASSERT_NE(page, nullptr) << "pulled past its mark, the banner expands into the peek";
    EXPECT_EQ(page->dialogId(), direct);
    EXPECT_EQ(banners->controller().live(), nullptr) << "the banner went into the peek";
    ChatPeekView* peek = page->view();
    ASSERT_NE(peek, nullptr);
    EXPECT_EQ(peek->navigationBar().title(), QStringLiteral("Bob")) << "the dialog's own title";
    EXPECT_NEAR(peek->cardRect().left(), bannerRect.left(), 0.5) << "it grows out of the banner";
    runFrames(time, 420ms);
    EXPECT_TRUE(peek->opened());

    // The peeked dialog's banners stay away; the same pull again changes nothing.
    showBanner(direct, QStringLiteral("still there?"));
    EXPECT_EQ(banners->controller().live(), nullptr);
    opener->show(direct, bannerRect);
    EXPECT_EQ(opener->page(), page) << "the open peek of the dialog stays";
    opener->show(QStringLiteral("P-unlisted"), bannerRect);
    EXPECT_EQ(opener->page(), page) << "no peek of a dialog the account does not list";

    // "hi" from the peek's composer reaches Bob.
    ComposerField& field = peek->composer().field();
    test::click(field);
    QTest::keyClicks(&field, QStringLiteral("hi"));
    test::key(field, Qt::Key_Return);
    EXPECT_TRUE(peek->composerText().text().isEmpty());
    DialogsService& bobsDialogs = bob->graph().dialogServices().dialogs;
    EXPECT_TRUE(waitUntil(
        [&] {
            time.advance(16ms);
            return bobsDialogs.listed(direct) &&
                   bobsDialogs.blocFor(direct).previewText(l10n()) == QStringLiteral("hi");
        },
        20s))
        << "Bob's chat with Alice shows the message";

    // The title opens the full chat; the peek goes.
    test::click(peek->navigationBar(), QPointF(20, ChatPeekView::kNavigationBarHeight / 2));
    EXPECT_EQ(openedChats, QStringList{direct});
    runFrames(time, 320ms);
    EXPECT_TRUE(page->popped());
    EXPECT_EQ(opener->page(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

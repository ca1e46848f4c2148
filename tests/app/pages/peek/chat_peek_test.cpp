// The chat peek in fake time with real pointer and key input: nothing reacts during the 400 ms
// opening, a short drag of the title bar snaps back while a long one closes, the composer sends
// trimmed text only, and the title opens the full chat and closes the peek.

#include "app/l10n/current_l10n.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/widgets/composer/composer_field.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// An in-memory session whose entries the test reads and changes directly. The view hears of a
// change through changes() and then reads entries(), so whoever edits `shown` while the view lives
// must notify afterwards, as send() does.
class FakeChatPeekSession final : public ChatPeekSession {
public:
    vexo::Emitter& changes() override { return changed; }
    bool current() const override { return isCurrent; }
    std::int64_t ownUid() const override { return kSampleOwnUid; }
    std::vector<PeekEntry> entries(const AppLocalizations&) override { return shown; }
    void send(const QString& text, std::vector<proto::TextEntity>) override {
        sent.push_back(text);
        PeekEntry entry;
        // The text is already in `sent` here, so the first message gets key 1001. That keeps sent
        // keys apart from the fixture's 10, 11 and 12.
        entry.key = 1000 + static_cast<std::int64_t>(sent.size());
        entry.message = sampleMessage(kSampleOwnUid, text);
        entry.status = MessageStatus::made;
        // The list runs newest first, so a new message goes to the front. It has to be there
        // before the listeners are told, because they read the list again.
        shown.insert(shown.begin(), entry);
        changed.notifyListeners();
    }

    vexo::PublicEmitter changed;
    bool isCurrent = true;
    std::vector<PeekEntry> shown;
    std::vector<QString> sent;
};

class ChatPeekTest : public ::testing::Test {
protected:
    ChatPeekTest() {
        // Each entry is put in front of the last, so the keys end up as 12, 11, 10. Only the
        // middle one, with i = 1, is the account's own message.
        for (int i = 0; i < 3; ++i) {
            PeekEntry entry;
            entry.key = 10 + i;
            entry.message = sampleMessage(i % 2 ? kSampleOwnUid : kSamplePeerUid,
                                          QStringLiteral("message %1").arg(i));
            session.shown.insert(session.shown.begin(), entry);
        }
        window.resize(420, 760);
        ChatPeekView::Settings settings;
        settings.title = QStringLiteral("Lin");
        settings.origin = QRectF(10, 8, 400, 72);
        settings.onOpen = [this] { ++opened; };
        settings.onClosed = [this] { ++closed; };
        // The window owns the peek, so the fixture never deletes it. As `window` is declared after
        // `session` and `time`, it is destroyed first and takes the view along while both still
        // exist.
        peek = new ChatPeekView(session, std::move(settings), &window);
        peek->setGeometry(window.rect());
        showActive(window);
        QApplication::processEvents();
    }

    // Runs 20 ms past the opening, so input counts from here on.
    void open() { runFrames(time, 420ms); }

    QPointF titlePoint() const { return peek->navigationBar().mapTo(peek, QPointF(60, 20)); }

    // A drag of the title bar by `dy` on the screen in steps, released without waiting. The bar
    // follows the pointer, so each point is taken where the bar is then.
    void dragTitle(double dy) {
        // Four even steps: a `dy` of 40 moves the pointer by 10, 20, 30 and 40. No frames are run,
        // so a test sees the offset as it is at the release.
        PeekNavigationBar& bar = peek->navigationBar();
        const QPointF start = bar.mapToGlobal(QPointF(60, 20));
        press(bar, bar.mapFromGlobal(start));
        for (int step = 1; step <= 4; ++step) {
            mouse(bar, QEvent::MouseMove, bar.mapFromGlobal(start + QPointF(0, dy * step / 4)));
        }
        release(bar, bar.mapFromGlobal(start + QPointF(0, dy)));
    }

    FakeTime time;
    FakeChatPeekSession session;
    QWidget window;
    ChatPeekView* peek = nullptr;
    int opened = 0;
    int closed = 0;
};

TEST_F(ChatPeekTest, TapsDuringTheOpeningDoNothing) {
    // Half of the opening: the card is on its way and all four gestures below must be lost, not
    // kept for later.
    runFrames(time, 200ms);
    click(peek->navigationBar(), QPointF(60, 20));
    click(peek->closeButton());
    // The open card ends at 8 + 736 = 744, so y = 750 lies in the 16 pixels under it.
    click(*peek, QPointF(200, 750)); // the backdrop below the card
    dragTitle(80);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(peek->dismissed());
    EXPECT_EQ(peek->dragOffset(), 0);

    open();
    EXPECT_TRUE(peek->opened());
    click(*peek, QPointF(200, 755));
    EXPECT_TRUE(peek->dismissed()) << "the backdrop closes the open peek";
    // The peek counts as dismissed at once, but onClosed comes only when the closing animation has
    // run.
    runFrames(time, 320ms);
    EXPECT_EQ(closed, 1);
}

TEST_F(ChatPeekTest, TheCardGrowsFromTheBannerIntoTheTargetRectangle) {
    // No frame has run yet, so the card is still about as high as the 72 pixel origin.
    EXPECT_LT(peek->cardRect().height(), 100);
    open();
    // 420 wide: a card 404 wide, 8 from each side, 8 below the top and 16 above the bottom.
    EXPECT_EQ(peek->cardRect(), QRectF(8, 8, 404, 760 - 16 - 8));
}

TEST_F(ChatPeekTest, DraggingTheTitleFortyPixelsSnapsBackAndSixtyCloses) {
    open();
    const QRectF rest = peek->cardRect();
    dragTitle(-30);
    EXPECT_EQ(peek->dragOffset(), 0) << "the card never moves up";

    // The release alone leaves the card 40 down. The way back is animated: after 150 ms it is in
    // between, after 350 ms it is at rest.
    dragTitle(40);
    EXPECT_EQ(peek->dragOffset(), 40);
    EXPECT_FALSE(peek->dismissed());
    runFrames(time, 150ms);
    EXPECT_GT(peek->dragOffset(), 0);
    EXPECT_LT(peek->dragOffset(), 40);
    runFrames(time, 200ms);
    EXPECT_EQ(peek->dragOffset(), 0);
    EXPECT_EQ(peek->cardRect(), rest);
    EXPECT_EQ(opened, 0) << "a drag is no tap";

    // Together with the 40 above this brackets the closing distance without fixing its exact
    // value.
    dragTitle(60);
    EXPECT_TRUE(peek->dismissed());
    EXPECT_EQ(closed, 0);
    runFrames(time, 320ms);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opened, 0);
}

TEST_F(ChatPeekTest, TappingTheTitleOpensTheFullChatAndClosesThePeek) {
    open();
    click(peek->navigationBar(), QPointF(60, 20));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(peek->dismissed());
    runFrames(time, 320ms);
    EXPECT_EQ(closed, 1);
    // The window still owns the closed view, so the title bar can be clicked although the peek is
    // over.
    click(peek->navigationBar(), QPointF(60, 20));
    EXPECT_EQ(opened, 1) << "a closing peek takes no taps";
}

TEST_F(ChatPeekTest, TheComposerSendsTrimmedTextAndNothingForSpaces) {
    open();
    ComposerField& field = peek->composer().field();
    click(field);
    QTest::keyClicks(&field, QStringLiteral("   "));
    key(field, Qt::Key_Return);
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(peek->composerText().text(), QStringLiteral("   ")) << "spaces stay where they were";

    // The refused send left three spaces in the field; without this the next text would be typed
    // after them.
    peek->composerText().clear();
    QTest::keyClicks(&field, QStringLiteral(" hi "));
    key(field, Qt::Key_Return);
    EXPECT_EQ(session.sent, std::vector<QString>{QStringLiteral("hi")});
    EXPECT_TRUE(peek->composerText().text().isEmpty());
    QApplication::processEvents();
    // Three messages from the fixture and the one just sent.
    EXPECT_EQ(peek->list().stream().history().size(), 4U) << "the sent message shows";
}

TEST_F(ChatPeekTest, ThePageShowsNothingForAnAccountNoLongerSignedIn) {
    auto gone = std::make_unique<FakeChatPeekSession>();
    // Set before the move below, which leaves `gone` empty. The page must look at current() before
    // it builds a view.
    gone->isCurrent = false;
    ChatPeekPage page(std::move(gone), {QStringLiteral("d1"), QStringLiteral("Lin"), {}, {}});
    std::unique_ptr<QWidget> presenter(page.buildPresenter(nullptr));
    EXPECT_EQ(page.view(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace

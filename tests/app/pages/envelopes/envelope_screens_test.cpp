#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/navi/x_router.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::FakeEnvelopeSession;
using test::fakeRedPacket;

class EnvelopeTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// Opening the sheet or the results of an envelope whose screen is open already returns to that
// screen (closing what lies over it) instead of stacking a second one.
TEST(EnvelopeScreensTest, PushingAnOpenEnvelopeScreenAgainReturnsToIt) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    const proto::Lottery tea = fakeRedPacket(2, 3);
    proto::Lottery other = tea;
    other.setMessageId(8);
    using Make = std::function<vexo::ScreenPtr(const proto::Lottery&)>;
    const Make sheet = [&](const proto::Lottery& lottery) -> vexo::ScreenPtr {
        return std::make_shared<EnvelopeSheetScreen>(
            session, QStringLiteral("bubble-%1").arg(lottery.messageId()),
            *Envelope::of(lottery, session->now(), 1), QStringLiteral("Bob"), 2,
            [](proto::Lottery) {});
    };
    const Make results = [&](const proto::Lottery& lottery) -> vexo::ScreenPtr {
        return std::make_shared<EnvelopeResultsScreen>(session, lottery);
    };
    const struct {
        const char* name;
        const Make& make;
    } cases[] = {{"sheet", sheet}, {"results", results}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
        const vexo::ScreenPtr open = c.make(tea);
        router.push(open);
        const vexo::ScreenPtr over = c.make(other);
        router.push(over);
        ASSERT_EQ(router.stack().length(), 2u) << "another envelope's screen stacks";

        router.push(c.make(tea));
        EXPECT_EQ(router.stack().length(), 1u);
        EXPECT_EQ(router.stack().last(), open) << "the open screen comes back";
        EXPECT_TRUE(over->popped()) << "what lay over it closed";
        EXPECT_EQ(router.activeScreen(), open);
        router.popAll();
    }
}

// The sender on the sheet and the members in the results show their own pictures, a bot its
// brand mark, and a member the account has not cached the initials of the name.
TEST(EnvelopeScreensTest, MembersShowTheirPicturesAndBotsTheBrandMark) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    proto::FileInfo picture;
    picture.setFileId(QStringLiteral("avatar-of-5"));
    session->avatars[5] = EnvelopeAvatar{picture, false};
    session->avatars[6] = EnvelopeAvatar{std::nullopt, true};
    const struct {
        std::int64_t uid;
        const char* picture; // the file the avatar shows, "" for the initials
        bool brandMark;
    } cases[] = {{5, "avatar-of-5", false}, {6, "", true}, {7, "", false}};
    proto::Lottery lottery = fakeRedPacket(2, 4);
    for (const auto& c : cases) {
        lottery = test::withFakeShare(lottery, std::int32_t(c.uid), 100, false);
    }
    const auto fileShown = [](const TovikAvatar& avatar) {
        const auto* remote =
            dynamic_cast<const RemoteImageProvider*>(avatar.settings().image.get());
        return remote ? remote->file().fileId : QString();
    };

    QWidget window;
    vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
    auto results = std::make_shared<EnvelopeResultsScreen>(session, lottery);
    router.push(results);
    QWidget* list = results->buildPresenter(&window);
    QApplication::processEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const TovikAvatar* row = nullptr;
        for (const TovikAvatar* avatar : list->findChildren<TovikAvatar*>()) {
            row = avatar->settings().uid == c.uid ? avatar : row;
        }
        ASSERT_NE(row, nullptr) << "the share's row has its avatar";
        EXPECT_EQ(fileShown(*row), QString::fromUtf8(c.picture));
        EXPECT_EQ(row->settings().brandMark, c.brandMark);

        const Envelope unclaimed = *Envelope::of(fakeRedPacket(c.uid, 3), session->now(), 1);
        EnvelopeSheetScreen sheet(session, QStringLiteral("bubble-7"), unclaimed,
                                  QStringLiteral("Sender"), c.uid, [](proto::Lottery) {});
        QWidget* layer = sheet.buildPresenter(&window);
        const auto* sender = layer->findChild<TovikAvatar*>();
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(fileShown(*sender), QString::fromUtf8(c.picture)) << "the sheet's sender";
        EXPECT_EQ(sender->settings().brandMark, c.brandMark) << "the sheet's sender";
        delete layer;
    }
    router.popAll();
    QApplication::processEvents();
}

void runEnvelopeFrames(test::FakeTime& time, std::chrono::milliseconds duration) {
    const auto end = time.monotonic() + std::chrono::microseconds(duration);
    while (time.monotonic() < end) {
        time.frame(10ms);
    }
}

// The envelope form of group "g1" (nine members) open in a window of `size`; its new bubble
// would be "bubble".
class FormHarness {
public:
    explicit FormHarness(QSize size)
        : session(std::make_shared<FakeEnvelopeSession>())
        , screen(std::make_shared<EnvelopeFormScreen>(
              session, QStringLiteral("g1"), 9,
              [](std::int64_t) -> QCoro::Task<QString> { co_return QStringLiteral("bubble"); })) {
        session->cachedCount = 4;
        window.resize(size);
        screen->onPush();
        screen->buildPresenter(&window)->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
    }
    ~FormHarness() { screen->onDetach(); }

    // "Tea", two shares of 12.50: ready to send.
    void fill() {
        screen->model().setTitle(QStringLiteral("Tea"));
        screen->model().setNumber(QStringLiteral("2"));
        screen->model().setTotal(QStringLiteral("12.50"));
    }

    test::FakeTime time;
    std::shared_ptr<FakeEnvelopeSession> session;
    std::shared_ptr<EnvelopeFormScreen> screen;
    // Goes before the screen: its widgets read the screen's model.
    QWidget window;
};

// Send on a form scrolled down: it glides back to its top first (the fold starts from the
// emblem), faster the less it was scrolled, and only then folds into the flying card.
TEST(EnvelopeFormScreenTest, AScrolledFormGlidesBackToItsTopBeforeItFolds) {
    struct Case {
        double offset;
        std::chrono::milliseconds glide;
    };
    for (const Case c : {Case{300, 420ms}, Case{100, 250ms}}) {
        SCOPED_TRACE(c.offset);
        FormHarness harness(QSize(800, 500));
        harness.fill();
        const auto& screen = harness.screen;
        test::FakeTime& time = harness.time;
        ASSERT_TRUE(screen->model().valid());
        EnvelopeFormView& form = *screen->view();
        form.setScrollOffset(c.offset);
        ASSERT_DOUBLE_EQ(form.scrollOffset(), c.offset) << "the form is tall enough to scroll";

        screen->model().send();
        runEnvelopeFrames(time, c.glide - 30ms);
        EXPECT_GT(form.scrollOffset(), 0) << "still gliding";
        EXPECT_LT(form.scrollOffset(), c.offset);
        EXPECT_FALSE(screen->flightTime()) << "no fold while the form glides";
        runEnvelopeFrames(time, 60ms);
        EXPECT_EQ(form.scrollOffset(), 0);
        ASSERT_TRUE(screen->flightTime()) << "the fold starts at the top";
        EXPECT_LT(*screen->flightTime(), 60);
    }
}

// The form as it shows: the header on the envelope's colour, the fields on the sheet's surface
// all the way down (between the fields too, not only under the sheet's rounded top).
TEST(EnvelopeFormScreenTest, TheHeaderStandsOnTheEnvelopesColourAndTheFieldsOnTheSheet) {
    FormHarness harness(QSize(420, 800));
    const auto& screen = harness.screen;
    EnvelopeFormView& form = *screen->view();
    const QImage shown = form.grab().toImage();
    const QColor face = EnvelopeLooks::current().sealed.face;
    const QColor surface = designColors().palette().surface;
    // Beside the emblem, in the header; at the left edge of the sheet below its corners, beside
    // the title field and further down beside the split.
    EXPECT_EQ(shown.pixelColor(6, 150), face);
    // The close button's glyph in the envelope's title colour, as the big title.
    auto* close = form.findChild<CircleIconButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->iconColor(), EnvelopeLooks::current().sealed.titleText);
    for (const int y : {290, 330, 420, 520}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(shown.pixelColor(4, y), surface);
    }
}

// As Send folds the form, its sheet becomes the paper that flies into the envelope: it starts
// where the sheet was and keeps to the dialog's rounded bottom corners, never standing out past
// them with square ones.
TEST(EnvelopeFormScreenTest, ThePaperStartsInsideTheDialogsRoundedCorners) {
    FormHarness harness(QSize(420, 800));
    harness.fill();
    const auto& screen = harness.screen;
    screen->model().send();
    runEnvelopeFrames(harness.time, 20ms);
    ASSERT_TRUE(screen->flightTime());
    ASSERT_LT(*screen->flightTime(), 100);
    QApplication::processEvents();

    const QImage shown = harness.window.grab().toImage();
    const QRect dialog(screen->view()->mapTo(&harness.window, QPoint(0, 0)),
                       screen->view()->size());
    const QColor surface = designColors().palette().surface;
    EXPECT_EQ(shown.pixelColor(dialog.center().x(), dialog.bottom() - 2), surface)
        << "the paper lies where the sheet was";
    for (const QPoint corner : {QPoint(dialog.left() + 1, dialog.bottom() - 1),
                                QPoint(dialog.right() - 1, dialog.bottom() - 1)}) {
        SCOPED_TRACE(corner.x());
        EXPECT_NE(shown.pixelColor(corner), surface) << "outside the dialog's rounded corner";
    }
}

// With reduced motion no card flies: Send closes the form as soon as the envelope exists, without
// waiting for its bubble.
TEST(EnvelopeFormScreenTest, WithReducedMotionSendClosesOnceTheEnvelopeExists) {
    test::FakeTime time;
    motion().setReducedMotion(true);
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->cachedCount = 4;
    vexo::Promise<QString> bubble; // the bubble never shows while the test looks
    vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [&](std::int64_t) -> QCoro::Task<QString> { co_return co_await bubble.result(); });
    router.push(screen);
    screen->model().setTitle(QStringLiteral("Tea"));
    screen->model().setNumber(QStringLiteral("2"));
    screen->model().setTotal(QStringLiteral("12.50"));
    screen->model().send();
    QApplication::processEvents();
    EXPECT_FALSE(screen->popped()) << "open while the envelope is being made";
    ASSERT_TRUE(session->created);
    session->created->complete(fakeRedPacket(1, 2));
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(screen->popped());
    EXPECT_FALSE(screen->flightTime()) << "no flight";
    motion().setReducedMotion(false);
    router.popAll();
    bubble.complete(QStringLiteral("bubble")); // the wait ends, and nothing is left suspended
    QApplication::processEvents();
}

// A bubble that does not show within 3 s: the card stops where the form held it and fades out
// over 300 ms while the form fades, and the form closes only at the end of the flight; it holds
// no bubble hidden meanwhile.
TEST(EnvelopeFormScreenTest, AMissedLandingFadesTheCardAndClosesAtTheFlightsEnd) {
    test::FakeTime time;
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->cachedCount = 4;
    vexo::Promise<QString> bubble; // the bubble never shows while the test looks
    QWidget window;
    window.resize(420, 800);
    vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [&](std::int64_t) -> QCoro::Task<QString> { co_return co_await bubble.result(); });
    router.push(screen);
    screen->buildPresenter(&window)->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    screen->model().setTitle(QStringLiteral("Tea"));
    screen->model().setNumber(QStringLiteral("2"));
    screen->model().setTotal(QStringLiteral("12.50"));
    screen->model().send();
    QApplication::processEvents();
    ASSERT_TRUE(session->created);
    session->created->complete(fakeRedPacket(1, 2));
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
    }
    // The flight holds at 1800 ms while the form waits for the bubble.
    for (int step = 0; step < 310 && !screen->model().landingMissed(); ++step) {
        runEnvelopeFrames(time, 10ms);
        QApplication::processEvents();
    }
    ASSERT_TRUE(screen->model().landingMissed()) << "the wait for the bubble ended";
    ASSERT_TRUE(screen->flightTime());
    EXPECT_NEAR(*screen->flightTime(), 1800, 20) << "held where the stamp came down";
    EXPECT_FALSE(screen->takes(QStringLiteral("bubble")));

    runEnvelopeFrames(time, 1000ms);
    QApplication::processEvents();
    EXPECT_FALSE(screen->popped()) << "the form fades on with the card gone";
    ASSERT_TRUE(screen->flightTime());
    EXPECT_GT(*screen->flightTime(), 2100) << "the flight's time runs on past the card's fade";
    runEnvelopeFrames(time, 800ms);
    QApplication::processEvents();
    EXPECT_TRUE(screen->popped()) << "closed at the end of the flight";
    router.popAll();
    bubble.complete(QStringLiteral("bubble")); // the wait ends, and nothing is left suspended
    QApplication::processEvents();
}

// The draw sheet of an unclaimed envelope (message 7 of "g1", three shares) open in a window of
// `size`, pushed on a router so that it can close; its bubble is nowhere on screen, so the card
// comes in without a flight.
class SheetHarness {
public:
    SheetHarness(EnvelopeSheetForm form, QSize size)
        : session(std::make_shared<FakeEnvelopeSession>())
        , router(std::make_shared<EnvelopeTestHome>()) {
        session->nowMs = time.now().toMSecsSinceEpoch();
        lottery = fakeRedPacket(2, 3, QStringLiteral("Tea"), true);
        lottery.setFinishedAt(session->nowMs + 3'600'000);
        screen = std::make_shared<EnvelopeSheetScreen>(
            session, QStringLiteral("bubble-7"), *Envelope::of(lottery, session->now(), 1),
            QStringLiteral("Bob"), 2, [](proto::Lottery) {}, form);
        window.resize(size);
        router.push(screen);
        QWidget* layer = screen->buildPresenter(&window);
        layer->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
    }
    ~SheetHarness() {
        if (!screen->popped()) {
            router.popAll();
        }
        QApplication::processEvents();
    }

    void frames(std::chrono::milliseconds duration, std::chrono::milliseconds step = 10ms) {
        const auto end = time.monotonic() + std::chrono::microseconds(duration);
        while (time.monotonic() < end) {
            time.frame(step);
            QApplication::processEvents();
        }
    }
    // The draw answered with `answer`.
    void drawn(const proto::Lottery& answer) {
        screen->model().draw();
        ASSERT_TRUE(session->drawing);
        session->drawing->complete(answer);
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::processEvents();
        }
    }
    EnvelopeSheetView& view() { return *screen->view(); }

    test::FakeTime time;
    std::shared_ptr<FakeEnvelopeSession> session;
    vexo::XRouter router;
    QWidget window;
    proto::Lottery lottery;
    std::shared_ptr<EnvelopeSheetScreen> screen;
};

// With reduced motion the card is in the sheet at once, its seal does not breathe (nothing asks
// for frames and the picture stays the same), and a close takes the sheet away at once.
TEST(EnvelopeSheetScreenTest, WithReducedMotionItOpensAndLeavesAtOnceItsSealStill) {
    for (const EnvelopeSheetForm form : {EnvelopeSheetForm::card, EnvelopeSheetForm::page}) {
        SCOPED_TRACE(form == EnvelopeSheetForm::card ? "card" : "page");
        motion().setReducedMotion(true);
        SheetHarness sheet(form, QSize(420, 800));
        EXPECT_EQ(sheet.screen->entry(), 1) << "in at once";
        EXPECT_FALSE(sheet.screen->flight()) << "no card flies";
        EXPECT_TRUE(sheet.screen->takes(QStringLiteral("bubble-7")));
        EXPECT_FALSE(sheet.time.wantsFrames()) << "nothing moves";
        const QImage first = sheet.view().grab().toImage();
        const QRect seal = sheet.view().sealRect().toAlignedRect();
        sheet.frames(1200ms); // half a breath
        EXPECT_EQ(sheet.view().grab().toImage().copy(seal), first.copy(seal))
            << "the seal is still";

        sheet.screen->close();
        EXPECT_TRUE(sheet.screen->popped()) << "gone without a flight home";
        EXPECT_FALSE(sheet.screen->takes(QStringLiteral("bubble-7"))) << "the bubble shows again";
        motion().setReducedMotion(false);
    }
}

// A missed draw turns the sheet to the no-win look within 320 ms of the opening, the letter shows
// the empty glyph and "Better luck next time", and the note says all envelopes were claimed; an
// expired answer says "Expired" on the letter and has no note. In both languages. The card itself
// keeps its colours, so that it stands out from the darkened sheet.
TEST(EnvelopeSheetScreenTest, AMissedDrawShowsTheNoWinLookTheEmptyLetterAndTheNote) {
    struct Case {
        const char* locale;
        bool expired;
        const char* glyph;
        const char* outcome;
        std::optional<QString> note;
    };
    const Case cases[] = {
        {"en", false, "空", "Better luck next time",
         QStringLiteral("All envelopes have been claimed")},
        {"zh", false, "空", "下次好运", QStringLiteral("红包已被领完")},
        {"en", true, "空", "Expired", std::nullopt},
        {"zh", true, "空", "已过期", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.expired ? " expired" : " missed"));
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(c.locale)});
        SheetHarness sheet(EnvelopeSheetForm::card, QSize(420, 800));
        sheet.frames(700ms); // the card is in
        ASSERT_EQ(sheet.screen->entry(), 1);
        proto::Lottery answer = sheet.lottery;
        if (c.expired) {
            answer.setFinishedAt(sheet.session->nowMs - 1);
        } else {
            // Every share went to others.
            answer.setTotal(1);
            answer = test::withFakeShare(answer, 3, 1250, false);
        }
        sheet.drawn(answer);
        ASSERT_TRUE(sheet.screen->model().result());
        sheet.frames(320ms);
        ASSERT_TRUE(sheet.view().openingTime());
        EXPECT_LE(*sheet.view().openingTime(), 330);
        const QColor noWin = EnvelopeLooks::current().noWin.face;
        const QImage shown = sheet.view().grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() - 3, shown.height() / 2), noWin)
            << "the sheet is in the no-win look";
        const auto letter = sheet.view().shownLetter();
        ASSERT_TRUE(letter);
        EXPECT_FALSE(letter->won);
        EXPECT_EQ(letter->head, QString::fromUtf8(c.glyph));
        EXPECT_EQ(letter->outcome, QString::fromUtf8(c.outcome));
        EXPECT_EQ(letter->note, c.note);
        EXPECT_FALSE(sheet.view().shownAmount());

        // Opened and at rest, the card keeps its own colours on the darker sheet: its pocket
        // under the letter is the card's face, not the background's.
        sheet.frames(1700ms, 100ms);
        const QImage opened = sheet.view().grab().toImage();
        const QRectF card = sheet.view().cardRect();
        const QPoint pocket(qRound(card.center().x()), qRound(card.bottom() - card.height() / 8));
        EXPECT_EQ(opened.pixelColor(pocket), EnvelopeLooks::current().sheet.face)
            << "the card's pocket";
        EXPECT_NE(EnvelopeLooks::current().sheet.face, noWin);
    }
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
}

// A won share's letter rises out of the envelope with a soft shadow that lifts it off the sheet.
TEST(EnvelopeSheetScreenTest, TheWonLetterHasASoftShadow) {
    SheetHarness sheet(EnvelopeSheetForm::card, QSize(420, 800));
    sheet.frames(700ms); // the card is in
    ASSERT_EQ(sheet.screen->entry(), 1);
    sheet.drawn(test::withFakeShare(sheet.lottery, 1, 1250, true));
    ASSERT_TRUE(sheet.screen->model().result());
    sheet.frames(2000ms, 100ms); // opened and at rest
    const QImage shown = sheet.view().grab().toImage();
    // The letter stands 180 above its place in the card (230 wide at full size), its left edge 15
    // in: just beside that edge, above the card, lies its shadow on the sheet.
    const QRectF card = sheet.view().cardRect();
    const double s = card.width() / 230;
    const int y = qRound(card.top() - 60 * s);
    const QColor beside = shown.pixelColor(qRound(card.left() + 12 * s), y);
    const QColor away = shown.pixelColor(2, y);
    EXPECT_LT(beside.lightness(), away.lightness())
        << "beside the letter " << beside.name().toStdString() << ", away from it "
        << away.name().toStdString();
}

// The page form's swipe, with the mouse: the page follows the pointer to the right and shows the
// bubble behind it; a short slow swipe springs back to its place without passing it (even when
// the pointer flicks left as it lets go), while one past a third of the width, or a fast one,
// takes the sheet away. A press that became a swipe draws nothing.
TEST(EnvelopeSheetScreenTest, ThePageFormSwipesAwayPastAThirdOrFastAndElseSpringsBack) {
    struct Step {
        double dx;
        std::chrono::milliseconds after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool dismissed;
    };
    const auto slowly = [](double to) {
        std::vector<Step> steps;
        for (double at = 10; at <= to; at += 10) {
            steps.push_back({10, 50ms});
        }
        return steps;
    };
    std::vector<Step> flickedBack = slowly(100);
    for (int flick = 0; flick < 3; ++flick) {
        flickedBack.push_back({-20, 4ms});
    }
    const Case cases[] = {
        {"short and slow", slowly(100), false},
        {"short, flicked back left", flickedBack, false},
        {"past a third, slowly", slowly(150), true},
        {"short and fast", {{20, 10ms}, {20, 10ms}, {20, 10ms}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness sheet(EnvelopeSheetForm::page, QSize(420, 800));
        sheet.frames(700ms);
        ASSERT_EQ(sheet.screen->entry(), 1);
        EnvelopeSheetView& view = sheet.view();
        ASSERT_EQ(view.geometry(), sheet.window.rect()) << "the page covers the window";
        // Pressed on the seal: a swipe from there must not draw.
        const QPointF start = view.sealRect().center();
        QPointF at = start;
        test::press(view, at);
        for (const Step& step : c.steps) {
            sheet.time.advance(std::chrono::microseconds(step.after));
            at += QPointF(step.dx, 0);
            test::mouse(view, QEvent::MouseMove, at - QPointF(view.x(), 0));
        }
        const double held = sheet.screen->swipeOffset();
        EXPECT_NEAR(held, at.x() - start.x(), 1) << "the page follows the pointer";
        EXPECT_NEAR(view.x(), held, 1);
        EXPECT_FALSE(sheet.screen->takes(QStringLiteral("bubble-7"))) << "the bubble shows";
        test::release(view, at - QPointF(view.x(), 0));
        double lowest = held;
        for (int frame = 0; frame < 200 && !sheet.screen->popped() && sheet.time.wantsFrames();
             ++frame) {
            sheet.time.frame(10ms);
            lowest = std::min(lowest, sheet.screen->swipeOffset());
        }
        EXPECT_TRUE(sheet.session->drawn.empty()) << "the swipe drew nothing";
        EXPECT_EQ(sheet.screen->popped(), c.dismissed);
        if (!c.dismissed) {
            EXPECT_GE(lowest, 0) << "no overshoot to the left";
            EXPECT_EQ(sheet.screen->swipeOffset(), 0);
            EXPECT_EQ(view.x(), 0);
            EXPECT_TRUE(sheet.screen->takes(QStringLiteral("bubble-7"))) << "back over the bubble";
            // And the seal still opens the envelope.
            test::click(view, view.sealRect().center());
            EXPECT_EQ(sheet.session->drawn.size(), 1u);
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

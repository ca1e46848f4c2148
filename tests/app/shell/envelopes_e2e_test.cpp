// Red envelopes in the running application against the simulator's demo world: a member taps
// an unclaimed envelope in the Tea Room, draws a share in the sheet and sees the bubble turn to
// what she received, then opens the results; the owner exports his results as CSV through the
// file plug-in's channel, whose save dialog the test answers; and an envelope sent from the
// form flies onto its bubble and is drawn by another member.

#include "app/core/design/design_colors.h"
#include "app/core/design/palette.h"
#include "app/core/design/theme_controller.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/envelopes/envelope_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/models/envelopes/envelope_export.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/envelopes/envelope_sending.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/pages/envelopes/envelope_split_control.h"
#include "app/pages/home/home_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app.h"
#include "app/widgets/avatar.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_reply_pill.h"
#include "app/widgets/message/pinned_banner.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "app/widgets/toast.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/shell/envelope_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/navi/x_router.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <cstdlib>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

constexpr std::uint16_t kCreateLottery = 151;

class EnvelopeLaunchTest : public test::EnvelopeLaunchFixture {};

// The demo world with the Tea Room's envelope quoted twice: carol answers it, and alice pins it
// (so it is the newest pin above the chat).
class QuotedEnvelopeLaunchTest : public EnvelopeLaunchTest {
protected:
    static inline const QString kReplyText = QStringLiteral("Lucky me, thanks!");

    gwsim::GatewaySim::Options simOptions() override {
        auto options = EnvelopeLaunchTest::simOptions();
        QFile file(options.seedFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray messages = seed.value(QLatin1String("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            QJsonObject entry = messages.at(i).toObject();
            if (entry.contains(QLatin1String("envelope")) &&
                entry.value(QLatin1String("group")).toString() == QLatin1String("Tea Room")) {
                entry.insert(QLatin1String("id"), QStringLiteral("teaEnvelope"));
                messages.replace(i, entry);
            }
        }
        messages.append(QJsonObject{{QStringLiteral("from"), QStringLiteral("carol")},
                                    {QStringLiteral("group"), QStringLiteral("Tea Room")},
                                    {QStringLiteral("reply"), QStringLiteral("teaEnvelope")},
                                    {QStringLiteral("text"), kReplyText}});
        messages.append(QJsonObject{{QStringLiteral("from"), QStringLiteral("alice")},
                                    {QStringLiteral("pin"), QStringLiteral("teaEnvelope")}});
        seed.insert(QLatin1String("messages"), messages);
        options.seedFile.clear();
        options.seedJson = QJsonDocument(seed).toJson();
        return options;
    }

    // The bubble of carol's answer to the envelope, found again at each look.
    const MessageBubble* replyBubble(ChatView& view) {
        for (auto* row : view.findChildren<ChatMessageRow*>()) {
            const MessageBubble* bubble = row->bubble();
            if (bubble && bubble->replyPill() && bubble->message().content.rich &&
                bubble->message().content.rich->text() == kReplyText) {
                return bubble;
            }
        }
        return nullptr;
    }
};

TEST_F(QuotedEnvelopeLaunchTest, AQuotedEnvelopeShowsItsTitleAndFollowsItsRecord) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    const QString title = QStringLiteral("Happy tea day! 茶日快乐！");
    const auto pillText = [&] {
        const MessageBubble* bubble = replyBubble(*view);
        return bubble ? bubble->replyPill()->quotedText() : QString();
    };
    const auto bannerText = [&] {
        auto* banner = view->findChild<PinnedBanner*>(QStringLiteral("ChatPinnedBanner"));
        return banner ? banner->shownText() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return pillText() == title; }, 30s))
        << "the reply pill shows the envelope's title, not \"" << pillText().toStdString() << "\"";
    ASSERT_TRUE(waitUntil([&] { return bannerText() == title; }, 30s))
        << "the pinned banner shows the envelope's title, not \"" << bannerText().toStdString()
        << "\"";
    EXPECT_EQ(replyBubble(*view)->replyPill()->row().mark(), QuotedContentRow::Mark::envelope);

    // A new record of the envelope reaches both quotes while they show.
    const auto quoted = replyBubble(*view)->message().reply->content.envelope;
    ASSERT_TRUE(quoted);
    auto* envelopes = app().session().account().services().find<EnvelopeService>();
    ASSERT_NE(envelopes, nullptr);
    EnvelopeService::LiveEnvelope& live = envelopes->watch(quoted->dialogId, quoted->messageId);
    ASSERT_TRUE(live.value());
    auto renamed = std::make_shared<proto::Lottery>(*live.value());
    auto packet = std::get<proto::LotteryContentRedPacket>(renamed->content());
    const QString newTitle = QStringLiteral("Tea day, round two");
    packet.redPacket.setTitle(newTitle);
    renamed->setContent(packet);
    live.setValue(renamed);
    EXPECT_TRUE(waitUntil([&] { return pillText() == newTitle && bannerText() == newTitle; }))
        << "pill \"" << pillText().toStdString() << "\", banner \"" << bannerText().toStdString()
        << "\"";
}

// While a message's menu is open its bubble rings, an envelope's card as an ordinary bubble;
// the others do not, and the ring goes with the menu.
TEST_F(QuotedEnvelopeLaunchTest, ABubbleRingsWhileItsMenuIsOpen) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(envelopeRow(*view, kTeaDay), nullptr);
    ASSERT_TRUE(waitUntil([&] { return replyBubble(*view) != nullptr; }));
    // Found again at each look: rows are rebuilt as the stream lays out.
    const auto envelopeRings = [&] {
        const ChatEnvelopeRow* row = envelopeRow(*view, kTeaDay);
        return row && row->bubble()->menuShown();
    };
    const auto replyRings = [&] {
        const MessageBubble* bubble = replyBubble(*view);
        return bubble && bubble->menuShown();
    };
    const auto openMenuOn = [&](QWidget& row, QPointF at) {
        test::secondaryClick(row, at);
        MessageMenu* menu = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            menu = active<MessageMenu>();
            return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
        }));
        return menu;
    };
    const struct {
        const char* name;
        bool envelope;
    } cases[] = {{"carol's answer", false}, {"the envelope", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(envelopeRings() || replyRings()) << "no ring before the menu";
        MessageMenu* menu = nullptr;
        if (c.envelope) {
            ChatEnvelopeRow* row = envelopeRow(*view, kTeaDay);
            ASSERT_NE(row, nullptr);
            menu = openMenuOn(*row, row->cardRect().center());
        } else {
            ChatMessageRow* shown = nullptr;
            for (auto* row : view->findChildren<ChatMessageRow*>()) {
                shown = row->bubble() == replyBubble(*view) ? row : shown;
            }
            ASSERT_NE(shown, nullptr);
            menu = openMenuOn(*shown, shown->bubbleRect().center());
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(envelopeRings(), c.envelope);
        EXPECT_EQ(replyRings(), !c.envelope);
        if (c.envelope) {
            // A picture once the menu has come in over the chat: the red card shows beside it.
            QImage shown;
            const auto cardShows = [&] {
                const ChatEnvelopeRow* row = envelopeRow(*view, kTeaDay);
                if (!row) {
                    return false;
                }
                shown = root.grab().toImage();
                const QPoint at =
                    row->mapTo(&root, row->cardRect().topLeft().toPoint() + QPoint(12, 12));
                const QColor colour = shown.pixelColor(at * shown.devicePixelRatio());
                return colour.red() > colour.green() + 60;
            };
            EXPECT_TRUE(waitUntil(cardShows));
            QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
            shown.save(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../screens/envelope-menu-ring.png"));
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu->rootPanel(), &escape);
        ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return !envelopeRings() && !replyRings(); }))
            << "the ring goes with the menu";
    }
}

TEST_F(QuotedEnvelopeLaunchTest, AReplyToAnEnvelopeQuotesItsTitleAboveTheComposer) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    const QString title = QStringLiteral("Happy tea day! 茶日快乐！");
    ChatEnvelopeRow* row = envelopeRow(*view, title);
    ASSERT_NE(row, nullptr);

    // Reply, from the envelope's menu.
    test::secondaryClick(*row, row->cardRect().center());
    MessageMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = active<MessageMenu>();
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    }));
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Reply"));
    ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));

    ComposerReplyStrip* strip = view->composer().replyStrip();
    ASSERT_TRUE(strip && strip->isVisible()) << "the composer quotes the envelope";
    const auto pill = [&]() -> const MessageReplyPill* {
        auto* shown = dynamic_cast<MessageReplyView*>(strip->replyView());
        return shown ? &shown->pill() : nullptr;
    };
    ASSERT_NE(pill(), nullptr) << "the strip shows the reply pill";
    EXPECT_EQ(pill()->fillColor(), designColors().palette().divider) << "outside a bubble";
    EXPECT_EQ(pill()->row().mark(), QuotedContentRow::Mark::envelope);
    EXPECT_TRUE(waitUntil([&] { return pill()->quotedText() == title; }, 30s))
        << "the strip shows the envelope's title, not \"" << pill()->quotedText().toStdString()
        << "\"";

    // A new record of the envelope reaches the strip while it shows.
    const auto quoted = view->composerText().reply.value()->content.envelope;
    ASSERT_TRUE(quoted);
    auto* envelopes = app().session().account().services().find<EnvelopeService>();
    ASSERT_NE(envelopes, nullptr);
    EnvelopeService::LiveEnvelope& live = envelopes->watch(quoted->dialogId, quoted->messageId);
    ASSERT_TRUE(live.value());
    auto renamed = std::make_shared<proto::Lottery>(*live.value());
    auto packet = std::get<proto::LotteryContentRedPacket>(renamed->content());
    const QString newTitle = QStringLiteral("Tea day, round two");
    packet.redPacket.setTitle(newTitle);
    renamed->setContent(packet);
    live.setValue(renamed);
    EXPECT_TRUE(waitUntil([&] { return pill()->quotedText() == newTitle; }))
        << "the strip shows \"" << pill()->quotedText().toStdString() << "\"";

    // The close control ends the reply and the pill goes.
    test::click(strip->closeButton());
    EXPECT_FALSE(view->composerText().reply.value().has_value());
    EXPECT_EQ(strip->replyView(), nullptr);
}

TEST_F(EnvelopeLaunchTest, AMemberDrawsAShareAndTheBubbleShowsWhatSheReceived) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    const QString title = QStringLiteral("Happy tea day! 茶日快乐！");
    // Rows are rebuilt as the stream lays out: each look finds the row again.
    const auto bubbleNow = [&]() -> EnvelopeBubble* {
        ChatEnvelopeRow* row = envelopeRow(*view, title);
        return row ? row->bubble() : nullptr;
    };
    ASSERT_NE(bubbleNow(), nullptr);
    ASSERT_TRUE(std::holds_alternative<EnvelopeUnclaimed>(bubbleNow()->envelope()->state()));
    bool hiddenWhileOpen = false;
    const auto amount = drawFrom(*envelopeRow(*view, title), [&] {
        hiddenWhileOpen = waitUntil([&] { return bubbleNow() && bubbleNow()->hidden(); });
    });
    ASSERT_TRUE(amount);
    EXPECT_TRUE(hiddenWhileOpen) << "the sheet holds the bubble while it is open";
    ASSERT_TRUE(waitUntil([&] {
        EnvelopeBubble* bubble = bubbleNow();
        return bubble && !bubble->hidden() &&
               std::holds_alternative<EnvelopeClaimed>(bubble->envelope()->state());
    }));
    EXPECT_EQ(std::get<EnvelopeClaimed>(bubbleNow()->envelope()->state()).amount, *amount);
    ChatEnvelopeRow* row = envelopeRow(*view, title);

    // A drawn envelope opens its results: the split, three of five drawn, the user among them.
    clickAt(*row, row->cardRect().center());
    EnvelopeResultsScreen* results = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (results = active<EnvelopeResultsScreen>()) != nullptr; }));
    const AppLocalizationsEn texts{};
    ASSERT_TRUE(waitUntil([&] { return results->model().rows(texts).size() == 3u; }, 10s));
    EXPECT_EQ(results->model().envelope()->redPacket().drawnCount(), 3);
    EXPECT_EQ(results->exportButton(), nullptr) << "only the owner exports";
    bool mine = false;
    for (const auto& shown : results->model().rows(texts)) {
        mine = mine || (shown.label == QStringLiteral("You") && shown.amount == *amount);
    }
    EXPECT_TRUE(mine);
}

// With the keys alone: Shift+Tab from the composer reaches the messages and Up walks them onto
// the envelope, which reads as a button named by its title and what it means for alice and
// offers its menu; Shift+F10 opens the menu and Escape gives the keys back to the envelope; Enter
// opens the sheet, where Tab reaches the seal, the "OPEN" button, and Space draws.
TEST_F(EnvelopeLaunchTest, TheKeysReachAnEnvelopeOpenItAndDrawFromTheSeal) {
    ChatView* view = nullptr;
    ASSERT_NE(aliceSeesTheTeaDayEnvelope(QSize(1200, 900), view), nullptr);
    QWidget& field = view->composer().field();
    test::click(field);
    ASSERT_TRUE(waitUntil([&] { return field.hasFocus(); }));
    QTest::keyClick(&field, Qt::Key_Tab, Qt::ShiftModifier);
    ChatEnvelopeRow* row = nullptr;
    for (int step = 0; step < 60 && !row; ++step) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        row = dynamic_cast<ChatEnvelopeRow*>(focused);
        if (!row) {
            QTest::keyClick(focused, Qt::Key_Up);
            QCoreApplication::processEvents();
        }
    }
    ASSERT_NE(row, nullptr) << "Up reaches the envelope";
    saveWindow(QStringLiteral("envelope-row-focused"));
    ASSERT_TRUE(row->section() && row->bubble()->envelope() &&
                row->bubble()->envelope()->title() == kTeaDay);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), kTeaDay + QStringLiteral(", Tap to open"));
    ASSERT_NE(node->actionInterface(), nullptr);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));

    QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return view->messageMenu()->shownMenu() != nullptr; }))
        << "Shift+F10 opens the envelope's menu";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        return !view->messageMenu()->shownMenu() &&
               dynamic_cast<ChatEnvelopeRow*>(QApplication::focusWidget()) != nullptr;
    })) << "Escape closes it and the keys go back to the envelope";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EnvelopeSheetScreen* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = active<EnvelopeSheetScreen>();
        return sheet && sheet->view() && sheet->view()->sealButton()->isVisible();
    })) << "Enter opens the sheet";
    vexo::ReaderSpot* seal = sheet->view()->sealButton();
    for (int step = 0; step < 6 && !seal->hasFocus(); ++step) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : sheet->view(), Qt::Key_Tab);
    }
    ASSERT_TRUE(seal->hasFocus()) << "Tab reaches the seal";
    saveWindow(QStringLiteral("envelope-seal-focused"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(seal);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("OPEN"));
    QTest::keyClick(seal, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return sheet->model().result().has_value(); }, 20s))
        << "Space on the seal draws";
    EXPECT_FALSE(sheet->view()->sealButton()->isVisible()) << "the seal is gone once drawn";
    ASSERT_TRUE(waitUntil([&] { return sheet->view()->linkButton()->isVisible(); }, 10s))
        << "the link to the results comes in as a button";
}

TEST_F(EnvelopeLaunchTest, TheSheetFliesOutOfTheBubbleAndAnUndrawnCloseFliesItHome) {
    ChatView* view = nullptr;
    ChatEnvelopeRow* row = aliceSeesTheTeaDayEnvelope(QSize(1200, 900), view);
    ASSERT_NE(row, nullptr);
    const QString& title = kTeaDay;
    const QRectF bubble = *row->globalCardRect();
    const auto distance = [](const QRectF& a, const QRectF& b) {
        return QLineF(a.center(), b.center()).length();
    };

    // A tap, and at once Escape: the card still flies all the way into the sheet first, then
    // back home, since nothing was drawn. Every frame of the flight is looked at.
    std::shared_ptr<EnvelopeSheetScreen> sheet;
    std::vector<QRectF> inbound;
    std::vector<QRectF> homeward;
    bool landed = false;
    bool hiddenWhileFlying = true;
    const vexo::TimerPtr sampling = vexo::frameTicker().everyFrame([&](std::chrono::microseconds) {
        const auto pose = sheet ? sheet->flight() : std::nullopt;
        landed = landed || (sheet && sheet->entry() >= 1);
        if (pose) {
            (landed ? homeward : inbound).push_back(pose->card);
            // Looked up without waiting: this runs inside a frame.
            bool hidden = false;
            for (auto* shown : view->findChildren<ChatEnvelopeRow*>()) {
                const EnvelopeBubble* card = shown->isVisible() ? shown->bubble() : nullptr;
                hidden = hidden || (card && card->envelope() &&
                                    card->envelope()->title() == title && card->hidden());
            }
            hiddenWhileFlying = hiddenWhileFlying && hidden;
        }
    });
    clickAt(*row, row->cardRect().center());
    ASSERT_TRUE(waitUntil([&] {
        sheet = std::dynamic_pointer_cast<EnvelopeSheetScreen>(app().router().activeScreen());
        return sheet && sheet->view();
    }));
    // The sheet takes the keys as it opens.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && sheet->view() && focused == sheet->view()->parentWidget();
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }, 5s)) << "the sheet closes";
    EXPECT_TRUE(landed) << "the card landed in the sheet before it went back";
    ASSERT_FALSE(inbound.empty()) << "a card flew in";
    ASSERT_FALSE(homeward.empty()) << "the card flew home";
    EXPECT_TRUE(hiddenWhileFlying) << "the card stands in for the hidden bubble";
    const QRectF sheetCard(sheet->view()->mapToGlobal(sheet->view()->cardRect().topLeft()),
                           sheet->view()->cardRect().size());
    EXPECT_LT(distance(inbound.front(), bubble), distance(inbound.front(), sheetCard))
        << "it starts from the bubble";
    EXPECT_LT(distance(inbound.front(), bubble), distance(inbound.back(), bubble))
        << "and flies away from it into the sheet";
    // A frame stalled for longer than the whole way home (a loaded machine, the sanitizers) leaves
    // only the flight's first frame to look at; its direction shows from two frames on.
    if (homeward.size() >= 2) {
        EXPECT_LT(distance(homeward.back(), bubble), distance(homeward.front(), bubble))
            << "it flies back towards the bubble";
        EXPECT_LT(distance(homeward.back(), bubble), distance(homeward.back(), sheetCard))
            << "and comes home to it";
    }
    ASSERT_TRUE(waitUntil([&] {
        EnvelopeBubble* shown = bubbleNow(*view, title);
        return shown && !shown->hidden();
    })) << "the bubble shows again";
    EXPECT_TRUE(
        std::holds_alternative<EnvelopeUnclaimed>(bubbleNow(*view, title)->envelope()->state()))
        << "closing drew nothing";
}

// The demo world in which Bob and Carol have pictures of their own, set from their own clients
// before Alice's program starts.
class EnvelopePicturesLaunchTest : public EnvelopeLaunchTest {
protected:
    void TearDown() override {
        closeApp();
        clients.clear();
        EnvelopeLaunchTest::TearDown();
    }

    // `username` signs in on a client of their own and makes a picture of one `colour` their
    // avatar.
    void givePicture(const char* username, const char* password, const QColor& colour) {
        if (!device) {
            device = test::runTask(db::DeviceDb::openAt(dataRoot(), keyring));
            useConfig(configWith(1, {gateway}));
        }
        auto client = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        client->signIn(username, password);
        QImage picture(96, 96, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        test::runTask(client->graph().services().get<UserService>().updateAvatar(png));
        ASSERT_TRUE(client->graph().auth().user() && client->graph().auth().user()->hasAvatar());
        clients.push_back(std::move(client));
    }

    // The avatar of `uid` among those `root` shows, of `side` when given (the results' rows have
    // avatars of 40 over the chat's own).
    static TovikAvatar* avatarOf(QWidget& root, std::int64_t uid,
                                 std::optional<double> side = std::nullopt) {
        for (auto* avatar : root.findChildren<TovikAvatar*>()) {
            if (avatar->settings().uid == uid && avatar->isVisible() &&
                (!side || avatar->settings().side == *side)) {
                return avatar;
            }
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<test::SecondClient>> clients;
};

// The sheet shows the sender's own picture, and the results each member's, not initials; the
// signed-in user without a picture keeps the initials.
constexpr double kResultsAvatarSide = 40;

TEST_F(EnvelopePicturesLaunchTest, TheSheetAndTheResultsShowTheMembersPictures) {
    givePicture("bob", "bob12345", QColor(40, 120, 220));
    givePicture("carol", "carol123", QColor(40, 180, 90));
    ASSERT_FALSE(HasFatalFailure());
    ChatView* view = nullptr;
    ChatEnvelopeRow* row = aliceSeesTheTeaDayEnvelope({1200, 900}, view);
    ASSERT_NE(row, nullptr);

    bool senderShown = false;
    const auto drawn = drawFrom(*row, [&] {
        auto* sheet = active<EnvelopeSheetScreen>();
        ASSERT_NE(sheet, nullptr);
        TovikAvatar* sender = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sender = avatarOf(*sheet->view(), uidOf("bob"));
            return sender && sender->showsPicture();
        })) << "the sheet shows Bob's picture";
        senderShown = sender && sender->showsPicture();
        saveLooks(QStringLiteral("envelope-sheet-picture"));
    });
    EXPECT_TRUE(senderShown);
    ASSERT_TRUE(drawn.has_value());

    EnvelopeResultsScreen* results = openResults(*view, kTeaDay);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(waitUntil([&] { return results->model().rows(AppLocalizationsEn()).size() == 3; }));
    TovikAvatar* carol = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        carol = avatarOf(*_root, uidOf("carol"), kResultsAvatarSide);
        return carol && carol->showsPicture();
    })) << "Carol's row shows her picture";
    const TovikAvatar* own = avatarOf(*_root, uidOf("alice"), kResultsAvatarSide);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->settings().image, nullptr) << "Alice has no picture: her initials show";
    saveLooks(QStringLiteral("envelope-results-pictures"));
}

TEST_F(EnvelopeLaunchTest, TheOwnerExportsTheResultsAsCsv) {
    ASSERT_TRUE(chosen.isValid());
    saveSignIn("bob", "bob12345");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    const QString title = QStringLiteral("Happy tea day! 茶日快乐！");
    ASSERT_NE(bubbleNow(*view, title), nullptr);
    ASSERT_TRUE(std::holds_alternative<EnvelopeSent>(bubbleNow(*view, title)->envelope()->state()));

    EnvelopeResultsScreen* results = openResults(*view, title);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(resultsShow(*results, 2, QStringLiteral("Carol")));
    exportResults(*results);

    const QString name = title + QStringLiteral(".csv");
    EXPECT_TRUE(savedFrom.endsWith(QStringLiteral("/exports/") + name)) << savedFrom.toStdString();
    QFile csv(QDir(chosen.path()).filePath(name));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("nickname,user_id,amount,claimed_at"));
    const QRegularExpression line(QStringLiteral(
        "^(Carol|Dave),(\\d+),(\\d+\\.\\d\\d),\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\dZ$"));
    EXPECT_TRUE(line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(line.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(line.match(lines[1]).captured(2).toLongLong(), uidOf("carol"));
    EXPECT_TRUE(lines[3].isEmpty()) << "the last line ends with its LF";
}

// The split between equal and lucky shares is one stop for Tab: Left chooses Equal, Right
// Lucky, Space the other one, and a screen reader reads the two choices, the chosen one checked.
TEST_F(EnvelopeLaunchTest, TheSplitTakesTheKeysAndSaysWhichIsChosen) {
    EnvelopeFormScreen* form = aliceTabsToTheSplit();
    ASSERT_NE(form, nullptr);
    EnvelopeFormView& fields = *form->view();
    EnvelopeSplitControl& split = fields.column().split();
    saveWindow(QStringLiteral("envelope-split-focused"));
    ASSERT_TRUE(form->model().lucky()) << "a new envelope splits by luck";
    // What a reader hears of the two choices: their names, the chosen one checked.
    const auto readsChosen = [&](bool lucky) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&split);
        int checked = 0;
        QString chosen;
        for (int i = 0; node && i < node->childCount(); ++i) {
            QAccessibleInterface* choice = node->child(i);
            if (choice->role() == QAccessible::RadioButton && choice->state().checked) {
                ++checked;
                chosen = choice->text(QAccessible::Name);
            }
        }
        return checked == 1 &&
               chosen == (lucky ? QStringLiteral("Lucky") : QStringLiteral("Equal"));
    };
    EXPECT_TRUE(readsChosen(true));
    const struct {
        Qt::Key key;
        bool lucky;
    } presses[] = {{Qt::Key_Left, false},
                   {Qt::Key_Left, false},
                   {Qt::Key_Right, true},
                   {Qt::Key_Space, false},
                   {Qt::Key_Space, true}};
    for (const auto& press : presses) {
        QTest::keyClick(&split, press.key);
        EXPECT_EQ(form->model().lucky(), press.lucky)
            << QKeySequence(press.key).toString().toStdString();
        EXPECT_TRUE(readsChosen(press.lucky));
    }
    QTest::keyClick(&split, Qt::Key_Tab);
    EXPECT_TRUE(fields.senderSwitch().hasFocus() ||
                fields.senderSwitch().isAncestorOf(QApplication::focusWidget()))
        << "Tab goes on to the sender's switch";
}

// The form scrolls at this window's size: turned down with the mouse's wheel, its header collapses
// into the bar (the big title scrolls away and fades, the emblem docks beside the bar's own title,
// the sheet's top corners go square); turned back up, it opens again.
TEST_F(EnvelopeLaunchTest, TheFormsHeaderCollapsesIntoTheBarAsTheFormScrolls) {
    ChatView* view = nullptr;
    EnvelopeFormScreen* form = aliceOpensTheEnvelopeForm(view);
    ASSERT_NE(form, nullptr);
    EnvelopeFormView& fields = *form->view();
    ASSERT_TRUE(waitUntil([&] { return fields.titleField().input().isVisible(); }));
    EXPECT_EQ(fields.header().collapse, 0);
    // Turns the wheel over the middle of the fields until the form has scrolled `enough`: the
    // fields leave the wheel to the scrolling body they stand in, which takes it.
    auto* body = fields.findChild<PageScrollBody*>();
    ASSERT_NE(body, nullptr);
    const auto turnWheel = [&](int angle, const std::function<bool()>& enough) {
        QWidget& window = *fields.window();
        const QPoint middle = fields.mapTo(&window, fields.rect().center());
        ASSERT_TRUE(waitUntil([&] {
            QWidget* under = window.childAt(middle);
            return under && (under == &fields || fields.isAncestorOf(under));
        })) << "the form is under the pointer there";
        const QPointF at = body->mapFrom(&window, QPointF(middle));
        for (int step = 0; step < 40 && !enough(); ++step) {
            QWheelEvent wheel(at, body->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(body, &wheel);
            QTest::qWait(60);
        }
    };
    turnWheel(-120, [&] { return fields.scrollOffset() >= EnvelopeFormHeader::kHeight; });
    ASSERT_TRUE(waitUntil([&] { return fields.scrollOffset() >= EnvelopeFormHeader::kHeight; }))
        << "the form scrolls its whole header away, at " << fields.scrollOffset();
    QCoreApplication::processEvents();
    const EnvelopeFormHeader header = fields.header();
    EXPECT_EQ(header.collapse, 1);
    EXPECT_EQ(header.barTitleOpacity, 1);
    EXPECT_EQ(header.emblem.width(), EnvelopeFormHeader::kDockedEmblemWidth);
    const QImage shown = fields.grab().toImage();
    const QColor face = EnvelopeLooks::current().sealed.face;
    const QColor surface = designColors().palette().surface;
    EXPECT_NE(shown.pixelColor(header.emblem.center().toPoint()), face)
        << "the emblem stands in the bar";
    EXPECT_EQ(shown.pixelColor(4, 125), surface)
        << "where the emblem stood open, the sheet has come up";
    EXPECT_EQ(shown.pixelColor(1, static_cast<int>(EnvelopeFormHeader::kBar) + 1), surface)
        << "the sheet's top corners are square";
    saveLooks(QStringLiteral("envelope-form-collapsed-launch"));

    turnWheel(120, [&] { return fields.scrollOffset() <= 0; });
    ASSERT_TRUE(waitUntil([&] { return fields.scrollOffset() <= 0; }));
    EXPECT_EQ(fields.header().collapse, 0);
    EXPECT_EQ(fields.header().barTitleOpacity, 0);
}

TEST_F(EnvelopeLaunchTest, AliceSendsAnEnvelopeThatFliesOntoItsBubbleAndBobDrawsIt) {
    ASSERT_TRUE(chosen.isValid());
    ChatView* view = nullptr;
    EnvelopeFormScreen* form = aliceOpensTheEnvelopeForm(view);
    ASSERT_NE(form, nullptr);
    RootHost& root = *_root;
    EnvelopeFormView& fields = *form->view();
    ASSERT_TRUE(waitUntil([&] { return fields.limitText() == QStringLiteral("Max 4"); }, 10s));
    // Real key presses into each field.
    const auto typeInto = [&](TovikTextField& field, const QString& text) {
        QTest::keyClicks(&field.input(), text);
    };
    typeInto(fields.titleField(), QStringLiteral("Q1/Q2: Top"));
    typeInto(fields.numberField(), QStringLiteral("2"));
    typeInto(fields.totalField(), QStringLiteral("12.50"));
    clickAt(fields, fields.segmentRect(false).center());
    EXPECT_FALSE(form->model().lucky());
    TovikSwitch& sender = fields.senderSwitch();
    clickAt(sender, QRectF(sender.rect()).center());
    EXPECT_FALSE(form->model().includeSender());
    EXPECT_EQ(fields.limitText(), QStringLiteral("Max 3"));
    ASSERT_TRUE(form->model().valid());
    const int creates = sim->requestCount(kCreateLottery);
    EnvelopeButton& send = fields.sendButton();
    clickAt(send, QRectF(send.rect()).center());
    // The form folds into a card that flies onto the new bubble, which it holds hidden until
    // the card rests on it; then the form closes.
    const QString title = QStringLiteral("Q1/Q2: Top");
    double flownTo = 0;
    bool hiddenUnderTheCard = false;
    // The card lands on the bubble where the chat shows it, inside the chat (the bubble may
    // still be scrolling in from the bottom while the card is on its way).
    const QRectF chatArea(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size()));
    std::optional<QRectF> lastTarget;
    // Two pictures of the flight: as it starts, the filled-in form on the paper; once the paper
    // is in the envelope, the page turned to the flap's colour and the big title still there.
    QImage starting;
    QImage folded;
    QRect stage;
    vexo::TimerPtr sampling = vexo::frameTicker().everyFrame([&](std::chrono::microseconds) {
        EnvelopeFormScreen* flying = active<EnvelopeFormScreen>();
        const auto landed = flying ? flying->model().landed() : std::nullopt;
        if (const auto bubble = landed ? envelopeFlights().bubbleRect(*landed) : std::nullopt) {
            lastTarget = bubble;
        }
        const auto at = flying ? flying->flightTime() : std::nullopt;
        if (at && flying->view()) {
            stage = QRect(flying->view()->mapTo(&root, QPoint(0, 0)), flying->view()->size());
            if (starting.isNull() && *at > 0 && *at < 300) {
                starting = root.grab().toImage();
            } else if (folded.isNull() && *at >= 1000 && *at < 1840) {
                folded = root.grab().toImage();
            }
        }
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            EnvelopeFormScreen* flying = active<EnvelopeFormScreen>();
            if (!flying) {
                return active<ChatPage>() != nullptr;
            }
            flownTo = std::max(flownTo, flying->flightTime().value_or(0));
            for (auto* row : view->findChildren<ChatEnvelopeRow*>()) {
                const EnvelopeBubble* bubble = row->bubble();
                if (bubble && bubble->envelope() && bubble->envelope()->title() == title &&
                    flying->flightTime() > kEnvelopeSendingHoldMs) {
                    hiddenUnderTheCard = hiddenUnderTheCard || bubble->hidden();
                }
            }
            return false;
        },
        20s));
    sampling.reset();
    ASSERT_FALSE(starting.isNull()) << "a frame of the flight's start was seen";
    ASSERT_FALSE(folded.isNull()) << "a frame of the folded envelope was seen";
    const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QDir().mkpath(screens.path());
    starting.save(screens.filePath(QStringLiteral("envelope-flight-launch-starting.png")));
    folded.save(screens.filePath(QStringLiteral("envelope-flight-launch-folded.png")));
    // Left of the rising card, where the fields' labels, boxes and text stood.
    const QColor surface = designColors().palette().surface;
    const auto differs = [](const QColor& a, const QColor& b, int by) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) >
               by;
    };
    int ink = 0;
    for (int y = stage.top() + 258; y < stage.top() + 410; ++y) {
        for (int x = stage.left() + 16; x < stage.left() + 120; ++x) {
            ink += differs(starting.pixelColor(x, y), surface, 60) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 200) << "the paper shows the filled-in form";
    const EnvelopeLook& sealed = EnvelopeLooks::current().sealed;
    const QColor page = folded.pixelColor(stage.left() + 10, stage.bottom() - 10);
    EXPECT_FALSE(differs(page, sealed.flap, 24))
        << "the page turned to the flap's colour where the send bar was, not "
        << page.name().toStdString();
    int bigTitle = 0;
    for (int y = stage.top() + 190; y < stage.top() + 240; ++y) {
        for (int x = stage.center().x() - 80; x < stage.center().x() + 80; ++x) {
            bigTitle += differs(folded.pixelColor(x, y), sealed.titleText, 60) ? 0 : 1;
        }
    }
    EXPECT_GT(bigTitle, 50) << "the big title stays while the card flies";
    ASSERT_TRUE(lastTarget.has_value()) << "the card flew onto a bubble";
    EXPECT_TRUE(chatArea.contains(*lastTarget))
        << "the card landed outside the chat " << chatArea.x() << "," << chatArea.y() << " "
        << chatArea.width() << "x" << chatArea.height() << ", at " << lastTarget->x() << ","
        << lastTarget->y() << " " << lastTarget->width() << "x" << lastTarget->height();
    EXPECT_EQ(sim->requestCount(kCreateLottery), creates + 1) << "one create per send";
    EXPECT_GT(flownTo, kEnvelopeSendingHoldMs) << "the card flew on from the form";
    EXPECT_TRUE(hiddenUnderTheCard) << "the bubble is held hidden while the card lands on it";
    ASSERT_TRUE(waitUntil([&] {
        EnvelopeBubble* bubble = bubbleNow(*view, title);
        return bubble && !bubble->hidden();
    })) << "the new bubble shows once the form has closed";
    const Envelope created = *bubbleNow(*view, title)->envelope();
    EXPECT_TRUE(std::holds_alternative<EnvelopeSent>(created.state()));
    EXPECT_EQ(created.redPacket().amount(), 1250);
    EXPECT_EQ(created.lottery().total(), 2);
    EXPECT_FALSE(created.redPacket().random());
    EXPECT_FALSE(created.redPacket().includeSender());
    closeApp();

    // Bob, in his own launch, draws half.
    saveSignIn("bob", "bob12345");
    launch().resize(1200, 900);
    ChatView* bobs = openTeaRoom();
    ASSERT_NE(bobs, nullptr);
    ASSERT_NE(bubbleNow(*bobs, title), nullptr);
    ASSERT_TRUE(
        std::holds_alternative<EnvelopeUnclaimed>(bubbleNow(*bobs, title)->envelope()->state()));
    EXPECT_EQ(envelopeCaptionOf(bubbleNow(*bobs, title)->envelope(), AppLocalizationsEn()).outcome,
              QStringLiteral("Tap to open"));
    const qint64 drawStarts = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(drawFrom(*envelopeRow(*bobs, title)), 625) << "YOU RECEIVED 6.25";
    const qint64 drawEnds = QDateTime::currentMSecsSinceEpoch();
    closeApp();

    // Alice's bubble now offers the results.
    saveSignIn("alice", "alice123");
    launch().resize(1200, 900);
    ChatView* again = openTeaRoom();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        EnvelopeBubble* bubble = bubbleNow(*again, title);
        return bubble && envelopeCaptionOf(bubble->envelope(), AppLocalizationsEn()).outcome ==
                             QStringLiteral("See all results");
    }));

    // Her results: the equal split, one of two drawn, by Bob; she exports them.
    EnvelopeResultsScreen* results = openResults(*again, title);
    ASSERT_NE(results, nullptr);
    const AppLocalizationsEn texts{};
    ASSERT_TRUE(resultsShow(*results, 1, QStringLiteral("Bob")));
    EXPECT_EQ(envelopeResultsSummary(*results->model().envelope(), texts),
              QStringLiteral("Equal · 1 / 2 claimed"));
    EXPECT_EQ(results->model().rows(texts)[0].amount, 625);
    const auto shares = results->model().envelope()->redPacket().results();
    ASSERT_EQ(std::ssize(shares), 1);
    const qint64 drawnAt = shares.front().createdAt();
    EXPECT_GE(drawnAt, drawStarts) << "the share was drawn while Bob drew";
    EXPECT_LE(drawnAt, drawEnds);
    exportResults(*results);
    EXPECT_TRUE(savedFrom.endsWith(QStringLiteral("/Q1_Q2_ Top.csv"))) << savedFrom.toStdString();
    QFile csv(QDir(chosen.path()).filePath(QStringLiteral("Q1_Q2_ Top.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString minute = QDateTime::fromMSecsSinceEpoch(drawnAt, QTimeZone::utc())
                               .toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    EXPECT_EQ(csv.readAll(), QStringLiteral("nickname,user_id,amount,claimed_at\nBob,%1,6.25,%2Z\n")
                                 .arg(uidOf("bob"))
                                 .arg(minute)
                                 .toUtf8());
}

// However small the window, a tapped envelope opens its draw sheet as a card over the dimmed
// chat, never as a page over the whole window; a click on the dimmed chat closes it, and the
// bubble shows again, still unclaimed.
TEST_F(EnvelopeLaunchTest, InASmallWindowTheSheetIsACardOverTheDimmedChat) {
    ChatView* view = nullptr;
    ASSERT_NE(aliceSeesTheTeaDayEnvelope(QSize(680, 600), view), nullptr);
    for (const QSize size : {QSize(680, 600), QSize(420, 800)}) {
        SCOPED_TRACE(size.width());
        view->window()->resize(size);
        ChatEnvelopeRow* row = envelopeRow(*view, kTeaDay);
        ASSERT_NE(row, nullptr);
        clickAt(*row, row->cardRect().center());
        std::shared_ptr<EnvelopeSheetScreen> sheet;
        ASSERT_TRUE(waitUntil([&] {
            sheet = std::dynamic_pointer_cast<EnvelopeSheetScreen>(app().router().activeScreen());
            return sheet && sheet->view() && sheet->entry() >= 1;
        }));
        EXPECT_EQ(sheet->form(), EnvelopeSheetForm::card);
        EnvelopeSheetView& card = *sheet->view();
        QWidget& layer = *card.parentWidget();
        const QRect shown(card.mapTo(&layer, QPoint(0, 0)), card.size());
        EXPECT_LT(shown.width(), layer.width()) << "the chat shows beside the card";
        EXPECT_NEAR(shown.center().x(), layer.rect().center().x(), 1) << "centred";
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), layer.height());
        if (size == QSize(680, 600)) {
            saveLooks(QStringLiteral("envelope-sheet-small-window"));
        }
        // A click on the dimmed chat beside the card.
        clickAt(layer, QPointF(shown.left() / 2.0, layer.height() / 2.0));
        ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }, 5s))
            << "the sheet went";
        ASSERT_TRUE(waitUntil([&] {
            EnvelopeBubble* bubble = bubbleNow(*view, kTeaDay);
            return bubble && !bubble->hidden();
        })) << "the bubble shows";
        EXPECT_TRUE(std::holds_alternative<EnvelopeUnclaimed>(
            bubbleNow(*view, kTeaDay)->envelope()->state()))
            << "closing drew nothing";
    }
}

constexpr std::uint16_t kDrawLottery = 152;
constexpr std::uint16_t kGetLottery = 153;

// What a sheet or a tapped envelope leaves running once the user has moved on: a toast's
// "Tap to retry" and a fetch still under way.
class EnvelopeLeftBehindLaunchTest : public EnvelopeLaunchTest {
protected:
    void TearDown() override {
        if (time) {
            closeApp(&*time); // the program ends while the test's time still runs
            time.reset();
        }
        EnvelopeLaunchTest::TearDown();
    }

    // The row of an envelope whose record has not arrived, once it shows.
    ChatEnvelopeRow* unloadedEnvelopeRow(ChatView& view) {
        ChatEnvelopeRow* row = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (auto* candidate : view.findChildren<ChatEnvelopeRow*>()) {
                    if (candidate->isVisible() && candidate->section() &&
                        candidate->section()->message().content.envelope && candidate->bubble() &&
                        !candidate->bubble()->envelope()) {
                        row = candidate;
                        return true;
                    }
                }
                return false;
            },
            30s))
            << "an envelope shows without its record";
        return row;
    }

    bool anEnvelopeScreenShows() {
        for (const auto& screen : app().router().pages()) {
            if (dynamic_cast<EnvelopeSheetScreen*>(screen.get()) ||
                dynamic_cast<EnvelopeResultsScreen*>(screen.get())) {
                return true;
            }
        }
        return false;
    }

    std::optional<test::FakeTime> time;
};

// Resizing the window lays the chat's rows out again at each width; an envelope's row that shows
// the same envelope again asks the service for nothing.
TEST_F(EnvelopeLaunchTest, ResizingTheWindowReadsNoEnvelopeAgain) {
    ChatView* view = nullptr;
    ASSERT_NE(aliceSeesTheTeaDayEnvelope(QSize(1200, 900), view), nullptr);
    QWidget& window = *view->window();
    // The reads of the rows as they first showed are answered.
    int before = -1;
    ASSERT_TRUE(waitUntil([&] {
        const int now = sim->requestCount(kGetLottery);
        QTest::qWait(300);
        const bool settled = now == sim->requestCount(kGetLottery);
        before = now;
        return settled;
    }));
    for (const int width : {1100, 1000, 1150, 950, 1200}) {
        window.resize(width, 900);
        QTest::qWait(150);
    }
    ASSERT_NE(envelopeRow(*view, kTeaDay), nullptr);
    QTest::qWait(300);
    EXPECT_EQ(sim->requestCount(kGetLottery), before) << "no envelope was read again";
}

// A draw that fails offers "Tap to retry" while its toast shows. Tapped after the sheet closed
// and went, it draws nothing and touches nothing of the sheet.
TEST_F(EnvelopeLeftBehindLaunchTest, RetryTappedAfterTheSheetClosedDrawsNothing) {
    ChatView* view = nullptr;
    ChatEnvelopeRow* row = aliceSeesTheTeaDayEnvelope(QSize(1200, 900), view);
    ASSERT_NE(row, nullptr);
    const auto envelope = row->section()->message().content.envelope;
    ASSERT_TRUE(envelope);
    clickAt(*row, row->cardRect().center());
    std::weak_ptr<EnvelopeSheetScreen> sheet;
    ASSERT_TRUE(waitUntil([&] {
        auto shown = std::dynamic_pointer_cast<EnvelopeSheetScreen>(app().router().activeScreen());
        sheet = shown;
        return shown && shown->view() && shown->entry() >= 1;
    }));
    // From here the toast stays until the test lets its 1.8 s pass.
    time.emplace();
    const auto frame = [&] {
        time->frame();
        return true;
    };
    sim->faults().script(kDrawLottery, {.status = 500});
    clickAt(*sheet.lock()->view(), sheet.lock()->view()->sealRect().center());
    TovikToast* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        frame();
        toast = app().toast().current();
        return toast && toast->actionButton() && !sheet.lock()->model().drawing();
    })) << "the failed draw offers a retry";
    ASSERT_EQ(sim->requestCount(kDrawLottery), 1);

    CircleIconButton* back = sheet.lock()->view()->backButton();
    ASSERT_NE(back, nullptr);
    clickAt(*back, QRectF(back->rect()).center());
    ASSERT_TRUE(waitUntil(
        [&] {
            frame();
            // As the program's own loop does: what the stack let go of goes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return sheet.expired();
        },
        10s))
        << "the sheet closed and went ("
        << (sheet.expired()          ? "gone"
            : sheet.lock()->popped() ? "popped"
                                     : "still open")
        << ")";
    ASSERT_EQ(app().toast().current(), toast) << "the toast still shows";
    clickAt(*toast->actionButton(), QRectF(toast->actionButton()->rect()).center());

    // A request after the tap: once it is answered, a draw sent by the tap would have arrived.
    runTask(app().session().account().services().get<EnvelopeService>().fetch(envelope->dialogId,
                                                                              envelope->messageId));
    EXPECT_EQ(sim->requestCount(kDrawLottery), 1) << "the retry drew nothing";
    EXPECT_FALSE(anEnvelopeScreenShows());
}

// An envelope whose record is still on its way is tapped, and the chat is closed before the
// record comes: nothing opens over whatever shows by then.
TEST_F(EnvelopeLeftBehindLaunchTest, AnEnvelopeTappedInAChatClosedBeforeItsRecordCameOpensNothing) {
    saveSignIn("alice", "alice123");
    // The envelopes' records do not come while the chat opens.
    sim->faults().script(kGetLottery, {.status = 500, .times = 0});
    launch().resize(420, 800);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    ChatEnvelopeRow* row = unloadedEnvelopeRow(*view);
    ASSERT_NE(row, nullptr);
    const auto envelope = row->section()->message().content.envelope;
    // From now on each record comes, but slowly.
    sim->faults().clear();
    sim->faults().script(kGetLottery, {.delay = 4000ms, .times = 0});
    const int asked = sim->requestCount(kGetLottery);
    clickAt(*row, row->cardRect().center());
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kGetLottery) > asked; }))
        << "the tap asks for the record";
    BackChevronControl* back = view->backControl();
    ASSERT_NE(back, nullptr);
    test::click(*back);
    ASSERT_TRUE(waitUntil([&] { return active<HomePage>() != nullptr; }, 10s)) << "the chat closed";

    // Asked after the tap's request and answered after it.
    runTask(app().session().account().services().get<EnvelopeService>().fetch(envelope->dialogId,
                                                                              envelope->messageId));
    QCoreApplication::processEvents();
    EXPECT_FALSE(anEnvelopeScreenShows()) << "nothing opened over the chat list";
    EXPECT_NE(active<HomePage>(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace

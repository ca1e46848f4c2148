// Red envelopes in the running application against the simulator's demo world: a member taps
// an unclaimed envelope in the Tea Room, draws a share in the sheet and sees the bubble turn to
// what she received; the owner opens the results of his envelope and exports them as CSV
// through the file plug-in's channel, whose save dialog the test answers.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/envelopes/envelope_export.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/navi/x_router.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {

class EnvelopeLaunchTest : public test::AppLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = test::AppLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    void SetUp() override {
        test::AppLaunchTest::SetUp();
        // The file plug-in's save dialog: the user picks a place in the test's folder.
        vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (call.method != QStringLiteral("saveCopy")) {
                    result.notImplemented();
                    return;
                }
                const vexo::ValueMap* arguments = vexo::toMap(call.arguments);
                const vexo::Value* path =
                    arguments ? arguments->find(QStringLiteral("path")) : nullptr;
                const QString from = path ? vexo::toString(*path).value_or(QString()) : QString();
                savedFrom = from;
                const QString to = QDir(chosen.path()).filePath(QFileInfo(from).fileName());
                QFile::remove(to);
                result.success(vexo::Value(QFile::copy(from, to) ? QStringLiteral("saved")
                                                                 : QStringLiteral("failed")));
            });
    }

    template <typename Page> Page* active() {
        const auto& screen = app().router().activeScreen();
        return screen ? dynamic_cast<Page*>(screen.get()) : nullptr;
    }

    // Opens the Tea Room.
    ChatView* openTeaRoom() {
        std::optional<QString> dialogId;
        EXPECT_TRUE(waitUntil(
            [&] {
                AccountSession& account = app().session().account();
                if (!account.bound()) {
                    return false;
                }
                for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
                    const auto gid =
                        proto::isGroup(*dialog) ? proto::avatarId(*dialog) : std::nullopt;
                    const proto::Group* group =
                        gid ? AccountPeople::of(account).knownGroup(*gid) : nullptr;
                    if (group && group->name() == QStringLiteral("Tea Room")) {
                        dialogId = dialog->dialogId();
                        return true;
                    }
                }
                return false;
            },
            30s));
        if (!dialogId) {
            return nullptr;
        }
        app().openChatById(*dialogId);
        ChatView* view = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            auto* chat = active<ChatPage>();
            view = chat && chat->view() && chat->view()->isVisible() ? chat->view() : nullptr;
            return view != nullptr;
        }));
        return view;
    }

    // The shown row of the envelope titled `title`, once its record is in.
    ChatEnvelopeRow* envelopeRow(ChatView& view, const QString& title) {
        ChatEnvelopeRow* row = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (auto* candidate : view.findChildren<ChatEnvelopeRow*>()) {
                    const auto* bubble = candidate->isVisible() ? candidate->bubble() : nullptr;
                    if (bubble && bubble->envelope() && bubble->envelope()->title() == title) {
                        row = candidate;
                        return true;
                    }
                }
                return false;
            },
            30s))
            << "the envelope's bubble shows its record";
        return row;
    }

    ChatEnvelopeRow* openTeaRoomEnvelope() {
        ChatView* view = openTeaRoom();
        return view ? envelopeRow(*view, QStringLiteral("Happy tea day! 茶日快乐！")) : nullptr;
    }

    // Taps an unclaimed envelope, draws and waits for the letter to show the whole share; answers
    // the share.
    std::optional<std::int64_t> drawFrom(ChatEnvelopeRow& row) {
        clickAt(row, row.cardRect().center());
        EnvelopeSheetScreen* sheet = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (sheet = active<EnvelopeSheetScreen>()) && sheet->view(); }));
        if (!sheet) {
            return std::nullopt;
        }
        QCoreApplication::processEvents();
        const QPointF seal = sheet->view()->sealRect().center();
        // A double tap on the seal draws once.
        clickAt(*sheet->view(), seal);
        clickAt(*sheet->view(), seal);
        EXPECT_TRUE(waitUntil([&] { return sheet->model().result().has_value(); }, 20s));
        const auto* won = sheet->model().result()
                              ? std::get_if<EnvelopeClaimed>(&sheet->model().result()->state())
                              : nullptr;
        if (!won) {
            return std::nullopt;
        }
        const std::int64_t amount = won->amount;
        // The letter counts up and ends exactly on the amount.
        EXPECT_TRUE(waitUntil([&] { return sheet->view()->shownAmount() == amount; }, 10s));
        test::click(*sheet->view()->backButton());
        EXPECT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));
        return amount;
    }

    // A click where the user sees `point` of `widget`, delivered through the window.
    void clickAt(QWidget& widget, QPointF point) {
        QWidget& window = *widget.window();
        test::clickIn(window, widget.mapTo(&window, point.toPoint()));
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }

    QTemporaryDir chosen;
    QString savedFrom;
};

TEST_F(EnvelopeLaunchTest, AMemberDrawsAShareAndTheBubbleShowsWhatSheReceived) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatEnvelopeRow* row = openTeaRoomEnvelope();
    ASSERT_NE(row, nullptr);
    EnvelopeBubble& bubble = *row->bubble();
    ASSERT_TRUE(std::holds_alternative<EnvelopeUnclaimed>(bubble.envelope()->state()));
    // The bubble under the sheet is held hidden while the sheet is open.
    bool hiddenWhileOpen = false;
    const auto watching = vexo::subscribe(
        envelopeFlights(), [&] { hiddenWhileOpen = hiddenWhileOpen || bubble.hidden(); });

    const auto amount = drawFrom(*row);
    ASSERT_TRUE(amount);
    EXPECT_TRUE(hiddenWhileOpen) << "the sheet held the bubble while it was open";
    ASSERT_TRUE(waitUntil([&] {
        return bubble.envelope() &&
               std::holds_alternative<EnvelopeClaimed>(bubble.envelope()->state());
    }));
    EXPECT_FALSE(bubble.hidden());
    watching();
    EXPECT_EQ(std::get<EnvelopeClaimed>(bubble.envelope()->state()).amount, *amount);

    // A drawn envelope opens its results: the split, three of five drawn, the user among them.
    clickAt(*row, row->cardRect().center());
    EnvelopeResultsScreen* results = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (results = active<EnvelopeResultsScreen>()) != nullptr; }));
    const EnvelopeTexts texts(false);
    ASSERT_TRUE(waitUntil([&] { return results->model().rows(texts).size() == 3u; }, 10s));
    EXPECT_EQ(results->model().envelope()->redPacket().drawnCount(), 3);
    EXPECT_EQ(results->exportButton(), nullptr) << "only the owner exports";
    bool mine = false;
    for (const auto& shown : results->model().rows(texts)) {
        mine = mine || (shown.label == QStringLiteral("You") && shown.amount == *amount);
    }
    EXPECT_TRUE(mine);
}

TEST_F(EnvelopeLaunchTest, TheOwnerExportsTheResultsAsCsv) {
    ASSERT_TRUE(chosen.isValid());
    saveSignIn("bob", "bob12345");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatEnvelopeRow* row = openTeaRoomEnvelope();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(std::holds_alternative<EnvelopeSent>(row->bubble()->envelope()->state()));

    clickAt(*row, row->cardRect().center());
    EnvelopeResultsScreen* results = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (results = active<EnvelopeResultsScreen>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return results->exportButton() != nullptr; }, 10s));
    const EnvelopeTexts texts(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rows = results->model().rows(texts);
            return rows.size() == 2u && rows[0].label == QStringLiteral("Carol");
        },
        10s));
    QCoreApplication::processEvents();
    test::click(*results->exportButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Saved"); }, 10s));

    const QString name = QStringLiteral("Happy tea day! 茶日快乐！.csv");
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

TEST_F(EnvelopeLaunchTest, AliceSendsAnEnvelopeBobDrawsItAndAliceExportsTheResult) {
    ASSERT_TRUE(chosen.isValid());
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1200, 900);
    ChatView* view = openTeaRoom();
    ASSERT_NE(view, nullptr);
    ComposerGlyphButton* toggle = view->composer().attachButton();
    ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
    test::click(*toggle);
    ASSERT_TRUE(waitUntil([&] { return view->attachments().mediaPanelOpen(); }));
    MediaPanelTile* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& candidate : view->attachments().mediaPanel()->tiles()) {
            if (candidate && candidate->label() == QStringLiteral("Red envelope")) {
                tile = candidate;
            }
        }
        return tile != nullptr;
    }));
    test::click(*tile);
    EnvelopeFormScreen* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = active<EnvelopeFormScreen>()) && form->view(); }));
    EnvelopeFormView& fields = *form->view();
    ASSERT_TRUE(waitUntil([&] { return fields.limitText() == QStringLiteral("Max 4"); }, 10s));
    QTest::keyClicks(&fields.titleField().input(), QStringLiteral("Q1/Q2: Top"));
    QTest::keyClicks(&fields.numberField().input(), QStringLiteral("2"));
    QTest::keyClicks(&fields.totalField().input(), QStringLiteral("12.50"));
    clickAt(fields, fields.segmentRect(false).center());
    EXPECT_FALSE(form->model().lucky());
    test::click(fields.senderSwitch());
    EXPECT_EQ(fields.limitText(), QStringLiteral("Max 3"));
    ASSERT_TRUE(form->model().valid());
    test::click(fields.sendButton());
    // The form closes once the new envelope's bubble is in the chat.
    ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }, 20s));
    ChatEnvelopeRow* sent = envelopeRow(*view, QStringLiteral("Q1/Q2: Top"));
    ASSERT_NE(sent, nullptr);
    const Envelope& created = *sent->bubble()->envelope();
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
    ChatEnvelopeRow* bobsRow = envelopeRow(*bobs, QStringLiteral("Q1/Q2: Top"));
    ASSERT_NE(bobsRow, nullptr);
    ASSERT_TRUE(std::holds_alternative<EnvelopeUnclaimed>(bobsRow->bubble()->envelope()->state()));
    EXPECT_EQ(envelopeCaptionOf(bobsRow->bubble()->envelope(), EnvelopeTexts(false)).outcome,
              QStringLiteral("Tap to open"));
    EXPECT_EQ(drawFrom(*bobsRow), 625);
    closeApp();

    // Alice sees her envelope's results and exports them.
    saveSignIn("alice", "alice123");
    launch().resize(1200, 900);
    ChatView* again = openTeaRoom();
    ASSERT_NE(again, nullptr);
    ChatEnvelopeRow* mine = envelopeRow(*again, QStringLiteral("Q1/Q2: Top"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(envelopeCaptionOf(mine->bubble()->envelope(), EnvelopeTexts(false)).outcome,
              QStringLiteral("See all results"));
    clickAt(*mine, mine->cardRect().center());
    EnvelopeResultsScreen* results = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (results = active<EnvelopeResultsScreen>()) != nullptr; }));
    const EnvelopeTexts texts(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rows = results->model().rows(texts);
            return rows.size() == 1u && rows[0].label == QStringLiteral("Bob");
        },
        10s));
    EXPECT_EQ(results->model().rows(texts)[0].amount, 625);
    EXPECT_EQ(envelopeResultsSummary(*results->model().envelope(), texts),
              QStringLiteral("Equal · 1 / 2 claimed"));
    ASSERT_NE(results->exportButton(), nullptr);
    QCoreApplication::processEvents();
    test::click(*results->exportButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Saved"); }, 10s));
    QFile csv(QDir(chosen.path()).filePath(QStringLiteral("Q1_Q2_ Top.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const auto share = results->model().envelope()->redPacket().results().at(0);
    const QString drawnAt = QDateTime::fromMSecsSinceEpoch(share.createdAt(), QTimeZone::utc())
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    EXPECT_EQ(csv.readAll(), QStringLiteral("nickname,user_id,amount,claimed_at\nBob,%1,6.25,%2Z\n")
                                 .arg(uidOf("bob"))
                                 .arg(drawnAt)
                                 .toUtf8());
}

} // namespace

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
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/navi/x_router.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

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

    // Opens the Tea Room and answers the row of its envelope, once its record is shown.
    ChatEnvelopeRow* openTeaRoomEnvelope() {
        std::optional<QString> dialogId;
        EXPECT_TRUE(waitUntil(
            [&] {
                AccountSession& account = app().session().account();
                if (!account.bound()) {
                    return false;
                }
                for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
                    const auto gid = proto::isGroup(*dialog) ? proto::avatarId(*dialog) : std::nullopt;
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
        ChatEnvelopeRow* row = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                auto* chat = active<ChatPage>();
                if (!chat || !chat->view() || !chat->view()->isVisible()) {
                    return false;
                }
                for (auto* candidate : chat->view()->findChildren<ChatEnvelopeRow*>()) {
                    if (candidate->isVisible() && candidate->bubble() &&
                        candidate->bubble()->envelope()) {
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

    clickAt(*row, row->cardRect().center());
    EnvelopeSheetScreen* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = active<EnvelopeSheetScreen>()) && sheet->view(); }));
    EXPECT_TRUE(bubble.hidden()) << "the sheet holds the bubble while it is open";
    // A double tap on the seal draws once.
    QCoreApplication::processEvents();
    const QPointF seal = sheet->view()->sealRect().center();
    clickAt(*sheet->view(), seal);
    clickAt(*sheet->view(), seal);
    ASSERT_TRUE(waitUntil([&] { return sheet->model().result().has_value(); }, 20s));
    const auto* won = std::get_if<EnvelopeClaimed>(&sheet->model().result()->state());
    ASSERT_NE(won, nullptr);
    // The letter counts up and ends exactly on the amount.
    ASSERT_TRUE(waitUntil([&] { return sheet->view()->shownAmount() == won->amount; }, 10s));

    test::click(*sheet->view()->backButton());
    ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        return bubble.envelope() &&
               std::holds_alternative<EnvelopeClaimed>(bubble.envelope()->state());
    }));
    EXPECT_FALSE(bubble.hidden());
    EXPECT_EQ(std::get<EnvelopeClaimed>(bubble.envelope()->state()).amount, won->amount);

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
        mine = mine || (shown.label == QStringLiteral("You") && shown.amount == won->amount);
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
    ASSERT_TRUE(waitUntil([&] {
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
    const QRegularExpression line(
        QStringLiteral("^(Carol|Dave),(\\d+),(\\d+\\.\\d\\d),\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\dZ$"));
    EXPECT_TRUE(line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(line.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(line.match(lines[1]).captured(2).toLongLong(), uidOf("carol"));
    EXPECT_TRUE(lines[3].isEmpty()) << "the last line ends with its LF";
}

} // namespace

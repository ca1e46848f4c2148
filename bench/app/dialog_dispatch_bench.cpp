// Incoming messages through the notification dispatch, the dialog states and the account
// database: 10,000 messages across 100 dialogs, one notification frame each, as they arrive
// from the connection.

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/stored_people.h"
#include "app/core/push/notif_wiring.h"
#include "app/core/session/app_session.h"
#include "app/models/dialog_display.h"
#include "app/net/notif_handler.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/notif.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Feeds prepared message frames one at a time through the notification handler of a local account
// session and times that work. The frames are built once and only read afterwards, while each
// iteration opens new databases and a new session in its own temporary folder, so no round finds
// messages stored by the one before. Opening them and resetting the session happen with the timer
// paused. The handler and the dialogs are references into the session's account, so they may be
// used only until the reset.
constexpr int kDialogs = 100;
constexpr int kMessages = 10'000;
constexpr std::int64_t kEpochMillis = 1'700'000'000'000;

// Neighbouring frames go to different dialogs. Index 205 gives dialog 5, so the id is U-6-9999,
// the sender 6 and the message id 205 / 100 + 1 = 3. Within a dialog the message ids run from 1 to
// 100 without gaps, and the timestamps rise with the index.
proto::MessageCreatedNotif notifFor(int index) {
    const int dialog = index % kDialogs;
    proto::Text text;
    text.setText(QStringLiteral("message %1 with a few words and www.example.com").arg(index));
    proto::Message m;
    m.setDialogId(QStringLiteral("U-%1-9999").arg(dialog + 1));
    m.setMessageId(index / kDialogs + 1);
    m.setSenderUid(dialog + 1);
    m.setTimestamp(kEpochMillis + index);
    m.setContent(proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
                     .toBytes());
    proto::MessageCreatedNotif notif;
    notif.setMessages({m});
    return notif;
}

void BM_ApplyIncomingMessages(benchmark::State& state) {
    std::vector<proto::MessageCreatedNotif> frames;
    frames.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        frames.push_back(notifFor(i));
    }
    int maxNotifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        tovik::test::MemoryCredentialStore keyring;
        auto device = tovik::test::runTask(db::DeviceDb::openAt(root.path(), keyring));
        const ConfigCipher cipher(QByteArray(32, '\x5a'), QByteArray(16, '\x3c'));
        ServerConfigService configs(*device, proto::ServerConfig(), cipher);
        SessionSettings settings;
        settings.dataRoot = root.path();
        settings.localHost = QStringLiteral("127.0.0.1");
        settings.localPort = 9; // nothing answers; the benchmark never goes online
        settings.wireBoundServices = [](AccountSession& graph) {
            wireDialogsAlone(graph, makeDialogDisplay);
        };
        auto session = AppSession::local(configs, *device, settings);
        auto& graph = session->account();
        // The account id here is the number that ends each dialog id in notifFor; change both
        // together.
        graph.bindWithDb(tovik::test::runTask(db::LocalDb::openAt(root.path(), 9999)));
        auto& handler = graph.notifications();
        state.ResumeTiming();

        for (const auto& frame : frames) {
            handler.onMessageCreated(frame);
        }

        // Walking the dialogs for their counts is not dispatch work, so the timer stops first.
        state.PauseTiming();
        auto& dialogs = graph.dialogServices().dialogs;
        for (const auto& d : dialogs.dialogs()) {
            maxNotifications =
                std::max(maxNotifications, dialogs.blocFor(d->dialogId()).notifications());
        }
        // Reset while the timer is still paused; left to the end of the scope, the session's
        // teardown would count as dispatch time.
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    // Each message notifies its dialog's listeners once: 100 per dialog here.
    state.counters["max_notifications_per_dialog"] = maxNotifications;
}
BENCHMARK(BM_ApplyIncomingMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace TOVIK_UNITY_ID
} // namespace

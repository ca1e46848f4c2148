// A signed-in client that sends a numbered stream of texts ("n1", "n2", ...) to one dialog, for
// the durability test, which kills it at random points and starts it again.
//
//   queue_stream_client <data dir> <gateway tcp port> <user> <password> <dialog id> <last number>
//
// Each start continues after the highest number the client already holds (queued or stored), so
// it never types a message twice; it retries what came back failed, as the user would, and exits
// 0 once the queue of the dialog is empty and the last number was sent. It prints "ready", then
// "queued N" after each enqueue and "drained" at the end.
//
// With "photo=<path>" in place of the last number it sends that photo once instead: a start
// that finds it queued (or already sent) lets the restored queue resume it. It prints "queued
// photo", then "uploading" once the first part of the photo went up.

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/platform/credential_store.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/services/outgoing_sends.h"
#include "app/services/pending_message_manager.h"
#include "app/shell/account_wiring.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/detach.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tovik;
using namespace std::chrono_literals;

namespace {

// Keeps items as files in a folder of the data dir, so that a restart finds the sign-in.
class FolderCredentialStore final : public CredentialStore {
public:
    explicit FolderCredentialStore(QString folder) : _folder(std::move(folder)) {
        QDir().mkpath(_folder);
    }
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QFile file(path(key));
        if (!file.open(QIODevice::ReadOnly)) {
            co_return std::nullopt;
        }
        co_return QString::fromUtf8(file.readAll());
    }
    QCoro::Task<void> write(QString key, QString value) override {
        QFile file(path(key));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the credential");
        }
        file.write(value.toUtf8());
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        QFile::remove(path(key));
        co_return;
    }

private:
    QString path(const QString& key) const { return _folder + QLatin1Char('/') + key; }
    QString _folder;
};

[[noreturn]] void finish(int code, const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    // No teardown: the test only cares about what reached the database and the service.
    std::_Exit(code);
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// "n17" → 17; anything else → 0.
int numberIn(const QByteArray& content) {
    const auto decoded = proto::contentOf(content);
    const auto* text =
        decoded ? std::get_if<proto::ContentContentText>(&decoded->content()) : nullptr;
    if (!text || !text->text.text().startsWith(QLatin1Char('n'))) {
        return 0;
    }
    return text->text.text().mid(1).toInt();
}

// The highest number this client already holds for the dialog, queued or stored.
int highestHeld(db::LocalDb& db, const QString& dialogId, std::int64_t ownUid) {
    int highest = 0;
    for (const auto& row : db.getPendingMessages(dialogId)) {
        highest = std::max(highest, numberIn(row.content));
    }
    for (const auto& stored : db.getMessages(dialogId)) {
        if (stored.message.senderUid() == ownUid) {
            highest = std::max(highest, numberIn(stored.message.content().toByteArray()));
        }
    }
    return highest;
}

// Sends the photo unless this client already holds it, queued or stored; then waits until its
// queue is empty.
void sendPhotoOnce(AccountSession& graph, const QString& dialogId, const QString& path) {
    bool held = !graph.db().getPendingMessages(dialogId).empty();
    for (const auto& stored : graph.db().getMessages(dialogId)) {
        const auto content = proto::contentOf(stored.message.content().toByteArray());
        held = held ||
               (content && std::holds_alternative<proto::ContentContentImage>(content->content()));
    }
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>> progress;
    bool told = false;
    if (!held) {
        OutgoingSends sends(graph);
        const QString cid = test::runTask(sends.sendPhoto(dialogId, path), 60s);
        say(QStringLiteral("queued photo"));
        progress = graph.services().get<FileService>().watchUpload(cid);
        progress->addListener([&] {
            if (!told && progress->value().phase == UploadPhase::needsChunks &&
                progress->value().done > 0) {
                told = true;
                say(QStringLiteral("uploading"));
            }
        });
    }
    if (!test::waitUntil([&] { return graph.db().getPendingMessages(dialogId).empty(); }, 120s)) {
        finish(4, "queue not drained");
    }
    finish(0, "drained");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        finish(2, "usage: queue_stream_client <dir> <port> <user> <password> <dialog> <last>");
    }
    const QString dataDir = args[1];
    const QString dialogId = args[5];
    const int last = args[6].toInt();

    FolderCredentialStore keyring(dataDir + QStringLiteral("/keyring"));
    auto device = test::runTask(db::DeviceDb::openAt(dataDir, keyring), 30s);
    const ConfigCipher cipher(QByteArray(32, '\x5a'), QByteArray(16, '\x3c'));
    ServerConfigService configs(*device, proto::ServerConfig(), cipher);
    SessionSettings settings;
    settings.dataRoot = dataDir;
    settings.localHost = QStringLiteral("127.0.0.1");
    settings.localPort = static_cast<quint16>(args[2].toUInt());
    settings.wireBoundServices = [](AccountSession& graph) { wireAccountServices(graph); };
    auto session = AppSession::local(configs, *device, settings);

    if (test::runTask(session->restoreSession(), 30s)) {
        session->account().auth().reauthInBackground();
    } else {
        auto& auth = session->account().auth();
        test::runTask(auth.submitAuth(args[3], args[4], {}), 30s);
        if (auth.authError() || !auth.signedIn()) {
            finish(3, "sign-in failed");
        }
    }
    auto& graph = session->account();
    auto& services = graph.dialogServices();
    if (!test::waitUntil(
            [&] {
                return graph.auth().handshakeDone() && services.dialogs.listed(dialogId) != nullptr;
            },
            30s)) {
        finish(3, "not online");
    }
    auto& queue = graph.services().get<PendingMessageManager>();
    auto& bloc = services.dialogs.blocFor(dialogId);
    for (const auto& row : graph.db().getPendingMessages(dialogId)) {
        if (queue.stateFor(row.clientMessageId) == PendingSendState::FailedSend) {
            vexo::detach(bloc.retrySend(row.clientMessageId));
        }
    }
    say(QStringLiteral("ready"));

    if (args[6].startsWith(QLatin1String("photo="))) {
        sendPhotoOnce(graph, dialogId, args[6].mid(6));
    }

    const std::int64_t ownUid = services.ownUid();
    for (int n = highestHeld(graph.db(), dialogId, ownUid) + 1; n <= last; ++n) {
        test::runTask(bloc.enqueueMessage(EnqueueMessage::text(QStringLiteral("n%1").arg(n))), 30s);
        say(QStringLiteral("queued %1").arg(n));
        // A typing pace, so that the kills land between enqueues as well as between sends.
        test::waitUntil([] { return false; }, 4ms);
    }
    if (!test::waitUntil([&] { return graph.db().getPendingMessages(dialogId).empty(); }, 60s)) {
        finish(4, "queue not drained");
    }
    finish(0, "drained");
}

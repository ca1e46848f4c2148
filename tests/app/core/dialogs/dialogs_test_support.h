#pragma once

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/stored_people.h"
#include "app/core/push/notif_wiring.h"
#include "app/models/dialog_display.h"
#include "tests/app/core/session/session_test_support.h"

#include <QStringList>

#include <map>

namespace tovik::test {

// Stands in for the outgoing queue: records what the dialogs tell it.
class FakeQueue final : public PendingQueueHooks {
public:
    void onEcho(const QString& dialogId, const QString& clientMessageId) override {
        echoes << dialogId + QLatin1Char('/') + clientMessageId;
    }
    void clearForDialog(const QString& dialogId) override { cleared << dialogId; }
    void unCancelDialog(const QString& dialogId) override { unCancelled << dialogId; }
    std::optional<PendingSendState> stateFor(const QString& clientMessageId) const override {
        const auto found = states.find(clientMessageId);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<QByteArray> editInFlight(std::int64_t messageId) const override {
        const auto found = edits.find(messageId);
        return found == edits.end() ? std::nullopt : std::optional(found->second);
    }

    QStringList echoes;
    QStringList cleared;
    QStringList unCancelled;
    std::map<QString, PendingSendState> states;
    std::map<std::int64_t, QByteArray> edits;
};

// The catch-up swept the dialogs and every dialog has fetched up to its last message.
bool dialogsCaughtUp(DialogServices& services);

// A second signed-in user beside the fixture's own: its own data root, device database and
// application session against the same simulator.
class SecondClient {
public:
    SecondClient(gwsim::GatewaySim& sim, ServerConfigService& configs,
                 std::function<void(AccountSession&)> wire);
    ~SecondClient();

    void signIn(const char* username, const char* password);
    AppSession& session() { return *_session; }
    AccountSession& graph() { return _session->account(); }

private:
    QTemporaryDir _dataDir;
    MemoryCredentialStore _keyring;
    std::unique_ptr<db::DeviceDb> _device;
    std::unique_ptr<ServerConfigService> _configs;
    std::unique_ptr<AppSession> _session;
};

} // namespace tovik::test

/*
 * Builds and tears down a second client beside the fixture's own and tells when a client has
 * caught up. The constructor opens the database first, then the configs and the session on top of
 * it; signIn has to follow before the account's dialogs are used.
 */
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include "app/core/db/local_db.h"

#include <QCoreApplication>

#include <algorithm>

namespace tovik::test {

SecondClient::SecondClient(gwsim::GatewaySim& sim, ServerConfigService& configs,
                           std::function<void(AccountSession&)> wire) {
    _device = runTask(db::DeviceDb::openAt(_dataDir.path(), _keyring));
    _configs =
        std::make_unique<ServerConfigService>(*_device, configs.config(), sessionTestCipher());
    SessionSettings settings;
    settings.dataRoot = _dataDir.path();
    settings.gatewayTrust = QSslCertificate::fromData(sim.caCertificatePem(), QSsl::Pem);
    settings.wireBoundServices = std::move(wire);
    _session = AppSession::fromGateway(*_configs, *_device, std::move(settings));
}

SecondClient::~SecondClient() {
    // Running work can keep the account graph alive after the session is gone. The weak pointer
    // lets the destructor wait for its release, at most 60 seconds, before the members it relies
    // on, such as the database, are destroyed.
    std::weak_ptr<AccountSession> graph = _session->accountPtr();
    _session.reset();
    waitUntil([&] { return graph.expired(); }, std::chrono::seconds(60));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SecondClient::signIn(const char* username, const char* password) {
    auto& auth = graph().auth();
    runTask(auth.submitAuth(QString::fromLatin1(username), QString::fromLatin1(password), {}));
    ASSERT_TRUE(auth.signedIn());
}

bool dialogsCaughtUp(DialogServices& services) {
    // The empty list is ruled out here because all_of would accept it.
    if (services.dialogs.sweeps() == 0 || services.dialogs.dialogs().empty()) {
        return false;
    }
    auto& db = services.account.db();
    return std::all_of(
        services.dialogs.dialogs().begin(), services.dialogs.dialogs().end(), [&](const auto& d) {
            // A missing offset counts as 0, which matches a dialog without messages but not one
            // whose last id is 5.
            return db.getSyncOffset(db::LocalDb::messageSyncKey(d->dialogId())).value_or(0) ==
                   d->lastMessageId();
        });
}

} // namespace tovik::test

#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <QCoreApplication>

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
    std::weak_ptr<AccountSession> graph = _session->accountPtr();
    _session.reset();
    waitUntil([&] { return graph.expired(); }, std::chrono::seconds(20));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SecondClient::signIn(const char* username, const char* password) {
    auto& auth = graph().auth();
    runTask(auth.submitAuth(QString::fromLatin1(username), QString::fromLatin1(password), {}));
    ASSERT_TRUE(auth.signedIn());
}

} // namespace tovik::test

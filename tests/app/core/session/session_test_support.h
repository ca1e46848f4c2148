#pragma once

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"
#include "vexo/src/core/log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tovik::test {

// The configuration cipher of these tests (never the built-in key).
const ConfigCipher& sessionTestCipher();

// Keeps every log record while it lives.
class LogCapture {
public:
    struct Line {
        vexo::LogLevel level;
        QString tag;
        QString message;
        QString error;
        vexo::LogFields fields;

        QString field(const QString& key) const;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const;
    std::vector<Line> withMessage(const QString& message) const;
    // Whether any record carries `secret` in its message, error or a field.
    bool mentions(const QString& secret) const;

private:
    std::shared_ptr<std::vector<Line>> _lines;
};

// The chat service on loopback (TLS with its throw-away CA and the configuration endpoint under
// the test key), a device database and credential store that survive a "restart", and the
// application session in the production environment pointed at it.
class SessionTest : public ::testing::Test {
protected:
    // A host suffix of the configuration endpoint ("api." + it answers on loopback).
    static inline const QString kConfigHost = QStringLiteral("cfg.test");

    SessionTest();
    ~SessionTest() override;

    // Starts the simulator with `simOptions()` and a configuration of its live gateway.
    void SetUp() override;
    void TearDown() override;
    virtual gwsim::GatewaySim::Options simOptions();

    // The simulator's TLS gateway.
    proto::ServerConfigServer liveGateway() const;
    // A loopback port nothing listens on.
    static proto::ServerConfigServer deadGateway();
    proto::ServerConfig configWith(int version, std::vector<proto::ServerConfigServer> gateways);

    // (Re)creates the configuration service over `config`.
    void useConfig(proto::ServerConfig config);
    // Makes the application session; `wire` creates the services of a bound graph.
    AppSession& start(std::function<void(AccountSession&)> wire = {});
    // Destroys the application session and waits until every graph it made was released.
    void stop();
    // As a restart of the program: the session goes, the device database is opened again.
    AppSession& restart(std::function<void(AccountSession&)> wire = {});

    AppSession& session() { return *_session; }
    AccountSession& graph() { return _session->account(); }
    SessionAuth& auth() { return _session->account().auth(); }
    QString dataRoot() const { return _dataDir.path(); }
    QString accountFile(std::int64_t uid) const;
    int uidOf(const char* username) { return sim->uidOf(QString::fromLatin1(username)); }
    // The id of the one-to-one dialog of two seeded users.
    QString directDialogOf(const char* first, const char* second);

    // Signs in through the sign-in form and fails the test when it shows an error.
    void signIn(const char* username, const char* password);

    LogCapture logs;
    QTemporaryDir _dataDir;
    MemoryCredentialStore keyring;
    std::unique_ptr<gwsim::GatewaySim> sim;
    std::unique_ptr<db::DeviceDb> device;
    std::unique_ptr<ServerConfigService> configs;

private:
    std::unique_ptr<AppSession> _session;
    std::vector<std::weak_ptr<AccountSession>> _graphs;
};

} // namespace tovik::test

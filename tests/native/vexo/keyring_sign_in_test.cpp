// The saved sign-in against the real Secret Service backend, with a keyring (a private one,
// under run_with_private_keyring.sh) and without one (a session bus without the service): the
// token is kept in the keyring or refused as an unavailable store, never written anywhere else.

#include "app/core/db/device_db.h"
#include "app/core/platform/secure_store_client.h"
#include "native/vexo/keychain_secret_backend.h"
#include "native/vexo/secure_store_plugin.h"
#include "tests/support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

bool keyringServiceAnswers() {
    const auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

// Whether `secret` shows up in any file under `folder`.
bool anyFileHolds(const QString& folder, const QByteArray& secret) {
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) {
            return true;
        }
    }
    return false;
}

TEST(KeyringSignIn, KeepsTheTokenInTheKeyringOrRefusesWithoutOne) {
    const bool keyring = keyringServiceAnswers();
    if (!keyring && qEnvironmentVariableIsSet("TOVIK_PRIVATE_SECRET_SERVICE")) {
        FAIL() << "the private keyring started for this test does not answer";
    }
    vexo::MessengerPair messengers;
    auto plugin = std::make_shared<SecureStorePlugin>(std::make_unique<KeychainSecretBackend>(
        QStringLiteral("tovik-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    PluginRegistrar registrar(messengers.host());
    plugin->registerWith(registrar);
    tovik::SecureStoreClient store(messengers.app());

    QTemporaryDir root;
    auto device = runTask(tovik::db::DeviceDb::openAt(root.path(), store));
    const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
    if (keyring) {
        runTask(device->writeAuth(7, token, true), std::chrono::seconds(30));
        const auto saved = runTask(device->readAuth(), std::chrono::seconds(30));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->token, token);
        runTask(device->clearAuth(), std::chrono::seconds(30));
    } else {
        EXPECT_THROW(runTask(device->writeAuth(7, token, true), std::chrono::seconds(30)),
                     tovik::CredentialStoreUnavailable);
        EXPECT_TRUE(
            device->connection().query(QStringLiteral("SELECT uid FROM auth_state")).empty())
            << "no saved sign-in without its token";
    }
    device->close();
    EXPECT_FALSE(anyFileHolds(root.path(), token.toUtf8())) << "no plain-text fallback";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane

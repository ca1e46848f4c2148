#include "app/core/platform/secure_store_client.h"

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"

namespace tovik {
namespace {

const QString kSecureStoreChannel = QStringLiteral("vexo/secure_store");

// The host's answer to one call; the keyring's refusals and a missing plug-in become
// CredentialStoreUnavailable, so that callers tell them apart from their own failures.
QCoro::Task<vexo::Value> secureStoreCall(vexo::BinaryMessenger& messenger, QString method,
                                         vexo::ValueMap arguments) {
    const vexo::MethodChannel channel(messenger, kSecureStoreChannel);
    try {
        const vexo::Value value(std::move(arguments));
        auto call = channel.invoke(method, value);
        co_return co_await std::move(call);
    } catch (const vexo::PlatformException& error) {
        throw CredentialStoreUnavailable("keyring refused (" + error.code().toStdString() +
                                         "): " + error.what());
    } catch (const vexo::MissingPluginException&) {
        throw CredentialStoreUnavailable("no secure store plug-in in this host");
    }
}

} // namespace

SecureStoreClient::SecureStoreClient(vexo::BinaryMessenger& messenger) : _messenger(messenger) {}

QCoro::Task<std::optional<QString>> SecureStoreClient::read(QString key) {
    const vexo::Value answer = co_await secureStoreCall(
        _messenger, QStringLiteral("read"), vexo::ValueMap{{QStringLiteral("key"), key}});
    co_return vexo::toString(answer);
}

QCoro::Task<void> SecureStoreClient::write(QString key, QString value) {
    co_await secureStoreCall(
        _messenger, QStringLiteral("write"),
        vexo::ValueMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

QCoro::Task<void> SecureStoreClient::remove(QString key) {
    co_await secureStoreCall(_messenger, QStringLiteral("delete"),
                             vexo::ValueMap{{QStringLiteral("key"), key}});
}

} // namespace tovik

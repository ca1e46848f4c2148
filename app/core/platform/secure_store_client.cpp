/*
 * Implements the credential store by sending each operation as a method call over one channel to
 * the host. The three public methods only build the argument map and name the method;
 * secureStoreCall sends it, waits for the answer and translates the two channel failures it knows
 * into CredentialStoreUnavailable. Other exceptions reach the caller unchanged.
 */
#include "app/core/platform/secure_store_client.h"

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"

namespace tovik {
namespace {

const QString kSecureStoreChannel = QStringLiteral("vexo/secure_store");
const QString kSecureStoreRead = QStringLiteral("read");
const QString kSecureStoreWrite = QStringLiteral("write");
const QString kSecureStoreDelete = QStringLiteral("delete");
const QString kSecureStoreKey = QStringLiteral("key");
const QString kSecureStoreValue = QStringLiteral("value");

// The host's answer to one call; the keyring's refusals and a missing plug-in become
// CredentialStoreUnavailable, so that callers tell them apart from their own failures.
QCoro::Task<vexo::Value> secureStoreCall(vexo::BinaryMessenger& messenger, QString method,
                                         vexo::ValueMap arguments) {
    const vexo::MethodChannel channel(messenger, kSecureStoreChannel);
    // The await has to stay inside the try block: a refusal arrives with the host's answer, and a
    // task returned without awaiting it here would throw past these handlers.
    try {
        const vexo::Value value(std::move(arguments));
        auto call = channel.invoke(method, value);
        co_return co_await std::move(call);
    } catch (const vexo::PlatformException& error) {
        // The plug-in's error code goes into the text because the new exception type has no field
        // for it.
        throw CredentialStoreUnavailable("keyring refused (" + error.code().toStdString() +
                                         "): " + error.what());
    } catch (const vexo::MissingPluginException&) {
        throw CredentialStoreUnavailable("no secure store plug-in in this host");
    }
}

} // namespace

// Only a reference is kept, so the messenger must outlive this client and its running calls.
SecureStoreClient::SecureStoreClient(vexo::BinaryMessenger& messenger) : _messenger(messenger) {}

// The key is taken by value, so it lives in the coroutine's frame and the caller's string may go
// while the host is working.
QCoro::Task<std::optional<QString>> SecureStoreClient::read(QString key) {
    vexo::ValueMap arguments{{kSecureStoreKey, key}};
    auto call = secureStoreCall(_messenger, kSecureStoreRead, std::move(arguments));
    const vexo::Value answer = co_await std::move(call);
    co_return vexo::toString(answer);
}

QCoro::Task<void> SecureStoreClient::write(QString key, QString value) {
    vexo::ValueMap arguments{{kSecureStoreKey, key}, {kSecureStoreValue, value}};
    auto call = secureStoreCall(_messenger, kSecureStoreWrite, std::move(arguments));
    co_await std::move(call);
}

QCoro::Task<void> SecureStoreClient::remove(QString key) {
    vexo::ValueMap arguments{{kSecureStoreKey, key}};
    auto call = secureStoreCall(_messenger, kSecureStoreDelete, std::move(arguments));
    co_await std::move(call);
}

} // namespace tovik

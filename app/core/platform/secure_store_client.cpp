#include "app/core/platform/secure_store_client.h"

#include "vexo/src/channels/method_channel.h"

namespace tovik {
namespace {

const QString kSecureStoreChannel = QStringLiteral("vexo/secure_store");

} // namespace

SecureStoreClient::SecureStoreClient(vexo::BinaryMessenger& messenger) : _messenger(messenger) {}

QCoro::Task<std::optional<QString>> SecureStoreClient::read(QString key) {
    const vexo::MethodChannel channel(_messenger, kSecureStoreChannel);
    auto call =
        channel.invoke(QStringLiteral("read"), vexo::ValueMap{{QStringLiteral("key"), key}});
    const vexo::Value answer = co_await std::move(call);
    co_return vexo::toString(answer);
}

QCoro::Task<void> SecureStoreClient::write(QString key, QString value) {
    const vexo::MethodChannel channel(_messenger, kSecureStoreChannel);
    auto call =
        channel.invoke(QStringLiteral("write"), vexo::ValueMap{{QStringLiteral("key"), key},
                                                               {QStringLiteral("value"), value}});
    co_await std::move(call);
}

QCoro::Task<void> SecureStoreClient::remove(QString key) {
    const vexo::MethodChannel channel(_messenger, kSecureStoreChannel);
    auto call =
        channel.invoke(QStringLiteral("delete"), vexo::ValueMap{{QStringLiteral("key"), key}});
    co_await std::move(call);
}

} // namespace tovik

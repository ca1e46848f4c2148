/*
 * Forwards the three share calls to the host as method calls on one named channel, each through a
 * channel object that lives in the coroutine until the reply has come.
 */
#include "app/share/share_channel.h"

#include "vexo/src/channels/method_channel.h"

namespace tovik {

const QString MethodShareChannel::kName = QStringLiteral("tovik/share_ext");

QCoro::Task<vexo::Value> MethodShareChannel::getPayload() {
    const vexo::MethodChannel channel(_messenger, kName);
    auto call = channel.invoke(QStringLiteral("getPayload"));
    co_return co_await std::move(call);
}

QCoro::Task<void> MethodShareChannel::complete() {
    const vexo::MethodChannel channel(_messenger, kName);
    auto call = channel.invoke(QStringLiteral("complete"));
    co_await std::move(call);
}

QCoro::Task<void> MethodShareChannel::cancel() {
    const vexo::MethodChannel channel(_messenger, kName);
    // The key "message" is sent with an explicit null rather than left out.
    auto call = channel.invoke(QStringLiteral("cancel"),
                               vexo::ValueMap{{QStringLiteral("message"), nullptr}});
    co_await std::move(call);
}

} // namespace tovik

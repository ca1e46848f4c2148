/*
 * Builds the share's own connection to a gateway and hands it out only once it is open and signed
 * in. A connector makes the link, which dials through a callback given to its connection, so every
 * open asks dialNext() for a socket. The handshake then sends CONNECT and AUTH over the client,
 * opens the request gate and starts watching the connection state. From there a drop runs one way:
 * the link is marked lost, the watch ends and the connection is closed on a later turn.
 */
#include "app/share/share_link.h"

#include "app/core/session/gateway_connection.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/tcp_socket_link.h"
#include "app/net/tls_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <stdexcept>

namespace tovik {
namespace {

// The private stack of one link and the watcher that turns a dropped connection into "lost".
// The gateway index follows the failed opens, so that each try dials the next gateway.
class GatewayShareLink final : public ShareLink {
public:
    // The dial callback reads _dialer, _config and _attempts, and the transport and client each
    // take the member before them, so the declaration order of these fields matters.
    GatewayShareLink(GatewayDialer dialer, proto::ServerConfig config)
        : _dialer(std::move(dialer))
        , _config(std::move(config))
        , _gateway([this] { return dialNext(); })
        , _transport(_gateway.connection())
        , _client(_transport) {}

    ~GatewayShareLink() override { stopWatching(); }

    QCoro::Task<void> open();
    QCoro::Task<void> handshake(const db::AuthState& signIn);

    TovikClient& client() override { return _client; }
    bool lost() const override { return _lost; }

    QCoro::Task<void> close() override {
        stopWatching();
        _closeLater.reset();
        co_await _gateway.connection().close();
    }

private:
    QCoro::Task<std::unique_ptr<SocketLink>> dialNext() {
        const auto gateways = _config.gateways();
        if (gateways.empty()) {
            throw std::logic_error("share: no gateways configured");
        }
        // With three gateways, 0, 1 and 2 failed opens pick gateways 0, 1 and 2; a third failure
        // would wrap round to 0.
        const auto index = static_cast<std::size_t>(_attempts) % gateways.size();
        return _dialer(gateways[index]);
    }

    void watch();
    void stopWatching() {
        if (_unwatch) {
            // The field is emptied before the call, so a second stopWatching(), from close() or
            // the destructor, does nothing.
            std::exchange(_unwatch, nullptr)();
        }
    }

    GatewayDialer _dialer;
    proto::ServerConfig _config;
    int _attempts = 0;
    GatewayConnection _gateway;
    ConcurrentTransport _transport;
    TovikClient _client;
    bool _lost = false;
    vexo::Unsubscribe _unwatch;
    vexo::TimerPtr _closeLater;
};

QCoro::Task<void> GatewayShareLink::open() {
    // At least one try, even for an empty gateway list, so that `last` holds an exception when the
    // loop runs out.
    const int tries = std::max<int>(1, static_cast<int>(_config.gateways().size()));
    std::exception_ptr last;
    for (int attempt = 0; attempt < tries; ++attempt) {
        try {
            co_await _gateway.connection().open();
            co_return;
        } catch (...) {
            // Only the latest failure is kept; raising the count moves the next dial on to the
            // following gateway.
            last = std::current_exception();
            ++_attempts;
        }
    }
    // Nothing may redial behind the share's back once it has given up.
    co_await _gateway.connection().close();
    std::rethrow_exception(last);
}

QCoro::Task<void> GatewayShareLink::handshake(const db::AuthState& signIn) {
    // A handler cannot contain co_await, so the exception is carried out of it and the close is
    // awaited below.
    std::exception_ptr refused;
    try {
        co_await _client.connect(GatewayShareConnector::connectRequest(_config.version()));
        proto::AuthReq auth;
        auth.setUid(static_cast<std::int32_t>(signIn.uid));
        auth.setToken(signIn.token);
        co_await _client.auth(auth);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // Nobody gets this link: close it here, or its socket and heartbeat would live on.
        co_await _gateway.connection().close();
        std::rethrow_exception(refused);
    }
    // Reached only after AUTH has succeeded. The watch starts last, so a failure during the
    // handshake is reported by the exception and not by lost().
    _transport.markAuthReady();
    watch();
}

void GatewayShareLink::watch() {
    _lost = false;
    _unwatch = vexo::subscribe(_gateway.connection().state(), [this] {
        if (_gateway.connection().state().value().phase == ConnectionPhase::connected) {
            return;
        }
        _lost = true;
        stopWatching();
        // Closed on a later turn, once the connection has finished telling its listeners.
        _closeLater = vexo::timers().oneShot(
            vexo::Duration::zero(), [this] { vexo::detach(_gateway.connection().close()); });
    });
}

} // namespace

std::unique_ptr<GatewayShareConnector> GatewayShareConnector::tls(QList<QSslCertificate> trust) {
    return std::make_unique<GatewayShareConnector>(
        [trust](proto::ServerConfigServer gateway) -> QCoro::Task<std::unique_ptr<SocketLink>> {
            return TlsSocketLink::connect(gateway.address(), gatewayPort(gateway),
                                          gateway.peername(), trust);
        });
}

std::unique_ptr<GatewayShareConnector> GatewayShareConnector::tcp() {
    return std::make_unique<GatewayShareConnector>(
        [](proto::ServerConfigServer gateway) -> QCoro::Task<std::unique_ptr<SocketLink>> {
            return TcpSocketLink::connect(gateway.address(), gatewayPort(gateway));
        });
}

proto::ConnectReq GatewayShareConnector::connectRequest(std::int64_t serverConfigVersion) {
    proto::ConnectReq request;
    request.setDeviceInfo(SessionAuth::deviceInfo());
    request.setServerConfigVersion(serverConfigVersion);
    return request;
}

QCoro::Task<std::unique_ptr<ShareLink>> GatewayShareConnector::connect(db::AuthState signIn,
                                                                       proto::ServerConfig config) {
    // The caller gets the link only when both steps have succeeded; if either throws, the link is
    // destroyed here and the exception passes on.
    auto link = std::make_unique<GatewayShareLink>(_dialer, std::move(config));
    co_await link->open();
    co_await link->handshake(signIn);
    co_return std::unique_ptr<ShareLink>(std::move(link));
}

} // namespace tovik

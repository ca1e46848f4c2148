/*
 * Signs a user in completely inside the constructor, one finished task after another: open the
 * connection, introduce the device, log in, then authenticate with the uid and token from the
 * login answer. A step that fails throws out of the constructor, so a SimUser that exists is
 * signed in.
 */
#include "tests/app/net/sim_user.h"

#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "tests/support/run_task.h"

namespace tovik::test {

SimUser::SimUser(quint16 port, const QString& username, const QString& password) {
    connection = std::make_unique<Connection>(
        [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
        notifications);
    gate = std::make_unique<ConcurrentTransport>(*connection);
    client = std::make_unique<TovikClient>(*gate);
    runTask(connection->open());
    proto::ConnectReq connect;
    proto::DeviceInfo device;
    device.setPlatform(proto::DeviceInfoPlatform::macos);
    device.setAppVersion(QStringLiteral("2.0.2"));
    device.setBuildNumber(44);
    device.setDeviceModel(QStringLiteral("macos"));
    connect.setDeviceInfo(device);
    runTask(client->connect(connect));
    proto::LoginReq login;
    login.setUsername(username);
    login.setPassword(password);
    const auto answer = runTask(client->login(login));
    uid = answer.user().uid();
    proto::AuthReq auth;
    auth.setUid(answer.user().uid());
    auth.setToken(answer.token());
    runTask(client->auth(auth));
    // The gate is told only after auth has succeeded; announcing it earlier would claim a session
    // the service has not yet accepted.
    gate->markAuthReady();
}

} // namespace tovik::test

#include "app/share/share_app.h"

#include "app/core/config/server_config_service.h"
#include "app/core/design/theme_controller.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/http/http_client.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/platform/secure_store_client.h"
#include "app/l10n/current_l10n.h"
#include "app/net/tcp_socket_link.h"
#include "app/services/outgoing_media.h"
#include "app/share/share_picker_screen.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_router.h"

namespace tovik {
namespace {

QString shareStagingFolder() {
    return PrivateTempRoot::open().folder(PrivateTempRoot::kShare);
}

ShareSender::Media hostMedia(vexo::BinaryMessenger& messenger) {
    return {[&messenger](QString path) -> QCoro::Task<std::optional<vexo::XVideoProbeResult>> {
                try {
                    co_return co_await vexo::XVideoProbe::probe(path, &messenger);
                } catch (...) {
                    // A video the host cannot measure goes out as a file.
                    co_return std::nullopt;
                }
            },
            [](QString path, QString name) -> QCoro::Task<OutgoingMediaPreview> {
                const OutgoingImageFromFile image(path, name);
                co_return co_await image.preview();
            },
            shareStagingFolder()};
}

} // namespace

ShareCollaborators hostShareCollaborators(vexo::BinaryMessenger& messenger,
                                          const QString& environment) {
    const bool local = environment == QLatin1String("local");
    ShareCollaborators use;
    use.channel = std::make_unique<MethodShareChannel>(messenger);
    use.connector = local ? GatewayShareConnector::tcp() : GatewayShareConnector::tls();
    auto credentials = std::make_shared<SecureStoreClient>(messenger);
    use.openDeviceDb = [credentials] { return db::DeviceDb::openReadOnly(*credentials); };
    use.openLocalDb = [](std::int64_t uid) { return db::LocalDb::openReadOnly(uid); };
    use.fileCacheDir = files::resolveFileCacheDir(false);
    const auto uploader = [&messenger, local](TovikClient& client) {
        HttpClientSettings http;
        http.allowPlainHttpToLoopback = local;
        return std::make_unique<ShareUploader>(client, std::make_unique<QtHttpClient>(http),
                                               shareStagingFolder(), vexo::XCrypto(&messenger));
    };
    use.senderFactory = [uploader, &messenger](TovikClient& client) {
        return std::make_shared<ShareSender>(client, uploader(client), hostMedia(messenger));
    };
    use.uploaderFactory = [uploader](TovikClient& client) -> std::unique_ptr<ShareUploads> {
        return uploader(client);
    };
    use.packagedConfig = packagedServerConfig();
    if (local) {
        use.localGateway = proto::ServerConfigServer(
            proto::ServerConfigServer::Fields{.address = TcpSocketLink::defaultHost(),
                                              .port = TcpSocketLink::defaultPort(),
                                              .peername = QString()});
    }
    return use;
}

ShareApp::ShareApp(std::unique_ptr<ShareSession> session, UiLocale locale, QWidget* parent)
    : QWidget(parent), _session(std::move(session)) {
    setObjectName(QStringLiteral("ShareApp"));
    currentLanguage().setLocale(locale);
    _picker = std::make_shared<SharePickerScreen>(*_session);
    _router = std::make_unique<vexo::XRouter>(_picker, vexo::XRouterOptions{true, nullptr});
    _app = new vexo::XApp(
        {_router.get(), QStringLiteral("Velmo"), toQLocales(supportedLocalesIn(locale))}, this);
    setWindowTitle(QStringLiteral("Velmo"));
}

ShareApp::~ShareApp() {
    // The screens go before the session they read.
    delete _app;
    _router.reset();
    _session->dispose();
}

void ShareApp::resizeEvent(QResizeEvent*) {
    _app->setGeometry(rect());
}

QCoro::Task<void> ShareApp::run(std::unique_ptr<ShareSession> session, QLocale systemLocale,
                                std::function<void(ShareApp*)> show) {
    ShareSession& started = *session;
    const UiLocale locale = co_await started.locale(systemLocale);
    if (co_await started.localPref(QStringLiteral("ui_appearance")) == QStringLiteral("dark")) {
        theme().setMode(Brightness::dark);
    }
    auto* app = new ShareApp(std::move(session), locale);
    show(app);
    co_await app->session().start();
}

} // namespace tovik

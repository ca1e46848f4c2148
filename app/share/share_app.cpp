/*
 * Wires a share session to its host and puts its window on screen. hostShareCollaborators turns
 * the host's settings into the factories and openers a session works with. ShareApp::run then
 * reads the saved language and look, builds the window around the session, hands it over to be
 * shown and starts the share. While the window lives it follows the session's notifications to
 * show or remove the packing ring.
 */
#include "app/share/share_app.h"

#include "app/core/config/server_config_service.h"
#include "app/core/design/theme_controller.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/http/http_client.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/platform/secure_store_client.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/qt_locales.h"
#include "app/net/tcp_socket_link.h"
#include "app/services/outgoing_media.h"
#include "app/share/share_picker_screen.h"
#include "app/widgets/radial_progress.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_router.h"

#include <QPointer>

namespace tovik {
namespace {

// The probe keeps a reference to the messenger, which must outlive the returned callbacks. In the
// preview, the image stays in the coroutine's frame until its preview is done.
ShareSender::Media hostMedia(vexo::BinaryMessenger& messenger, QString stagingFolder) {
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
            std::move(stagingFolder)};
}

} // namespace

// Many of the collaborators keep a reference to `messenger`, so it must outlive them and the
// session that uses them. The settings are copied into the closures and need not stay.
ShareCollaborators hostShareCollaborators(vexo::BinaryMessenger& messenger,
                                          ShareHostSettings settings) {
    const bool local = settings.environment == QLatin1String("local");
    // One staging folder serves the uploader and the media callbacks alike; an empty setting means
    // the share folder under the private temp root.
    const QString staging = settings.stagingFolder.isEmpty()
                                ? PrivateTempRoot::open().folder(PrivateTempRoot::kShare)
                                : settings.stagingFolder;
    const std::optional<QString> root =
        settings.dataRoot.isEmpty() ? std::nullopt : std::optional<QString>(settings.dataRoot);
    ShareCollaborators use;
    use.channel = std::make_unique<MethodShareChannel>(messenger);
    use.connector =
        local ? GatewayShareConnector::tcp() : GatewayShareConnector::tls(settings.extraTrust);
    std::shared_ptr<CredentialStore> credentials =
        settings.credentials ? settings.credentials
                             : std::make_shared<SecureStoreClient>(messenger);
    // The closure shares ownership of the credential store, which therefore lives as long as the
    // database may still be opened.
    use.openDeviceDb = [credentials, root] {
        return db::DeviceDb::openReadOnly(*credentials, root);
    };
    use.openLocalDb = [root](std::int64_t uid) { return db::LocalDb::openReadOnly(uid, root); };
    use.fileCacheDir = files::resolveFileCacheDir(false);
    HttpClientSettings http;
    // Plain HTTP to loopback is allowed in the local environment only, to match its plain TCP
    // gateway.
    http.allowPlainHttpToLoopback = local;
    http.extraCaCertificates = settings.extraTrust;
    // Each call makes a new uploader with its own HTTP client, so a sender and a separately made
    // uploader share no connection state here.
    const auto uploader = [&messenger, http, staging](TovikClient& client) {
        return std::make_unique<ShareUploader>(client, std::make_unique<QtHttpClient>(http),
                                               staging, vexo::XCrypto(&messenger));
    };
    use.senderFactory = [uploader, &messenger, staging](TovikClient& client) {
        return std::make_shared<ShareSender>(client, uploader(client),
                                             hostMedia(messenger, staging));
    };
    use.uploaderFactory = [uploader](TovikClient& client) -> std::unique_ptr<ShareUploads> {
        return uploader(client);
    };
    // The host packs shared folders as it packs dropped ones, progress and cancel included.
    use.packFolder = [drop = std::make_shared<vexo::XDrop>(messenger)](
                         const vexo::XDropFile& folder) { return drop->startZip(folder); };
    use.packagedConfig =
        settings.packagedConfig ? *settings.packagedConfig : packagedServerConfig();
    use.cipher = settings.cipher;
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
    // Set before the picker, the router and the application widget are made, so the language is in
    // place for whatever text they read while being built.
    currentLanguage().setLocale(locale);
    _picker = std::make_shared<SharePickerScreen>(*_session);
    _router = std::make_unique<vexo::XRouter>(_picker, vexo::XRouterOptions{true, nullptr});
    _app = new vexo::XApp(
        {_router.get(), QStringLiteral("Velmo"), qLocalesOf(supportedLocalesIn(locale))}, this);
    setWindowTitle(QStringLiteral("Velmo"));
    _sessionListening = vexo::subscribe(*_session, [this] { followPacking(); });
    // The subscription reports later changes only; a pack already running when the window is made
    // would otherwise get no ring until the next notification.
    followPacking();
}

// Listening stops first, so nothing the session does while closing reaches followPacking() once
// the widgets are gone. The ring is removed while the overlay it sits on still exists. The
// application widget is deleted by hand because QWidget would delete its children only after this
// class's members, the session among them, were destroyed.
ShareApp::~ShareApp() {
    std::exchange(_sessionListening, nullptr)();
    if (_removePackingRing) {
        std::exchange(_removePackingRing, nullptr)();
    }
    // The screens go before the session they read.
    delete _app;
    _router.reset();
    _session->dispose();
}

void ShareApp::followPacking() {
    const auto& packing = _session->packing();
    // An empty job stands for no ring: no pack, or one without progress yet. The session notifies
    // for other reasons too, so an unchanged job returns early and keeps its ring; a change from
    // one job to another removes the old ring before showing the new one. A job that is not empty
    // also guarantees the progress read below.
    const QString job = packing && packing->progress ? packing->id : QString();
    if (job == _packingJob) {
        return;
    }
    if (_removePackingRing) {
        std::exchange(_removePackingRing, nullptr)();
    }
    _packingJob = job;
    if (!job.isEmpty()) {
        // A tap on the ring stops the pack, and with it the share.
        _removePackingRing = showRadialProgress(
            _app->overlay(), l10n().compressingFolder(),
            [session = vexo::weak(_session.get())] {
                if (session) {
                    vexo::detach(session->cancel());
                }
            },
            *packing->progress);
    }
}

// The application widget is a plain child without a layout, so its size has to follow the window's
// here.
void ShareApp::resizeEvent(QResizeEvent*) {
    _app->setGeometry(rect());
}

QCoro::Task<void> ShareApp::run(std::unique_ptr<ShareSession> session, QLocale systemLocale,
                                std::function<void(ShareApp*)> show) {
    // Language and look are awaited before the window is made, so it never appears in the wrong
    // ones. The session itself does not move when its unique_ptr does.
    ShareSession& started = *session;
    const UiLocale locale = co_await started.locale(systemLocale);
    // Only the saved value "dark" changes the theme; any other, or none, leaves the mode it has.
    if (co_await started.localPref(QStringLiteral("ui_appearance")) == QStringLiteral("dark")) {
        theme().setMode(Brightness::dark);
    }
    auto* app = new ShareApp(std::move(session), locale);
    // `show` may delete the window, which clears the QPointer; `app` itself would then dangle, so
    // the pointer is tested before the start.
    const QPointer<ShareApp> shown(app);
    show(app);
    // A program that quit meanwhile ends the share as soon as it is made.
    if (shown) {
        co_await app->session().start();
    }
}

} // namespace tovik

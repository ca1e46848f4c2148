#pragma once

// The share window's root: the session, the router whose home is the picker, and the
// application widget around it, in the language and look the program was left in.

#include "app/share/share_session.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QSslCertificate>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo {
class BinaryMessenger;
class XApp;
class XRouter;
} // namespace vexo

namespace tovik {

class CredentialStore;
class SharePickerScreen;

// Where a share host's session looks and what its entry sets up; every field left empty takes
// the program's own. The exported share entry passes the build's settings; tests pass theirs.
struct ShareHostSettings {
    QString environment =
        QStringLiteral("prod"); // or "local": plain TCP to the development gateway
    QString dataRoot;
    // The keyring; none: the host's secure store over the channels.
    std::shared_ptr<CredentialStore> credentials;
    // Extra authorities for gateways and file hosts (test builds only; never weakens checks).
    QList<QSslCertificate> extraTrust;
    QString stagingFolder;
    // The encrypted configuration shipped with the program and its cipher; unset: the packaged
    // asset and the built-in cipher.
    std::optional<QByteArray> packagedConfig;
    const ConfigCipher* cipher = nullptr;
    // Where the log goes; null: the console and the developer-tools log.
    vexo::LogSinkPtr logSink;
    // The system's language, from which the share picks its own when the program saved none.
    QLocale systemLocale = QLocale::system();
};

// The session's collaborators in a running share host: the host's channels, the program's data
// root and keyring, the gateways of the environment.
ShareCollaborators hostShareCollaborators(vexo::BinaryMessenger& messenger,
                                          ShareHostSettings settings);

class ShareApp final : public QWidget {
public:
    ShareApp(std::unique_ptr<ShareSession> session, UiLocale locale, QWidget* parent = nullptr);
    ~ShareApp() override;

    ShareSession& session() { return *_session; }
    vexo::XRouter& router() { return *_router; }
    SharePickerScreen& picker() { return *_picker; }

    // The share entry's steps: the session, its language and look, the window, then the start.
    // `show` takes the made share into its window, or deletes it when the program is quitting.
    static QCoro::Task<void> run(std::unique_ptr<ShareSession> session, QLocale systemLocale,
                                 std::function<void(ShareApp*)> show);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the progress ring over the window while a shared folder packs, and takes it away.
    void followPacking();

    std::unique_ptr<ShareSession> _session;
    std::shared_ptr<SharePickerScreen> _picker;
    std::unique_ptr<vexo::XRouter> _router;
    vexo::XApp* _app = nullptr;
    vexo::Unsubscribe _sessionListening;
    QString _packingJob;
    std::function<void()> _removePackingRing;
};

} // namespace tovik

#pragma once

#include "app/core/session/app_session.h"
#include "vexo/src/core/log.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

class ConfigCipher;
class CredentialStore;

// What the running program gives the start-up. Every default is the production one: the data
// root under XDG_DATA_HOME, the secure store of the host, the build's service environment, the
// system locale and the packaged server configuration. Tests replace what they must (a
// temporary root, an in-memory keyring, a locale, trust in a test CA).
struct AppEnvironment {
    // Holds device.db, the account files and the boot files; empty: appDataRoot().
    QString dataRoot;
    // The credential store; null: the secure store plug-in over `messenger`.
    std::shared_ptr<CredentialStore> credentials;
    // The host's channels; null: the default messenger.
    vexo::BinaryMessenger* messenger = nullptr;
    // "prod" or "local"; empty: the build's setting.
    QString serviceEnvironment;
    // The session's settings; its data root is set to `dataRoot`.
    SessionSettings session;
    // The platform's locale (the start-up's choice of language, the boot failure screen).
    QLocale platformLocale = QLocale::system();
    // The encrypted configuration shipped with the client and its cipher; unset: the packaged
    // asset and the built-in cipher.
    std::optional<QByteArray> packagedConfig;
    const ConfigCipher* cipher = nullptr;
    // The main view for the device metrics; unset: the root widget's window.
    std::function<QWindow*()> view;
    // Where the log goes; null: the console and the developer-tools log.
    vexo::LogSinkPtr logSink;

    // A copy with every default filled in: the data root, the credential store (made once
    // and then shared by the copies), the messenger and the service environment.
    AppEnvironment withDefaults() const;
};

} // namespace tovik

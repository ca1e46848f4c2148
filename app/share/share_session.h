#pragma once

// The state behind the whole share: the payload, the main program's two databases opened
// read-only, the share's own gateway link, the sender and the current state. Nothing of the
// program's account graph is made here.

#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/l10n/app_localizations.h"
#include "app/share/share_channel.h"
#include "app/share/share_flow.h"
#include "app/share/share_link.h"
#include "app/share/share_payload.h"
#include "app/share/share_sender.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/log.h"
#include "vexo/src/drop/x_drop.h"

#include <QLocale>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class ConfigCipher;

// What the session is made of; the share entry fills it for the running host, tests with fakes.
struct ShareCollaborators {
    std::unique_ptr<ShareChannel> channel;
    std::unique_ptr<ShareConnector> connector;
    std::function<QCoro::Task<std::unique_ptr<db::DeviceDb>>()> openDeviceDb;
    std::function<QCoro::Task<std::unique_ptr<db::LocalDb>>(std::int64_t uid)> openLocalDb;
    QString fileCacheDir;
    std::function<std::shared_ptr<ShareSender>(TovikClient& client)> senderFactory;
    std::function<std::unique_ptr<ShareUploads>(TovikClient& client)> uploaderFactory;
    // The configuration shipped with the program and its cipher, for a device without one.
    QByteArray packagedConfig;
    const ConfigCipher* cipher = nullptr;
    // The development gateway that replaces the configured ones (local environment only).
    std::optional<proto::ServerConfigServer> localGateway;
    // Packs a shared folder into an archive on the host, as a dropped folder is packed; none:
    // a shared folder cannot be sent.
    std::function<vexo::XZipJob(const vexo::XDropFile& folder)> packFolder;
};

class ShareSession final : public ShareFlow, public vexo::HasWeak {
public:
    explicit ShareSession(ShareCollaborators collaborators);
    ~ShareSession() override;

    QCoro::Task<UiLocale> locale(QLocale systemLocale);
    // A device-wide preference of the program ("ui_appearance"); none when unreadable.
    QCoro::Task<std::optional<QString>> localPref(QString key);
    QCoro::Task<void> start();
    QCoro::Task<void> send(QString caption, QStringList targets) override;
    QCoro::Task<void> retry() override;
    QCoro::Task<void> retryConnect();
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> complete() override;
    void dispose() override;

    ShareState state() const override { return _state; }
    const std::vector<ShareDialog>& dialogs() const override { return _dialogs; }
    const std::vector<ShareSendItem>& items() const override { return _items; }
    const QString& caption() const override { return _caption; }
    const std::optional<QString>& conversationId() const override { return _conversationId; }
    const ShareSender* sender() const override { return _sender.get(); }
    const std::optional<PendingShareSend>& pendingSend() const override { return _pendingSend; }
    // Whether the share has told the host it ended (complete or cancel).
    bool ended() const { return _ended; }
    // The shared folder being packed before anything else happens (its progress and cancel);
    // none while no folder packs. A cancelled pack cancels the share.
    const std::optional<vexo::XZipJob>& packing() const { return _packing; }
    // Expires once the session is disposed and has closed its link and stopped its sender.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

    // The chats of an account database, newest first, as the picker offers them.
    static std::vector<ShareDialog> readDialogs(db::LocalDb& localDb, const QString& cacheDir);

private:
    QCoro::Task<void> openDeviceDb();
    QCoro::Task<bool> readPayload();
    // Packs the shared folders one after another; false when the share cannot go on.
    QCoro::Task<bool> packFolders();
    QCoro::Task<std::optional<db::AuthState>> readSignIn();
    // The stored sign-in; without one the state becomes ShareNoAuth.
    QCoro::Task<std::optional<db::AuthState>> signInOrNoAuth();
    QCoro::Task<std::optional<db::AuthState>> openStores();
    QCoro::Task<void> beginConnect(db::AuthState signIn);
    QCoro::Task<void> connect(db::AuthState signIn);
    proto::ServerConfig readServerConfig();
    QCoro::Task<void> reconnectLink(db::AuthState signIn);
    QCoro::Task<void> teardown();
    // `lifetime` is let go once the link is closed and the sender stopped.
    static QCoro::Task<void> release(std::unique_ptr<ShareLink> link,
                                     std::shared_ptr<ShareSender> sender, vexo::Logger log,
                                     std::shared_ptr<const void> lifetime = nullptr);
    void closeStores();
    void onSenderChanged();
    void setState(ShareState state);

    ShareCollaborators _use;
    vexo::Logger _log;
    ShareState _state = ShareState::loading;
    std::vector<ShareDialog> _dialogs;
    std::vector<ShareSendItem> _items;
    QString _caption;
    std::optional<QString> _conversationId;
    std::shared_ptr<ShareSender> _sender;
    vexo::Unsubscribe _senderListening;
    std::unique_ptr<db::DeviceDb> _deviceDb;
    std::optional<vexo::Promise<void>> _deviceDbOpened;
    std::unique_ptr<db::LocalDb> _localDb;
    std::unique_ptr<ShareLink> _link;
    std::optional<vexo::Promise<void>> _connecting;
    std::optional<PendingShareSend> _pendingSend;
    std::optional<vexo::XZipJob> _packing;
    // A folder could not be packed: Retry starts the share over.
    bool _packFailed = false;
    // The chat list could not be read: Retry reads the stores again before connecting.
    bool _storesFailed = false;
    bool _cancelling = false;
    bool _ended = false;
    std::shared_ptr<const void> _lifetime = std::make_shared<const int>(0);
};

} // namespace tovik

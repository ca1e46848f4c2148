/*
 * Leads one share from the host's payload to its end. start() reads the payload, opens the
 * databases, lists the chats, packs folders into archives and connects; the link's client then
 * gives the sender, to which send() hands the caption and the chosen chats. A stage that fails
 * leaves its mark in the state and in a few flags, from which retry() works out where to resume.
 * The session may go away while a coroutine waits, so they hold a weak handle and test it before
 * going on. cancel(), complete() and dispose() all release the link, the sender and the databases.
 */
#include "app/share/share_session.h"

#include "app/core/config/server_config_service.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/platform/credential_store.h"
#include "app/core/records/record_extensions.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/core/detach.h"

#include <QFileInfo>

#include <map>

namespace tovik {
namespace {

// Prefers the file in the cache folder over the row's local path. An avatar with an empty file id,
// without a row, or whose file is no longer on disk gives none, so a returned path was a regular
// file at the time of the check.
std::optional<QString> avatarPathOf(db::LocalDb& localDb, const QString& cacheDir,
                                    const std::optional<proto::FileInfo>& avatar) {
    if (!avatar || avatar->fileId().isEmpty()) {
        return std::nullopt;
    }
    const auto row = localDb.getFileLocationRow(avatar->fileId());
    if (!row) {
        return std::nullopt;
    }
    const QString path = row->cacheBasename
                             ? cacheDir + QLatin1Char('/') +
                                   files::cacheRelativePath(avatar->fileId(), *row->cacheBasename)
                             : row->localPath.value_or(QString());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

// The host's code of a failure of its channel, "unknown" for any other.
QString failureCode(const std::exception_ptr& failure) {
    // An exception_ptr does not show its type, so it is rethrown and sorted by the handlers. It
    // must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const vexo::PlatformException& error) {
        return error.code();
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

} // namespace

ShareSession::ShareSession(ShareCollaborators collaborators)
    : _use(std::move(collaborators)), _log(vexo::Log::tag(QStringLiteral("share"))) {}

ShareSession::~ShareSession() {
    // The weak handles end first, then the subscription, whose callback holds a plain `this`.
    dropWeak();
    if (_senderListening) {
        // The exchange empties the member before the call, so the subscription is ended once only.
        std::exchange(_senderListening, nullptr)();
    }
}

// Notifies even when the state stays the same, as other members may have changed with it.
void ShareSession::setState(ShareState state) {
    _state = state;
    notifyListeners();
}

// ---- the stores ----

QCoro::Task<void> ShareSession::openDeviceDb() {
    // The first caller opens the database; callers that come meanwhile or later share its outcome
    // through the promise, a failure included. Success does not mean `_deviceDb` is still set,
    // since closeStores() clears it, so users test the pointer as well.
    if (!_deviceDbOpened) {
        _deviceDbOpened.emplace();
        auto opened = *_deviceDbOpened;
        const auto self = vexo::weak(this);
        try {
            auto db = co_await _use.openDeviceDb();
            if (self) {
                _deviceDb = std::move(db);
            }
            opened.complete();
        } catch (...) {
            opened.fail(std::current_exception());
        }
    }
    auto opened = *_deviceDbOpened;
    co_await opened.result();
}

QCoro::Task<std::optional<QString>> ShareSession::localPref(QString key) {
    const auto self = vexo::weak(this);
    try {
        co_await openDeviceDb();
        if (self && _deviceDb) {
            co_return _deviceDb->getLocalPref(key);
        }
    } catch (...) {
        // Without the device database the share runs on the defaults.
    }
    co_return std::nullopt;
}

// Opens the device database by itself and may run beside start(): both then wait for the same
// open.
QCoro::Task<UiLocale> ShareSession::locale(QLocale systemLocale) {
    const std::optional<QString> saved = co_await localPref(QStringLiteral("ui_locale"));
    co_return appLocaleFor(saved, systemLocale);
}

// Does not open the database: without an earlier openDeviceDb() the answer is none. A missing
// keyring also gives none, while other errors go on to the caller.
QCoro::Task<std::optional<db::AuthState>> ShareSession::readSignIn() {
    if (!_deviceDb) {
        co_return std::nullopt;
    }
    try {
        co_return co_await _deviceDb->readStoredAuth();
    } catch (const CredentialStoreUnavailable&) {
        // Without a keyring there is no token to sign in with.
        _log.w("share sign-in unavailable: no keyring answered");
        co_return std::nullopt;
    }
}

// Makes one row per usable dialog, in the order the database gives them. Groups and users are read
// once up front and looked up by id, not queried for each dialog.
std::vector<ShareDialog> ShareSession::readDialogs(db::LocalDb& localDb, const QString& cacheDir) {
    std::map<std::int64_t, proto::Group> groups;
    for (proto::Group& group : localDb.getAllGroups()) {
        groups.emplace(group.gid(), std::move(group));
    }
    const std::map<std::int64_t, proto::User> users = localDb.getAllUsers();
    std::vector<ShareDialog> dialogs;
    for (const proto::Dialog& dialog : localDb.getAllDialogs()) {
        if (dialog.deleted()) {
            continue;
        }
        ShareDialog chat;
        chat.dialogId = dialog.dialogId();
        std::optional<proto::FileInfo> avatar;
        if (const auto* gid = std::get_if<proto::DialogTargetGid>(&dialog.target());
            gid && gid->gid >= 1) {
            const auto group = groups.find(gid->gid);
            chat.id = gid->gid;
            // A dialog can be there without its group's record; group 42 is then shown as "Group
            // 42" and has no avatar.
            chat.title = group != groups.end() ? group->second.name()
                                               : QStringLiteral("Group %1").arg(gid->gid);
            if (group != groups.end()) {
                avatar = proto::avatarFile(group->second);
            }
        } else if (const auto* uid = std::get_if<proto::DialogTargetUid>(&dialog.target());
                   uid && uid->uid >= 1) {
            const auto user = users.find(uid->uid);
            const proto::User* known = user != users.end() ? &user->second : nullptr;
            chat.id = uid->uid;
            // The same for a person, also when the record is there but the nickname is empty: user
            // 7 becomes "User 7".
            chat.title = known && !known->nickname().isEmpty()
                             ? known->nickname()
                             : QStringLiteral("User %1").arg(uid->uid);
            chat.isBot = proto::isBot(known);
            if (known) {
                avatar = proto::avatarFile(*known);
            }
        } else {
            // A target of another kind, or an id below 1, is left out of the list.
            continue;
        }
        chat.avatarPath = avatarPathOf(localDb, cacheDir, avatar);
        dialogs.push_back(std::move(chat));
    }
    return dialogs;
}

// ---- start ----

QCoro::Task<bool> ShareSession::readPayload() {
    try {
        const vexo::Value answer = co_await _use.channel->getPayload();
        SharePayload payload = SharePayload::fromMap(answer);
        ClassifiedShareItems classified = classifyShareItems(payload.items);
        // Members are assigned only after the whole payload was parsed and sorted, so unreadable
        // input leaves them as they were.
        _conversationId = payload.conversationId;
        _items = std::move(classified.files);
        // Shared texts become the starting caption, one below the other: "a" and "b" give a
        // caption of two lines.
        _caption = classified.texts.join(QLatin1Char('\n'));
        co_return true;
    } catch (...) {
        _log.w("share payload unavailable", std::current_exception());
    }
    co_return false;
}

// The sign-in to connect with once the chat list was read; none when the state says why not.
QCoro::Task<std::optional<db::AuthState>> ShareSession::openStores() {
    const auto self = vexo::weak(this);
    std::optional<db::AuthState> signIn;
    try {
        co_await openDeviceDb();
        if (!self) {
            co_return std::nullopt;
        }
        signIn = co_await readSignIn();
        if (!self) {
            co_return std::nullopt;
        }
        // A sign-in that was never activated counts as none. This check comes before the local
        // database, which is opened for the uid of the sign-in.
        if (!signIn || !signIn->activated) {
            setState(ShareState::noAuth);
            co_return std::nullopt;
        }
        auto localDb = co_await _use.openLocalDb(signIn->uid);
        if (!self) {
            co_return std::nullopt;
        }
        _localDb = std::move(localDb);
    } catch (const db::ReadOnlyDbException& gated) {
        // What was refused, never where the database lies.
        _log.i("share store gated", {{"missing", gated.failure() == db::ReadOnlyDbFailure::missing},
                                     {"expected", gated.expected()},
                                     {"found", gated.found()}});
        // A database refused for its version or absence gets a state of its own, apart from the
        // general failure below.
        setState(ShareState::schemaGate);
        co_return std::nullopt;
    } catch (...) {
        _log.w("share store open failed", std::current_exception());
        setState(ShareState::failed);
        co_return std::nullopt;
    }
    try {
        _dialogs = readDialogs(*_localDb, _use.fileCacheDir);
        // From here retry() goes straight to connecting and does not read the chats again.
        _storesFailed = false;
    } catch (...) {
        // An endless "Connecting…" helps nobody: say it failed and let Retry read again.
        _log.w("share chat list unreadable", std::current_exception());
        // Tells retry() to drop the local database and come through here again before it connects.
        _storesFailed = true;
        setState(ShareState::failed);
        co_return std::nullopt;
    }
    co_return signIn;
}

// Replaces each folder by its archive at the same index, so the payload order holds. Archives are
// no folders, so a second pass skips them: with a photo, folder A and folder B, a failure at B
// leaves A packed and Retry packs only B. Returns false when the share must not go on; the state
// is then set or the share is ending.
QCoro::Task<bool> ShareSession::packFolders() {
    const auto self = vexo::weak(this);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const ShareFileItem folder = _items[i].file;
        if (!QFileInfo(folder.path).isDir()) {
            continue;
        }
        if (!_use.packFolder) {
            _log.w("share cannot pack a folder", {{"item", i}});
            _packFailed = true;
            setState(ShareState::failed);
            co_return false;
        }
        _packing = _use.packFolder(vexo::XDropFile{
            .path = folder.path, .name = folder.displayName(), .isDirectory = true});
        // A copy to wait on, since `_packing` itself is cleared once the packing ends.
        auto packed = _packing->result;
        // Lets listeners see `_packing` while it runs.
        notifyListeners();
        std::optional<vexo::XDropFile> archive;
        std::exception_ptr failure;
        try {
            archive = co_await packed.result();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return false;
        }
        // Cleared before the outcome is looked at, so that a cancel() from here on does not call
        // the canceller of a finished packing.
        _packing.reset();
        if (failure) {
            // The packer's text names the folder and its files: only what kind of failure.
            _log.w("share folder packing failed", {{"item", i}, {"code", failureCode(failure)}});
            _packFailed = true;
            setState(ShareState::failed);
            co_return false;
        }
        if (!archive) {
            // The user stopped the pack: the share ends as a cancel.
            if (!_cancelling) {
                co_await cancel();
            }
            co_return false;
        }
        // The kind becomes a plain file, so the archive is uploaded as a document under the
        // archive's name.
        _items[i] = ShareSendItem{
            ShareFileItem{archive->path, archive->name, QStringLiteral("application/zip")},
            FileKind::file};
        notifyListeners();
    }
    co_return true;
}

QCoro::Task<void> ShareSession::start() {
    const auto self = vexo::weak(this);
    if (!co_await readPayload()) {
        if (self) {
            // Unlike openStores() and packFolders(), readPayload() does not set the state on
            // failure, so it is set here.
            setState(ShareState::failed);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The chats show behind the ring while a folder packs; nothing packs for a share that
    // cannot go on.
    const auto signIn = co_await openStores();
    if (!self || !signIn) {
        co_return;
    }
    // Apart: g++ 12 runs a co_await in the right operand of || even when the left one holds.
    const bool packed = co_await packFolders();
    if (self && packed) {
        co_await beginConnect(*signIn);
    }
}

// ---- the link ----

QCoro::Task<void> ShareSession::beginConnect(db::AuthState signIn) {
    setState(ShareState::connecting);
    // Published in `_connecting` for send() to wait on. The local copy is needed because connect()
    // clears the member before this function completes the promise. connect() handles its own
    // exceptions, so waiters are released on failure too and then find no sender.
    vexo::Promise<void> attempt;
    _connecting = attempt;
    co_await connect(std::move(signIn));
    attempt.complete();
}

// Takes the stored configuration when it decodes, else the packaged one, which goes through the
// cipher first. If that one does not decode either, the exception reaches the caller and the
// connection attempt fails.
proto::ServerConfig ShareSession::readServerConfig() {
    proto::ServerConfig config;
    bool found = false;
    if (const auto stored = _deviceDb ? _deviceDb->readServerConfig() : std::nullopt) {
        try {
            config = proto::ServerConfig::fromBytes(proto::Bytes(stored->bytes));
            found = true;
        } catch (const std::exception& error) {
            _log.w(QStringLiteral("persisted server_config undecodable, using bundled asset: ") +
                   QString::fromUtf8(error.what()));
        }
    }
    if (!found) {
        const ConfigCipher& cipher = _use.cipher ? *_use.cipher : ConfigCipher::builtin();
        config = proto::ServerConfig::fromBytes(proto::Bytes(cipher.process(_use.packagedConfig)));
    }
    // Replaces the whole gateway list, whichever configuration was taken.
    if (_use.localGateway) {
        config.setGateways({*_use.localGateway});
    }
    return config;
}

QCoro::Task<void> ShareSession::connect(db::AuthState signIn) {
    const auto self = vexo::weak(this);
    try {
        auto link = co_await _use.connector->connect(signIn, readServerConfig());
        if (!self) {
            // The session went away during the handshake, so nobody else owns this link; it is
            // closed here.
            co_await link->close();
            co_return;
        }
        // The link is stored first because the sender works on the client it owns.
        _link = std::move(link);
        _sender = _use.senderFactory(_link->client());
        // The callback holds a plain `this`, so the subscription must end before the session does;
        // the destructor, teardown() and dispose() see to that.
        _senderListening = vexo::subscribe(*_sender, [this] { onSenderChanged(); });
        setState(ShareState::ready);
    } catch (...) {
        if (self) {
            _log.w("share handshake failed", std::current_exception());
            setState(ShareState::failed);
        }
    }
    if (self) {
        // Cleared after success and failure alike, before beginConnect() wakes those who wait.
        _connecting.reset();
    }
}

QCoro::Task<void> ShareSession::reconnectLink(db::AuthState signIn) {
    // Moved out first, so `_link` is null if the new connection fails and the next retry() comes
    // back to this path. A failed close of the old link is only logged.
    if (auto old = std::move(_link)) {
        try {
            co_await old->close();
        } catch (const std::exception& error) {
            _log.w(QStringLiteral("share dead-link close failed: ") +
                   QString::fromUtf8(error.what()));
        }
    }
    // A failure here goes to retry(), which reports it.
    auto link = co_await _use.connector->connect(signIn, readServerConfig());
    _link = std::move(link);
    // The sender stays, with its jobs, its position and the session's subscription; only its
    // client and uploader change.
    _sender->rebind(_link->client(), _use.uploaderFactory(_link->client()));
}

void ShareSession::onSenderChanged() {
    // The first notification of a run moves the state to sending, later ones such as progress only
    // pass through. The state does not change back when the run ends; the outcome is in the
    // sender's jobs.
    if (_sender && _sender->running() && _state != ShareState::sending) {
        setState(ShareState::sending);
    } else {
        notifyListeners();
    }
}

// ---- what the user does ----

QCoro::Task<void> ShareSession::send(QString caption, QStringList targets) {
    const auto self = vexo::weak(this);
    // Remembered before anything can fail, so a send asked for while connecting survives a failed
    // handshake and retry() can carry it out.
    _pendingSend = PendingShareSend{caption, targets};
    notifyListeners();
    if (_connecting) {
        // A copy, as connect() clears `_connecting` before the wait ends.
        auto attempt = *_connecting;
        co_await attempt.result();
        if (!self) {
            co_return;
        }
    }
    if (!_sender) {
        co_return; // kept for Retry
    }
    // From here the sender's jobs stand for this share, and a failure is repeated through the
    // sender's own retry().
    _pendingSend.reset();
    // Holds the sender for the whole run, since teardown() may move the member away meanwhile.
    const auto sender = _sender;
    co_await sender->send(caption, targets, _items);
}

// When this gives none the state already says so, and callers just return.
QCoro::Task<std::optional<db::AuthState>> ShareSession::signInOrNoAuth() {
    const auto self = vexo::weak(this);
    auto signIn = co_await readSignIn();
    if (self && !signIn) {
        setState(ShareState::noAuth);
    }
    co_return signIn;
}

QCoro::Task<void> ShareSession::retryConnect() {
    const auto self = vexo::weak(this);
    const auto signIn = co_await signInOrNoAuth();
    if (self && signIn) {
        co_await beginConnect(*signIn);
    }
}

// Finds the earliest stage that is not done and resumes there: folders still to pack, then chat
// list and connection when there is no sender, then a lost link, and last the send itself or its
// failed job.
QCoro::Task<void> ShareSession::retry() {
    const auto self = vexo::weak(this);
    if (_packFailed) {
        // Cleared before the new attempt; packFolders() sets it again if it fails once more.
        _packFailed = false;
        setState(ShareState::loading);
        const bool packed = co_await packFolders();
        if (self && packed) {
            co_await retryConnect();
        }
        co_return;
    }
    if (!_sender) {
        if (_storesFailed) {
            // Drops the database whose chats could not be read, so that openStores() works on a
            // newly opened one.
            _localDb.reset();
            const auto signIn = co_await openStores();
            if (!signIn || !self) {
                co_return;
            }
        }
        co_await retryConnect();
        // Without a remembered send the new connection is all there is to do, and the user goes on
        // choosing chats.
        if (!self || !_pendingSend || !_sender) {
            co_return;
        }
        // Copied because send() overwrites `_pendingSend` and then clears it.
        const PendingShareSend pending = *_pendingSend;
        co_await send(pending.caption, pending.targets);
        co_return;
    }
    // Jobs cannot run again over a dead link, so it is replaced before the sender is asked to go
    // on.
    if (!_link || _link->lost()) {
        const auto signIn = co_await signInOrNoAuth();
        if (!self || !signIn) {
            co_return;
        }
        try {
            co_await reconnectLink(*signIn);
        } catch (...) {
            if (self) {
                _log.w("share link reconnect failed", std::current_exception());
                // The state stays as it was: sender and jobs are still there, and another Retry
                // can try the link again.
                notifyListeners();
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
    }
    // A cancel() or complete() during the waits above takes the sender away.
    if (!_sender) {
        co_return;
    }
    // A remembered send never reached the sender and starts as a new run; otherwise the sender
    // resumes at its failed job.
    if (_pendingSend) {
        const PendingShareSend pending = *_pendingSend;
        co_await send(pending.caption, pending.targets);
    } else {
        const auto sender = _sender;
        co_await sender->retry();
    }
}

QCoro::Task<void> ShareSession::cancel() {
    const auto self = vexo::weak(this);
    // Set before the packing is stopped, so that packFolders(), on waking without an archive, does
    // not call cancel() again.
    _cancelling = true;
    if (_packing && _packing->cancel) {
        _packing->cancel();
    }
    if (_sender) {
        // Comes before teardown(), so that no further job starts while the link closes.
        _sender->cancel();
    }
    co_await teardown();
    if (!self) {
        co_return;
    }
    _ended = true;
    notifyListeners();
    // The host hears of it last, when link, sender and databases are released and listeners have
    // seen `_ended`.
    co_await _use.channel->cancel();
}

// Ends like cancel(), but does not cancel the sender itself; teardown() still closes the link and
// waits for a run under way.
QCoro::Task<void> ShareSession::complete() {
    const auto self = vexo::weak(this);
    co_await teardown();
    if (!self) {
        co_return;
    }
    _ended = true;
    notifyListeners();
    co_await _use.channel->complete();
}

// Closes the link first, so that requests still in flight fail and the sender's run ends, then
// lets the sender go once it has stopped. Owns both: it may outlive the session.
QCoro::Task<void> ShareSession::release(std::unique_ptr<ShareLink> link,
                                        std::shared_ptr<ShareSender> sender, vexo::Logger log,
                                        [[maybe_unused]] std::shared_ptr<const void> lifetime) {
    // A failed close is logged and the sender is still let go. `lifetime` is not read: it only
    // keeps its object alive until this coroutine ends.
    if (link) {
        try {
            co_await link->close();
        } catch (const std::exception& error) {
            log.w(QStringLiteral("share socket close failed: ") + QString::fromUtf8(error.what()));
        }
    }
    if (sender) {
        // A run still under way uses the uploader that dispose() closes, so its end is awaited
        // first.
        co_await sender->stopped();
        sender->dispose();
    }
}

// Clearing the pointers makes a repeated call harmless and tells readers such as readSignIn() that
// the database is gone.
void ShareSession::closeStores() {
    if (_deviceDb) {
        _deviceDb->close();
        _deviceDb.reset();
    }
    if (_localDb) {
        _localDb->close();
        _localDb.reset();
    }
}

QCoro::Task<void> ShareSession::teardown() {
    // Unsubscribed first, so the sender's last notifications do not change the state of a session
    // that is ending.
    if (_senderListening) {
        std::exchange(_senderListening, nullptr)();
    }
    const auto self = vexo::weak(this);
    // The moves leave both members null at once: whoever runs during the wait finds no link and no
    // sender, and a second teardown() has nothing left to release.
    co_await release(std::move(_link), std::move(_sender), _log);
    if (self) {
        closeStores();
    }
}

// The way out without waiting: it stops the packing and the jobs, then leaves the rest to a
// detached release().
void ShareSession::dispose() {
    if (_packing && _packing->cancel) {
        _packing->cancel();
    }
    if (_senderListening) {
        std::exchange(_senderListening, nullptr)();
    }
    if (_sender) {
        _sender->cancel();
    }
    // The detached coroutine owns link, sender and `_lifetime`, so it can finish after the session
    // is gone, while the databases close right away.
    vexo::detach(release(std::move(_link), std::move(_sender), _log, std::move(_lifetime)));
    closeStores();
    Emitter::dispose();
}

} // namespace tovik

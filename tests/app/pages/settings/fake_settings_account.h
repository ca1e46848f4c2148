/*
 * Stands in for the account's service and the saved look, with public members in place of both. A
 * request that has a promise logs its call, suspends, and goes on once the test has settled the
 * promise and called flush(). Apart from setPreference(), successive calls of one kind await the
 * same promise, so a test that needs another answer assigns a new one first. The look has no
 * promises: its setters log, store and notify at once.
 */
#pragma once

// An account and a device look for the settings view models' tests: their state is set by the
// test, every request is written to `calls`, and each request waits for the answer the test
// gives through its promise (settle it before the request for an answer at once).

#include "app/net/rpc_exceptions.h"
#include "app/pages/settings/settings_account.h"
#include "vexo/src/async/promise.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tovik::test {

class FakeSettingsAccount final : public SettingsAccount {
public:
    vexo::Emitter& changes() override { return changed; }
    bool current() const override { return isCurrent; }
    std::optional<proto::User> user() const override { return signedIn; }
    bool official() const override { return isOfficial; }
    std::optional<int> folderCount() const override { return folders; }

    QCoro::Task<std::vector<proto::ListSessionsRespSession>> listSessions() override {
        calls << QStringLiteral("listSessions");
        co_return co_await sessionsReply.result();
    }
    QCoro::Task<void> terminateSession(QString sessionId) override {
        // Logged before the wait, so a call shows even if its answer fails or never comes.
        calls << QStringLiteral("terminateSession %1").arg(sessionId);
        co_await terminateReply.result();
    }
    std::optional<QString> ownSessionId() const override { return ownSession; }
    QCoro::Task<void> logoutHere() override {
        // Has no promise and finishes at once, so only its place in `calls` can be checked.
        calls << QStringLiteral("logoutHere");
        co_return;
    }
    QCoro::Task<void> updateNickname(QString nickname) override {
        calls << QStringLiteral("updateNickname %1").arg(nickname);
        co_await nicknameReply.result();
    }
    QCoro::Task<void> updateBio(QString bio) override {
        calls << QStringLiteral("updateBio %1").arg(bio);
        co_await bioReply.result();
    }
    // The picture file the user confirms (none: gave up), whose bytes are the avatar.
    QCoro::Task<std::optional<QByteArray>> chooseAvatar(AvatarComposeHooks hooks) override {
        calls << QStringLiteral("chooseAvatar");
        // An answer without a path means the user gave up: the result is empty and the hook below
        // is not called.
        const std::optional<QString> path = co_await pickReply.result();
        if (!path) {
            co_return std::nullopt;
        }
        // Comes before the file is read, so the caller hears of the choice even when the reading
        // then fails. The hook may be left unset.
        if (hooks.confirmed) {
            hooks.confirmed();
        }
        QFile file(*path);
        // This error is no RPC exception, so it takes the caller down the path for other failures.
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("the picture cannot be read");
        }
        co_return file.readAll();
    }
    QCoro::Task<void> updateAvatar(QByteArray image) override {
        // The bytes are logged by their number alone: a picture of 300 bytes gives "updateAvatar
        // 300 bytes".
        calls << QStringLiteral("updateAvatar %1 bytes").arg(image.size());
        co_await avatarReply.result();
    }
    QCoro::Task<std::optional<QString>> preference(QString category, QString key) override {
        calls << QStringLiteral("preference %1:%2").arg(category, key);
        co_return co_await preferenceReply.result();
    }
    QCoro::Task<void> setPreference(QString category, QString key, QString value) override {
        calls << QStringLiteral("setPreference %1:%2=%3").arg(category, key, value);
        // Each save waits for its own answer, in the order they were asked.
        vexo::Promise<void> reply =
            setPreferenceReplies.empty() ? vexo::Promise<void>() : setPreferenceReplies.front();
        // `reply` is a copy that shares its state with the test's promise, so the entry can be
        // removed here and still be settled later. With an empty list the save waits on a promise
        // nobody else holds and does not finish.
        if (!setPreferenceReplies.empty()) {
            setPreferenceReplies.erase(setPreferenceReplies.begin());
        }
        co_await reply.result();
    }
    QCoro::Task<bool> pushEnabled() override { co_return push; }

    // A server error with the given status, ready to be passed to a promise's fail().
    static std::exception_ptr refusal(int status) {
        return std::make_exception_ptr(RpcServerException(0, status));
    }
    // The waiters resume on a later turn of the event loop.
    static void flush() {
        // One turn may just bring a waiter to its next wait. Three are enough for short chains
        // such as picking a picture and then starting its upload.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    vexo::PublicEmitter changed;
    bool isCurrent = true;
    std::optional<proto::User> signedIn;
    bool isOfficial = false;
    std::optional<int> folders;
    std::optional<QString> ownSession;
    bool push = false;
    QStringList calls;
    vexo::Promise<std::vector<proto::ListSessionsRespSession>> sessionsReply;
    vexo::Promise<void> terminateReply;
    vexo::Promise<void> nicknameReply;
    vexo::Promise<void> bioReply;
    vexo::Promise<std::optional<QString>> pickReply;
    vexo::Promise<void> avatarReply;
    vexo::Promise<std::optional<QString>> preferenceReply;
    // One entry for each save, used up from the front.
    std::vector<vexo::Promise<void>> setPreferenceReplies;
};

// The look as the application keeps it, without saving anything: each change is written to
// `writes`.
class FakeDeviceLook final : public DeviceLook {
public:
    vexo::Emitter& changes() override { return changed; }
    Brightness brightness() const override { return mode; }
    void setBrightness(Brightness brightness) override {
        writes << (brightness == Brightness::dark ? QStringLiteral("dark")
                                                  : QStringLiteral("light"));
        // Stored before the listeners are told, as they read the value back. Setting the same
        // value again is logged and announced too.
        mode = brightness;
        changed.notifyListeners();
    }
    int messageTextSize() const override { return size; }
    void setMessageTextSize(int next) override {
        writes << QString::number(next);
        size = next;
        changed.notifyListeners();
    }
    QString languageCode() const override { return language; }
    void setLanguage(const QString& code) override {
        writes << code;
        language = code;
        changed.notifyListeners();
    }

    vexo::PublicEmitter changed;
    Brightness mode = Brightness::light;
    // The slider test counts its steps from this size.
    int size = 16;
    QString language = QStringLiteral("en");
    QStringList writes;
};

inline proto::User settingsUser(std::int32_t uid, const char* nickname, const char* bio,
                                const char* username = "alice") {
    proto::User user;
    user.setUid(uid);
    user.setNickname(QString::fromUtf8(nickname));
    user.setBio(QString::fromUtf8(bio));
    user.setUsername(QString::fromUtf8(username));
    return user;
}

// The description is set even if all its texts are empty, so the session still gets a row. A
// session without one has to be built by hand.
inline proto::ListSessionsRespSession deviceSession(const char* id, const char* model,
                                                    const char* system, const char* version) {
    proto::DeviceInfo device;
    device.setDeviceModel(QString::fromUtf8(model));
    device.setDeviceSystem(QString::fromUtf8(system));
    device.setAppVersion(QString::fromUtf8(version));
    proto::ListSessionsRespSession session;
    session.setSessionId(QString::fromLatin1(id));
    session.setDeviceInfo(device);
    return session;
}

} // namespace tovik::test

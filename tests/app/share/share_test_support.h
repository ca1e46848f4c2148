#pragma once

#include "app/core/http/http_client.h"
#include "app/core/platform/private_temp_root.h"
#include "app/share/share_session.h"
#include "tests/app/core/session/session_test_support.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tovik::test {

// The host's side of "tovik/share_ext" as a test scripts it: the payload (or a failure) it
// answers, and how often the share ended each way.
class FakeShareChannel final : public ShareChannel {
public:
    struct Calls {
        int completes = 0;
        int cancels = 0;
    };

    explicit FakeShareChannel(std::function<vexo::Value()> payload,
                              std::shared_ptr<Calls> calls = std::make_shared<Calls>())
        : _payload(std::move(payload)), _calls(std::move(calls)) {}

    QCoro::Task<vexo::Value> getPayload() override { co_return _payload(); }
    QCoro::Task<void> complete() override {
        ++_calls->completes;
        co_return;
    }
    QCoro::Task<void> cancel() override {
        ++_calls->cancels;
        co_return;
    }

private:
    std::function<vexo::Value()> _payload;
    std::shared_ptr<Calls> _calls;
};

// A payload map of `texts` and files, as the host sends it.
vexo::Value payloadOf(const QStringList& texts, const QStringList& paths = {},
                      std::optional<QString> conversationId = std::nullopt);

// The simulator with the demo world, alice's sign-in left behind by a session of the program
// (device.db, the keyring and account_<uid>.db made by the schema code, the chat list synced),
// and the pieces a share is made of, pointed at the simulator.
class ShareTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in through a session of the program and waits until its chat list is stored.
    void leaveSignIn(const char* username, const char* password);
    db::AuthState savedSignIn();

    std::unique_ptr<HttpClient> httpClient() const;
    QString stagingFolder() const;
    std::unique_ptr<ShareUploader> uploaderFor(TovikClient& client) const;
    ShareSender::Media media() const;
    // A link of the share to the simulator, signed in as the saved account.
    std::unique_ptr<ShareLink> connectLink();

    // The collaborators of a session over this test's databases, keyring and simulator.
    ShareCollaborators collaborators(std::function<vexo::Value()> payload);
    std::unique_ptr<ShareSession> makeSession(std::function<vexo::Value()> payload);

    // The messages of a dialog as the service keeps them, newest last.
    std::vector<proto::Message> messagesOf(TovikClient& client, const QString& dialogId);

    // A file of `size` bytes with a pattern, in the test's own folder.
    QString writeFile(const QString& name, qint64 size);
    // A JPEG of `width` x `height`.
    QString writeJpeg(const QString& name, int width, int height);

    std::shared_ptr<FakeShareChannel::Calls> channelCalls =
        std::make_shared<FakeShareChannel::Calls>();
    QTemporaryDir files;
    QTemporaryDir temp;
    std::int64_t aliceUid = 0;
};

} // namespace tovik::test

namespace tovik::test {

// A task left running while the test goes on; `finished` once it has ended.
template <typename T> struct Running {
    std::shared_ptr<detail::TaskOutcome<T>> outcome;
    QCoro::Task<void> observer;

    bool finished() const { return outcome->finished; }
};

template <typename T> Running<T> launch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto observer = detail::observe(std::move(task), outcome);
    return {outcome, std::move(observer)};
}

} // namespace tovik::test

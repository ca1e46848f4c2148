/*
 * Prepares what share tests stand on: a signed-in account with a stored chat list, payloads as a
 * host would give them, and collaborators that reach the test server. Setup runs the application
 * session once, waits until the chats are stored and stops it, so that a share finds its data on
 * disk. Tests then either take a whole session or single parts such as a link, an uploader or a
 * sender's media. Building a session closes the device handle, so the saved sign-in has to be read
 * before that.
 */
#include "tests/app/share/share_test_support.h"

#include "app/core/config/server_config_service.h"
#include "app/net/client.h"
#include "app/services/outgoing_media.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <limits>

namespace tovik::test {

// Texts come before paths, whatever order the test has in mind. Without a conversation the key is
// left out altogether, while the optional fields of a file are present with null values.
vexo::Value payloadOf(const QStringList& texts, const QStringList& paths,
                      std::optional<QString> conversationId) {
    vexo::ValueList items;
    for (const QString& text : texts) {
        items.emplace_back(vexo::ValueMap{{QStringLiteral("text"), text}});
    }
    for (const QString& path : paths) {
        items.emplace_back(vexo::ValueMap{{QStringLiteral("path"), path},
                                          {QStringLiteral("name"), nullptr},
                                          {QStringLiteral("mimeType"), nullptr},
                                          {QStringLiteral("sizeBytes"), nullptr}});
    }
    vexo::ValueMap payload{{QStringLiteral("items"), std::move(items)}};
    if (conversationId) {
        payload.insert(QStringLiteral("conversationId"), *conversationId);
    }
    return payload;
}

void ShareTest::SetUp() {
    SessionTest::SetUp();
    leaveSignIn("alice", "alice123");
}

void ShareTest::TearDown() {
    SessionTest::TearDown();
    QCoreApplication::processEvents();
    // Processing events does not carry out deferred deletions when no event loop is running, so
    // they are sent explicitly; null stands for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShareTest::leaveSignIn(const char* username, const char* password) {
    // A bare application session runs no dialog sweep; the program's dialog services store the
    // chat list the share reads.
    start([](AccountSession& account) { wireDialogsAlone(account, makeDialogDisplay); });
    signIn(username, password);
    aliceUid = uidOf(username);
    // Stopping earlier could leave a chat list without a group or with dialogs still to come, and
    // the share reads just what was stored.
    ASSERT_TRUE(waitUntil([&] {
        const bool hasGroup = std::ranges::any_of(graph().db().getAllDialogs(), [](const auto& d) {
            return d.dialogId().startsWith(QStringLiteral("G-"));
        });
        return hasGroup && dialogsCaughtUp(graph().dialogServices());
    }));
    stop();
}

db::AuthState ShareTest::savedSignIn() {
    return runTask(device->readAuth()).value();
}

std::unique_ptr<HttpClient> ShareTest::httpClient() const {
    HttpClientSettings http;
    // The test server's certificate comes from its own authority, which the system does not know.
    http.extraCaCertificates = QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem);
    return std::make_unique<QtHttpClient>(http);
}

QString ShareTest::stagingFolder() const {
    return PrivateTempRoot::openAt(temp.path()).folder(PrivateTempRoot::kShare);
}

std::unique_ptr<ShareUploader> ShareTest::uploaderFor(TovikClient& client) const {
    return std::make_unique<ShareUploader>(client, httpClient(), stagingFolder(),
                                           vexo::XCrypto(nullptr, [](const QString&) {}));
}

ShareSender::Media ShareTest::media() const {
    return {[](QString) -> QCoro::Task<std::optional<vexo::XVideoProbeResult>> {
                co_return std::nullopt;
            },
            [](QString path, QString name) -> QCoro::Task<OutgoingMediaPreview> {
                // The image lives in the coroutine's frame, so it stays valid until its preview is
                // finished.
                OutgoingImageFromFile image(path, name);
                co_return co_await image.preview();
            },
            stagingFolder()};
}

// Connects without a share session. It reads the sign-in through the device handle, so it has to
// be called while that is open.
std::unique_ptr<ShareLink> ShareTest::connectLink() {
    auto connector =
        GatewayShareConnector::tls(QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem));
    return runTask(connector->connect(savedSignIn(), configWith(1, {liveGateway()})));
}

// The factories and the device opener keep a pointer to the fixture, which must outlive the
// session. The channel takes the counters that are current at this call; replacing them later does
// not reach it.
ShareCollaborators ShareTest::collaborators(std::function<vexo::Value()> payload) {
    ShareCollaborators use;
    use.channel = std::make_unique<FakeShareChannel>(std::move(payload), channelCalls);
    use.connector =
        GatewayShareConnector::tls(QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem));
    const QString root = dataRoot();
    use.openDeviceDb = [this, root] { return db::DeviceDb::openReadOnly(keyring, root); };
    use.openLocalDb = [root](std::int64_t uid) { return db::LocalDb::openReadOnly(uid, root); };
    use.fileCacheDir = files.path() + QStringLiteral("/cache");
    use.senderFactory = [this](TovikClient& client) {
        return std::make_shared<ShareSender>(client, uploaderFor(client), media());
    };
    use.uploaderFactory = [this](TovikClient& client) -> std::unique_ptr<ShareUploads> {
        return uploaderFor(client);
    };
    // Packaged with the same cipher that the session receives on the next line; the two have to
    // match.
    use.packagedConfig = sessionTestCipher().process(configWith(1, {liveGateway()}).toBytes());
    use.cipher = &sessionTestCipher();
    return use;
}

std::unique_ptr<ShareSession> ShareTest::makeSession(std::function<vexo::Value()> payload) {
    // The program's own handle on device.db is gone, as in another process.
    configs.reset();
    device->close();
    return std::make_unique<ShareSession>(collaborators(std::move(payload)));
}

std::vector<proto::Message> ShareTest::messagesOf(TovikClient& client, const QString& dialogId) {
    proto::ListMessagesReq request;
    request.setDialogId(dialogId);
    // From 1 to the largest 32-bit number, so the request spans the whole dialog.
    request.setMessageIdFrom(1);
    request.setMessageIdTo(std::numeric_limits<std::int32_t>::max());
    return runTask(client.listMessages(request)).messages();
}

QString ShareTest::writeFile(const QString& name, qint64 size) {
    const QString path = files.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(65536, '\0');
    for (int i = 0; i < block.size(); ++i) {
        // A fixed pattern that starts 7, 138, 13 and repeats after 256 bytes, so equal sizes give
        // equal files.
        block[i] = static_cast<char>((i * 131 + 7) & 0xff);
    }
    // The last block is cut to what is left: 70000 bytes are written as 65536 and 4464. A size of
    // 0 gives an empty file.
    for (qint64 left = size; left > 0; left -= block.size()) {
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    return path;
}

QString ShareTest::writeJpeg(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new image has undefined pixels, so it is filled before saving.
    image.fill(QColor(200, 120, 40));
    const QString path = files.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

} // namespace tovik::test

// orvane-share as the program runs it, in this process: its command line read by the program's
// own parser, its host class with the plug-in hub (a keyring in memory, under the program's
// service), and App's share entry started in the host's window with settings that point it at the
// simulator. A person types, clicks and sends; bob's client or the group receives what was shared.
// Alice's program stays signed in meanwhile, its databases open for writing: the share reads them
// without changing a byte, and introduces itself to the gateway as the program does.

#include "app/core/db/account_db_file.h"
#include "app/core/db/sqlite.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/platform/credential_store.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/share_main.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/pressable.h"
#include "app/widgets/search_field.h"
#include "native/app/share_host.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/share/share_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/file_bytes.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/texture_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPixmapCache>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// How this process holds `path` open: the access mode (O_RDONLY, O_WRONLY or O_RDWR) of each of
// its descriptors on the file, by descriptor number.
std::map<int, int> descriptorsOn(const QString& path) {
    std::map<int, int> modes;
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() != file) {
            continue;
        }
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("flags:")) {
                modes[fd.toInt()] = line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE;
            }
        }
    }
    return modes;
}

// Folds the write-ahead log of the database at `path` into it and empties the log, from a
// connection of the test's own. The program's later writes then stay in the log, which a few
// changes never fill far enough to be folded back by themselves: the file itself changes only
// when someone writes it directly.
void foldLogIn(const QString& path) {
    auto connection = db::SqliteConnection::open(path, db::OpenMode::ReadWriteCreate);
    const db::SqlRows result = connection.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result[0].integer(QStringLiteral("busy")), 0) << path.toStdString();
}

using orvane::test::MemorySecretBackend;

class ShareHostLaunchTest : public ShareLaunchFixture {
protected:
    void TearDown() override {
        share.reset();
        // The share entry set these for its process; the tests after this one run without it.
        vexo::setDefaultMessenger(messengerBefore);
        vexo::setDefaultTextureRegistry(texturesBefore);
        QPixmapCache::setCacheLimit(pixmapCacheBefore);
        bob.reset();
        ShareLaunchFixture::TearDown();
    }

    // Bob signs in on a client of his own before alice's program starts.
    void bobSignsIn() {
        device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
        useConfig(configWith(1, {gateway}));
        bob = std::make_unique<SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        ASSERT_TRUE(waitUntil([&] { return dialogsCaughtUp(bob->graph().dialogServices()); }));
    }

    // The host's keyring with alice's token in it, as the program left it.
    std::shared_ptr<MemorySecretBackend::State> keyringWithTheProgramsSignIn() {
        auto state = std::make_shared<MemorySecretBackend::State>();
        const auto token = runTask(keyring.read(kAuthTokenKey));
        EXPECT_TRUE(token.has_value());
        state->items.insert(kAuthTokenKey, token.value_or(QString()).toUtf8());
        return state;
    }

    // `orvane-share arguments`: the command line read as the program reads it, the share host
    // with its hub over `keyringState`, and App's share entry started and shown in its window.
    orvane::ShareHost& runShare(const QStringList& arguments,
                                std::shared_ptr<MemorySecretBackend::State> keyringState) {
        share.reset();
        auto parsed = orvane::parseShareCommandLine(arguments);
        if (const auto* refused = std::get_if<orvane::ShareRefusal>(&parsed)) {
            ADD_FAILURE() << refused->line.toStdString();
        }
        orvane::XPlugin::Backends backends;
        backends.secretStore = [keyringState] {
            return std::make_unique<MemorySecretBackend>(keyringState);
        };
        backends.dataRoot = scratch.filePath(QStringLiteral("host"));
        backends.dropsFolder = drops();
        share = std::make_unique<orvane::ShareHost>(
            std::get<orvane::ShareRequest>(std::move(parsed)), std::move(backends));
        share->onEnded = [this](int code) { ended.push_back(code); };
        ended.clear();
        EXPECT_EQ(share->start(
                      [this](const VexoHostContext* host) { return startShare(host, settings()); }),
                  0);
        share->show();
        QApplication::setActiveWindow(&window());
        EXPECT_TRUE(waitUntil([&] { return shareApp() && picker(); }));
        return *share;
    }

    // Where the share looks: the program's data root and the simulator; the keyring is the
    // host's, over its secure store.
    ShareHostSettings settings() {
        ShareHostSettings given;
        given.dataRoot = dataRoot();
        given.extraTrust = QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem);
        given.stagingFolder = staging();
        given.packagedConfig = sessionTestCipher().process(configWith(1, {gateway}).toBytes());
        given.cipher = &sessionTestCipher();
        given.logSink = vexo::Log::sink();
        given.systemLocale = QLocale(QLocale::English, QLocale::UnitedStates);
        return given;
    }

    QString drops() const { return scratch.filePath(QStringLiteral("host/vexo_drops")); }
    // What the share left in the drops folder and in its staging folder.
    QStringList leftInTheCache() const {
        QStringList left;
        for (const QString& folder : {drops(), staging()}) {
            QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                              QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                left << walk.next();
            }
        }
        return left;
    }
    // The ring over the window while a shared folder packs; null when none shows.
    Pressable* packingRing() {
        auto* overlay = window().findChild<QWidget*>(QStringLiteral("RadialProgress"));
        return overlay && overlay->isVisible() ? overlay->findChild<Pressable*>() : nullptr;
    }

    QString staging() const {
        return PrivateTempRoot::openAt(scratch.path()).folder(PrivateTempRoot::kShare);
    }

    QMainWindow& window() { return share->host().window(); }
    ShareApp* shareApp() { return dynamic_cast<ShareApp*>(window().centralWidget()); }
    SharePickerBody* picker() { return shareApp() ? shareApp()->picker().body() : nullptr; }

    // A click where `widget` shows, given to the window as the desktop gives it: to whatever
    // is there, which takes focus as a click gives it.
    void clickOn(QWidget& widget, QPoint at) {
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, widget.mapTo(&window(), at));
    }
    void clickOn(QWidget& widget) { clickOn(widget, widget.rect().center()); }

    // The image messages bob's client holds in his chat with alice.
    std::vector<proto::Image> imagesBobHas(const QString& dialogId) {
        std::vector<proto::Image> images;
        const auto* held = bob->graph().dialogServices().messages.find(dialogId);
        if (!held) {
            return images;
        }
        for (const auto& message : *held) {
            const auto content = proto::contentOf(message.content().toByteArray());
            if (!content) {
                continue;
            }
            if (const auto* image = std::get_if<proto::ContentContentImage>(&content->content())) {
                images.push_back(image->image);
            }
        }
        return images;
    }

    // The file as bob's client downloads it: fetched, decrypted with the key and IV he was sent
    // and checked against the sent checksum.
    QByteArray bobDownloads(const proto::FileInfo& file) {
        const auto location = runTask(bob->graph().services().get<FileService>().ensureFile(
            file.fileId(), file.checksum().toByteArray(), file.iv().toByteArray(),
            file.key().toByteArray(), file.name(), 0));
        return readFile(location.path);
    }

    // Notes whether the picker showed the progress view and an upload's progress.
    void watchProgress(SharePickerModel& model) {
        model.addListener([this, &model] {
            progressViewShown =
                progressViewShown || model.content() == SharePickerContent::progress;
            for (const ShareJobRow& row : model.jobRows()) {
                uploadProgressShown = uploadProgressShown || row.progress.has_value();
            }
        });
    }

    // device.db and alice's account_<uid>.db.
    QStringList programDatabases() const {
        return {QDir(dataRoot()).filePath(QStringLiteral("device.db")),
                db::AccountDbFile{dataRoot(), sim->uidOf(QStringLiteral("alice"))}.path()};
    }

    // Folds the program's logs into its databases, so that the program's own writes from here on
    // stay in the logs.
    void foldProgramLogs() {
        for (const QString& path : programDatabases()) {
            foldLogIn(path);
        }
    }

    // The SHA-256 of each of the program's databases, by file name.
    std::map<std::string, std::string> programDatabaseDigests() const {
        std::map<std::string, std::string> digests;
        for (const QString& path : programDatabases()) {
            digests[QFileInfo(path).fileName().toStdString()] =
                sha256OfFile(path).toHex().toStdString();
        }
        return digests;
    }

    // The program's open descriptors on its databases, by file.
    std::map<QString, std::map<int, int>> programDatabaseDescriptors() const {
        std::map<QString, std::map<int, int>> held;
        for (const QString& path : programDatabases()) {
            held[path] = descriptorsOn(path);
        }
        return held;
    }

    bool progressViewShown = false;
    bool uploadProgressShown = false;
    vexo::BinaryMessenger* messengerBefore = vexo::defaultMessenger();
    vexo::TextureRegistry* texturesBefore = vexo::defaultTextureRegistry();
    int pixmapCacheBefore = QPixmapCache::cacheLimit();
    std::unique_ptr<SecondClient> bob;
    std::unique_ptr<orvane::ShareHost> share;
    std::vector<int> ended;
};

TEST_F(ShareHostLaunchTest, APhotoWithTextGoesFromTheCommandLineToBob) {
    bobSignsIn();
    signInThroughTheProgram();
    ASSERT_FALSE(HasFatalFailure());
    const QString photo = photoFile();
    const QString direct = directDialogOf("alice", "bob");
    const auto imagesBefore = imagesBobHas(direct).size();
    for (const auto& [path, modes] : programDatabaseDescriptors()) {
        EXPECT_TRUE(std::ranges::any_of(modes, [](auto fd) { return fd.second == O_RDWR; }))
            << "the program holds " << path.toStdString() << " open for writing";
    }
    foldProgramLogs();
    // What this process holds open before the share, the folding connection's leftovers included
    // (SQLite keeps a closed file's descriptor while another connection has the file locked).
    const auto heldBefore = programDatabaseDescriptors();
    const auto digestsBefore = programDatabaseDigests();
    const std::size_t connectsBefore = sim->connects().size();

    runShare({QStringLiteral("--text"), QStringLiteral("hello"), photo},
             keyringWithTheProgramsSignIn());
    SharePickerBody& body = *picker();
    ASSERT_TRUE(waitUntil([&] { return shareApp()->session().state() == ShareState::ready; }));
    for (const auto& [path, modes] : programDatabaseDescriptors()) {
        SCOPED_TRACE(path.toStdString());
        const auto& before = heldBefore.at(path);
        std::vector<int> sharesModes;
        for (const auto& [fd, mode] : modes) {
            if (!before.contains(fd)) {
                sharesModes.push_back(mode);
            }
        }
        EXPECT_FALSE(sharesModes.empty()) << "the share has the database open while it runs";
        EXPECT_EQ(sharesModes, std::vector<int>(sharesModes.size(), O_RDONLY))
            << "the share can only read it";
    }
    EXPECT_EQ(body.captionField()->toPlainText(), QStringLiteral("hello"));
    EXPECT_TRUE(body.itemStrip()->isVisible()) << "the photo shows among the shared files";
    EXPECT_EQ(body.itemStrip()->count(), 1U);
    watchProgress(body.model());

    clickOn(body.searchField()->input());
    ASSERT_EQ(QApplication::focusWidget(), &body.searchField()->input());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bob"));
    ASSERT_EQ(body.chatList()->rows().size(), 1U);
    const auto bobsRow = rowCentre(*body.chatList(), QStringLiteral("Bob"));
    ASSERT_TRUE(bobsRow.has_value());
    clickOn(*body.chatList(), *bobsRow);
    EXPECT_EQ(body.model().selected(), QStringList{direct});
    ASSERT_TRUE(body.sendButton()->isActive());
    window().grab().save(screensFolder() + QStringLiteral("/share_host_bob_chosen.png"));
    clickOn(*body.sendButton());

    ASSERT_TRUE(waitUntil([&] { return share->outcome().has_value(); }));
    EXPECT_EQ(share->outcome(), orvane::kShareSent);
    EXPECT_EQ(ended, std::vector<int>{orvane::kShareSent});
    EXPECT_EQ(share->exitCode(0), orvane::kShareSent);
    EXPECT_FALSE(window().isVisible()) << "the window closes itself";
    EXPECT_TRUE(progressViewShown) << "the jobs showed in the progress view";
    EXPECT_TRUE(uploadProgressShown) << "the upload's progress showed";
    EXPECT_TRUE(QDir(staging()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(programDatabaseDigests(), digestsBefore) << "the share wrote the program's databases";

    // The share's own connection introduced itself as the program does.
    const std::vector<gwsim::ConnectRecord> connects = sim->connects();
    ASSERT_EQ(connects.size(), connectsBefore + 1) << "the share opens one connection";
    const gwsim::ConnectRecord& shares = connects.back();
    EXPECT_EQ(shares.platform, QStringLiteral("PLATFORM_MACOS"));
    EXPECT_EQ(shares.appVersion, QStringLiteral("2.0.2"));
    EXPECT_EQ(shares.buildNumber, 44);
    EXPECT_EQ(shares.deviceModel, QStringLiteral("macos"));
    EXPECT_EQ(shares.otherFields, QStringList());
    EXPECT_EQ(shares.serverConfigVersion, 1);
    EXPECT_EQ(shares.uid, sim->uidOf(QStringLiteral("alice")));

    ASSERT_TRUE(waitUntil([&] { return imagesBobHas(direct).size() == imagesBefore + 1; }));
    const proto::Image image = imagesBobHas(direct).back();
    EXPECT_EQ(image.caption().text(), QStringLiteral("hello"));
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray received = bobDownloads(image.file().file());
    EXPECT_EQ(received, original.readAll());
    const QImage picture = QImage::fromData(received);
    ASSERT_FALSE(picture.isNull());
    const QColor centre = picture.pixelColor(picture.rect().center());
    EXPECT_NEAR(centre.red(), kPhotoColour.red(), 8);
    EXPECT_NEAR(centre.green(), kPhotoColour.green(), 8);
    EXPECT_NEAR(centre.blue(), kPhotoColour.blue(), 8);
}

TEST_F(ShareHostLaunchTest, AFolderPacksBehindTheRingInTheWindowAndNothingStaysInTheCache) {
    signInThroughTheProgram();
    ASSERT_FALSE(HasFatalFailure());
    const QString small = scratch.filePath(QStringLiteral("Notes"));
    const QString large = scratch.filePath(QStringLiteral("Footage"));
    for (const QString& folder : {small, large}) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
        QFile file(folder + QStringLiteral("/inner/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("tea notes\n");
    }
    {
        // Long enough to pack that the ring is there to be tapped.
        QFile big(large + QStringLiteral("/clip.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(5);
        for (int i = 0; i < 96; ++i) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            big.write(block);
        }
    }
    enum class End { sent, ringTapped, windowClosed };
    const struct {
        const char* name;
        QString folder;
        End end;
    } cases[] = {
        {"sent", small, End::sent},
        {"the ring tapped while it packs", large, End::ringTapped},
        {"the window closed once packed", small, End::windowClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runShare({c.folder}, keyringWithTheProgramsSignIn());
        ShareSession& session = shareApp()->session();
        const QString archiveName = QFileInfo(c.folder).fileName() + QStringLiteral(".zip");
        const auto packed = [&] {
            return !session.packing() && !session.items().empty() &&
                   session.items().front().name() == archiveName;
        };
        if (c.end == End::ringTapped) {
            ASSERT_TRUE(waitUntil([&] { return packingRing() != nullptr || packed(); }));
            Pressable* ring = packingRing();
            ASSERT_NE(ring, nullptr) << "the window shows while the folder packs";
            window().grab().save(screensFolder() + QStringLiteral("/share_host_packing.png"));
            clickOn(*ring);
            ASSERT_TRUE(waitUntil([&] { return share->outcome().has_value(); }));
            EXPECT_EQ(share->outcome(), orvane::kShareCancelled);
            EXPECT_FALSE(window().isVisible()) << "the window closes itself";
        } else {
            ASSERT_TRUE(
                waitUntil([&] { return packed() && session.state() == ShareState::ready; }));
            EXPECT_EQ(packingRing(), nullptr);
            EXPECT_TRUE(QFileInfo(session.items().front().file.path).isFile());
            if (c.end == End::sent) {
                SharePickerBody& body = *picker();
                const QString direct = directDialogOf("alice", "bob");
                const auto bobsRow = rowCentre(*body.chatList(), QStringLiteral("Bob"));
                ASSERT_TRUE(bobsRow.has_value());
                clickOn(*body.chatList(), *bobsRow);
                ASSERT_EQ(body.model().selected(), QStringList{direct});
                clickOn(*body.sendButton());
                ASSERT_TRUE(waitUntil([&] { return share->outcome().has_value(); }));
                EXPECT_EQ(share->outcome(), orvane::kShareSent);
            } else {
                window().close();
            }
        }
        // The share's files go as it ends, some on the next turns of the event loop.
        EXPECT_TRUE(waitUntil([&] { return leftInTheCache().isEmpty(); }))
            << "everything the share made is gone: " << leftInTheCache().join(u' ').toStdString();
    }
}

// At the program's quit the share ends while the event loop still runs, as the program's App
// does: by the time exec returns its window is empty, its session has closed its connection and
// the plug-ins have answered its last calls, while the host with its plug-ins is still there.
TEST_F(ShareHostLaunchTest, AQuitEndsTheShareWhileTheEventLoopStillRuns) {
    // Signed in by an earlier run of the program, which is not running: the share's window is the
    // program's last.
    saveSignIn("alice", "alice123");
    runShare({QStringLiteral("--text"), QStringLiteral("hi")}, keyringWithTheProgramsSignIn());
    ASSERT_TRUE(waitUntil([&] { return shareApp()->session().state() == ShareState::ready; }));
    const QPointer<ShareApp> app = shareApp();
    const std::weak_ptr<const void> session = app->session().lifetime();

    // Quits as the program quits: the window closed, the event loop ends once its last window
    // has gone, and exec returns. A quit that never comes fails rather than hangs.
    QTimer::singleShot(0, &window(), [this] { window().close(); });
    QTimer neverQuit;
    neverQuit.setSingleShot(true);
    QObject::connect(&neverQuit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    neverQuit.start(std::chrono::seconds(60));
    EXPECT_EQ(share->exec(), orvane::kShareCancelled);
    EXPECT_TRUE(app.isNull()) << "the share's App has ended";
    EXPECT_EQ(window().centralWidget(), nullptr);
    EXPECT_TRUE(session.expired()) << "the session closed its connection";
    EXPECT_EQ(share->host().appMessenger().unansweredCalls(), 0u)
        << "the plug-ins answered the share's last calls";
}

TEST_F(ShareHostLaunchTest, JustTextPreselectedOnTheGroupGoesToTheGroup) {
    signInThroughTheProgram();
    ASSERT_FALSE(HasFatalFailure());
    const QString group = groupDialogNamed(QStringLiteral("Tea Room"));
    ASSERT_FALSE(group.isEmpty());
    const auto groupBefore = messagesOf(group).size();
    foldProgramLogs();
    const auto digestsBefore = programDatabaseDigests();

    runShare({QStringLiteral("--text"), QStringLiteral("just text"), QStringLiteral("--to"), group},
             keyringWithTheProgramsSignIn());
    SharePickerBody& body = *picker();
    ASSERT_TRUE(waitUntil([&] { return body.sendButton()->isActive(); }));
    EXPECT_EQ(body.model().selected(), QStringList{group}) << "the group is chosen already";
    EXPECT_EQ(body.captionField()->toPlainText(), QStringLiteral("just text"));
    EXPECT_FALSE(body.itemStrip()->isVisible()) << "no files to show";
    window().grab().save(screensFolder() + QStringLiteral("/share_host_tea_room_preselected.png"));
    clickOn(*body.sendButton());

    ASSERT_TRUE(waitUntil([&] { return share->outcome().has_value(); }));
    EXPECT_EQ(ended, std::vector<int>{orvane::kShareSent});
    EXPECT_EQ(share->exitCode(0), orvane::kShareSent);
    EXPECT_FALSE(window().isVisible()) << "the window closes itself";
    EXPECT_EQ(programDatabaseDigests(), digestsBefore) << "the share wrote the program's databases";

    const auto toGroup = messagesOf(group);
    ASSERT_EQ(toGroup.size(), groupBefore + 1) << "one message, sent once";
    const proto::Message& sent = toGroup.back();
    EXPECT_EQ(sent.senderUid(), sim->uidOf(QStringLiteral("alice")));
    const auto content = proto::Content::fromBytes(sent.content());
    const auto* text = std::get_if<proto::ContentContentText>(&content.content());
    ASSERT_NE(text, nullptr) << "a text message";
    EXPECT_EQ(text->text.text(), QStringLiteral("just text"));
}

TEST_F(ShareHostLaunchTest, WithoutASavedSignInTheShareAsksToSignInFirstAndEndsAsACancel) {
    saveSignIn("alice", "alice123");
    const struct {
        const char* name;
        bool keyringAnswers;
        bool closeTheWindow; // else Cancel
    } cases[] = {
        {"an empty keyring, then Cancel", true, false},
        {"no keyring answering, then the window closed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto emptyKeyring = std::make_shared<MemorySecretBackend::State>();
        emptyKeyring->available = c.keyringAnswers;
        runShare({QStringLiteral("--text"), QStringLiteral("hi")}, emptyKeyring);
        SharePickerBody& body = *picker();
        ASSERT_TRUE(waitUntil([&] { return body.notice() && body.notice()->isVisible(); }));
        EXPECT_EQ(shareApp()->session().state(), ShareState::noAuth);
        EXPECT_EQ(body.notice()->settings().title,
                  QStringLiteral("Sign in to Velmo before sharing."));
        EXPECT_FALSE(body.notice()->settings().action.has_value()) << "nothing to retry";
        EXPECT_FALSE(body.sendButton()->isActive());
        window().grab().save(screensFolder() + QStringLiteral("/share_host_sign_in_first.png"));

        if (c.closeTheWindow) {
            window().close();
            EXPECT_FALSE(share->outcome().has_value());
            EXPECT_EQ(share->exitCode(0), orvane::kShareCancelled);
        } else {
            clickOn(*body.cancelButton());
            ASSERT_TRUE(waitUntil([&] { return share->outcome().has_value(); }));
            EXPECT_TRUE(waitUntil([&] { return !body.cancelButton()->hasTapInFlight(); }))
                << "App has the host's answer to its cancel";
            EXPECT_EQ(ended, std::vector<int>{orvane::kShareCancelled});
            EXPECT_EQ(share->exitCode(0), orvane::kShareCancelled);
            EXPECT_FALSE(window().isVisible()) << "the window closes itself";
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test

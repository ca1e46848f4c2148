// orvane-share as the program runs it, in this process: its command line read by the program's
// own parser, its host class with the plug-in hub (a keyring in memory, under the program's
// service), and App's share entry started in the host's window with settings that point it at the
// simulator. A person types, clicks and sends; bob's client receives what was shared.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/platform/credential_store.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/share_main.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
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
#include <QFile>
#include <QMainWindow>
#include <QPixmapCache>
#include <QSslCertificate>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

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
        auto parsed = orvane::parseShareCommandLine(
            arguments, scratch.filePath(QStringLiteral("host/vexo_drops")));
        if (const auto* refused = std::get_if<orvane::ShareRefusal>(&parsed)) {
            ADD_FAILURE() << refused->line.toStdString();
        }
        orvane::XPlugin::Backends backends;
        backends.secretStore = [keyringState] {
            return std::make_unique<MemorySecretBackend>(keyringState);
        };
        backends.dataRoot = scratch.filePath(QStringLiteral("host"));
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

    runShare({QStringLiteral("--text"), QStringLiteral("hello"), photo},
             keyringWithTheProgramsSignIn());
    SharePickerBody& body = *picker();
    ASSERT_TRUE(waitUntil([&] { return shareApp()->session().state() == ShareState::ready; }));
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

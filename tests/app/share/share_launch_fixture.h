#pragma once

#include "app/core/platform/private_temp_root.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "app/pages/auth/auth_page.h"
#include "app/share/share_app.h"
#include "app/share/share_picker_screen.h"
#include "app/share/share_rows.h"
#include "app/widgets/text_field.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/detach.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <optional>
#include <vector>

namespace tovik::test {

// The program launched against the simulator's demo world with alice signed in through it, beside
// share windows that read what it stored: a photo to share, and the chats and messages alice's
// program sees.
class ShareLaunchFixture : public DemoWorldLaunchFixture {
protected:
    // The colour of the photo `photoFile` makes.
    static inline const QColor kPhotoColour{40, 120, 200};

    // Alice signs in through the program's sign-in page; it waits until the chat list the share
    // reads is stored.
    void signInThroughTheProgram() {
        RootHost& root = launch();
        ASSERT_TRUE(waitUntil([&] { return shows<AuthPage>(); }));
        App& app = *root.startup().app();
        // On a display with a window system the keys reach only the active window.
        root.window()->activateWindow();
        QApplication::setActiveWindow(root.window());
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice123"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            AccountSession& current = app.session().account();
            return current.auth().signedIn() && current.auth().handshakeDone() &&
                   current.catchUps() >= 1;
        }));
        program = &app.session().account();
        ASSERT_TRUE(
            waitUntil([&] { return !groupDialogNamed(QStringLiteral("Tea Room")).isEmpty(); }));
    }

    // A JPEG of one colour in the scratch folder.
    QString photoFile() {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(kPhotoColour);
        const QString photo = scratch.filePath(QStringLiteral("photo.jpg"));
        EXPECT_TRUE(picture.save(photo, "JPEG"));
        return photo;
    }

    // Where the chat titled `title` shows in the picker's list; none when it does not.
    static std::optional<QPoint> rowCentre(ShareChatList& list, const QString& title) {
        for (std::size_t i = 0; i < list.rows().size(); ++i) {
            if (list.rows()[i].title == title) {
                return QPoint(list.width() / 2,
                              static_cast<int>((i + 0.5) * ShareChatList::kRowHeight));
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return std::nullopt;
    }

    QString groupDialogNamed(const QString& name) {
        std::int64_t gid = 0;
        for (const proto::Group& group : program->db().getAllGroups()) {
            if (group.name() == name) {
                gid = group.gid();
            }
        }
        for (const auto& dialog : program->db().getAllDialogs()) {
            const auto* target = std::get_if<proto::DialogTargetGid>(&dialog.target());
            if (target && target->gid == gid) {
                return dialog.dialogId();
            }
        }
        return {};
    }

    // The dialog's messages as the service keeps them, read through alice's program.
    std::vector<proto::Message> messagesOf(const QString& dialogId) {
        proto::ListMessagesReq request;
        request.setDialogId(dialogId);
        request.setMessageIdFrom(1);
        request.setMessageIdTo(std::numeric_limits<std::int32_t>::max());
        return runTask(program->client().listMessages(request)).messages();
    }

    AccountSession* program = nullptr;
    QTemporaryDir scratch;
};

// The share host's side of "tovik/share_ext" as orvane-share answers it for a command line.
struct ShareExtHost {
    explicit ShareExtHost(vexo::BinaryMessenger& host, vexo::Value payload)
        : channel(host, QStringLiteral("tovik/share_ext")) {
        channel.setMethodCallHandler([this, payload](const vexo::MethodCall& call,
                                                     vexo::MethodResult result) {
            calls << call.method;
            result.success(call.method == QLatin1String("getPayload") ? payload : vexo::Value());
        });
    }
    ~ShareExtHost() { channel.setMethodCallHandler({}); }

    vexo::MethodChannel channel;
    QStringList calls;
};

// A share window as orvane-share makes it, in a window of its own beside the program.
class ShareWindowFixture : public ShareLaunchFixture {
protected:
    // One run of the share window, as orvane-share makes it, in a window of its own.
    ShareApp& openShare(vexo::Value payload,
                        QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        // The last run's host lets go of the channel before this one answers on it.
        host.reset();
        host = std::make_unique<ShareExtHost>(shareMessengers.host(), std::move(payload));
        ShareHostSettings settings;
        settings.dataRoot = dataRoot();
        settings.credentials =
            std::shared_ptr<CredentialStore>(std::shared_ptr<CredentialStore>(), &keyring);
        settings.extraTrust = QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem);
        settings.stagingFolder = staging();
        settings.packagedConfig = sessionTestCipher().process(configWith(1, {gateway}).toBytes());
        settings.cipher = &sessionTestCipher();
        auto collaborators = hostShareCollaborators(shareMessengers.app(), std::move(settings));
        shareApp = nullptr;
        vexo::detach(ShareApp::run(std::make_unique<ShareSession>(std::move(collaborators)),
                                   std::move(locale), [this](ShareApp* app) {
                                       shareApp.reset(app);
                                       app->resize(420, 640);
                                       showActive(*app);
                                   }));
        EXPECT_TRUE(waitUntil([&] { return shareApp != nullptr; }));
        return *shareApp;
    }

    // A share of the text "hello" in a window speaking `locale`.
    ShareApp& openTextShare(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        return openShare(vexo::ValueMap{{QStringLiteral("items"),
                                         vexo::ValueList{vexo::ValueMap{
                                             {QStringLiteral("text"), QStringLiteral("hello")}}}}},
                         std::move(locale));
    }

    SharePickerBody& picker() { return *shareApp->picker().body(); }

    QString staging() const {
        return PrivateTempRoot::openAt(scratch.path()).folder(PrivateTempRoot::kShare);
    }

    void clickRow(const QString& title) {
        ShareChatList& list = *picker().chatList();
        if (const auto at = rowCentre(list, title)) {
            QTest::mouseClick(&list, Qt::LeftButton, {}, *at);
        }
    }

    vexo::MessengerPair shareMessengers;
    std::unique_ptr<ShareExtHost> host;
    std::unique_ptr<ShareApp> shareApp;
};

} // namespace tovik::test

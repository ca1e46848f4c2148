// The sign-in screens alone, narrow and wide, and the log-out question over the activation
// screen. The session behind them is signed out and reaches no gateway: a loopback port nothing
// listens on.

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/design/design_colors.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_context.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/logout_confirm.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/auth/register_page.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/text_field.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_stack.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <vector>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Port 0 lets the system choose a free port. The probe stops listening when it is destroyed on
// return, which leaves the number with no listener behind it.
quint16 unusedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A signed-out session in a temporary data root.
class OfflineSession {
public:
    // Each step needs the one before: the configuration service works on the device database, and
    // the session on both. The server configuration lists no hosts or gateways.
    OfflineSession() {
        _device = runTask(db::DeviceDb::openAt(_dataDir.path(), _keyring));
        _configs = std::make_unique<ServerConfigService>(
            *_device,
            proto::ServerConfig(proto::ServerConfig::Fields{
                .version = 1, .hosts = {}, .dailyHostSeed = {}, .gateways = {}}),
            ConfigCipher::builtin());
        SessionSettings settings;
        settings.dataRoot = _dataDir.path();
        settings.localHost = QStringLiteral("127.0.0.1");
        settings.localPort = unusedLoopbackPort();
        _session = AppSession::local(*_configs, *_device, std::move(settings));
        // Held weakly so that this class does not keep the account graph alive itself; the
        // destructor uses it to see when the graph is gone.
        _graph = _session->accountPtr();
    }
    ~OfflineSession() {
        // Work in flight may keep the account graph a little longer; the databases stay until
        // it is gone.
        _session.reset();
        // Members are destroyed only after this body ends, so waiting here keeps the databases
        // open for work still running. The wait is limited to ten seconds.
        waitUntil([&] { return _graph.expired(); }, std::chrono::seconds(10));
    }
    // The callback made by context() holds this object's address, so it must not be copied;
    // deleting the copy operations rules out moves as well.
    OfflineSession(const OfflineSession&) = delete;
    OfflineSession& operator=(const OfflineSession&) = delete;

    AppSession& session() { return *_session; }
    // The context refers to this object and its session and must not outlive them. Pushing a
    // screen does not display it: the screen is recorded in pushed, and the caller gets its result
    // state to wait on. The last callback ignores its argument.
    AuthContext context() {
        return AuthContext{*_session,
                           [this](vexo::ScreenPtr screen) {
                               pushed.push_back(screen);
                               return screen->resultState();
                           },
                           [](const QString&) {}};
    }

    // Public because logoutQuestion plays the router's part: it clears the list, shows what was
    // pushed and pops it.
    std::vector<vexo::ScreenPtr> pushed;

private:
    // The order of these members matters. They are destroyed from the bottom up, so the databases
    // go before the keyring, and the temporary directory goes last.
    QTemporaryDir _dataDir;
    MemoryCredentialStore _keyring;
    std::unique_ptr<db::DeviceDb> _device;
    std::unique_ptr<ServerConfigService> _configs;
    std::unique_ptr<AppSession> _session;
    std::weak_ptr<AccountSession> _graph;
};

// One picture to take: name becomes part of the saved name, make builds a fresh screen, and
// prepare, which may be empty, acts on the content once it is shown.
struct Shot {
    QString name;
    std::function<vexo::ScreenPtr(const AuthContext&)> make;
    QSize size;
    std::function<void(QWidget&)> prepare;
};

// Looks for the kit's own text field first and types into its inner input, then for a plain
// QLineEdit of that name. If neither exists nothing is typed, and the picture shows the untouched
// form.
void typeInto(QWidget& content, const char* objectName, const char* keys) {
    if (auto* field = content.findChild<TovikTextField*>(QString::fromLatin1(objectName))) {
        QTest::keyClicks(&field->input(), QString::fromLatin1(keys));
    } else if (auto* line = content.findChild<QLineEdit*>(QString::fromLatin1(objectName))) {
        QTest::keyClicks(line, QString::fromLatin1(keys));
    }
}

// Wheel notches down over the screen's scrolling body: the form scrolled on a short window,
// with the thin scrollbar showing.
void scrollAuthBody(QWidget& content, int notches) {
    auto* body = content.findChild<PageScrollBody*>();
    if (!body) {
        // findChild searches descendants only, so the content widget itself has to be tested
        // separately.
        body = qobject_cast<PageScrollBody*>(&content);
    }
    if (!body) {
        return;
    }
    const QPointF at(body->width() / 2.0, body->height() / 2.0);
    // Qt counts 120 units per wheel notch, and negative values scroll down: two notches give -240.
    // The pointer is placed at the middle of the body.
    QWheelEvent wheel(at, body->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(body, &wheel);
}

// Returns a factory and not a page, so each shot starts from a new page without input left over
// from another picture.
template <typename Page> std::function<vexo::ScreenPtr(const AuthContext&)> page() {
    return [](const AuthContext& context) { return std::make_shared<Page>(context); };
}

// Names must stay unique, since the name and the look's suffix are all that tells the saved
// pictures apart. Empty braces at the end mean there is nothing to prepare.
std::vector<Shot> shots() {
    const QSize narrow{420, 820};
    return {
        {QStringLiteral("sign-in"), page<AuthPage>(), narrow, {}},
        {QStringLiteral("sign-in-wide"), page<AuthPage>(), {1100, 760}, {}},
        {QStringLiteral("register"), page<RegisterPage>(), narrow, {}},
        {QStringLiteral("register-short-scrolled"),
         page<RegisterPage>(),
         {420, 480},
         [](QWidget& content) { scrollAuthBody(content, 2); }},
        {QStringLiteral("activation"), page<ActivationPage>(), narrow,
         [](QWidget& content) { typeInto(content, "otp-field", "123"); }},
        {QStringLiteral("activation-wide"), page<ActivationPage>(), {1100, 760}, {}},
        {QStringLiteral("forced-password"), page<ForcedPasswordPage>(), narrow,
         [](QWidget& content) { typeInto(content, "new-password", "abcdef"); }},
        {QStringLiteral("forced-password-wide"), page<ForcedPasswordPage>(), {1100, 800}, {}},
        {QStringLiteral("password"), page<PasswordPage>(), narrow,
         [](QWidget& content) { typeInto(content, "confirm-password", "abc"); }},
        {QStringLiteral("password-wide"), page<PasswordPage>(), {1100, 760}, {}},
    };
}

// The screen's content alone in a window of the shot's size, once its animations settled.
QImage take(Gallery& gallery, const AuthContext& context, const Shot& shot) {
    // Declared before host so that it is destroyed after it: the presenter is a child of host and
    // goes away while its screen still exists.
    auto screen = shot.make(context);
    QWidget host;
    host.resize(shot.size);
    QWidget* content = screen->buildPresenter(&host);
    content->setGeometry(QRect(QPoint(), shot.size));
    showActive(host);
    // Lets the pending show and layout events run first, so that prepare works on a window that is
    // already laid out.
    QApplication::processEvents();
    if (shot.prepare) {
        shot.prepare(*content);
    }
    // Comes after prepare, so animations started by typing or scrolling also get their second to
    // finish.
    runFrames(gallery.time(), 1s);
    return grabImage(host);
}

// The question over the activation screen, as the router shows it.
QImage logoutQuestion(Gallery& gallery, OfflineSession& offline) {
    // The session is shared by all looks, so a question left from the previous look would
    // otherwise be shown again.
    offline.pushed.clear();
    const AuthContext context = offline.context();
    auto activation = std::make_shared<ActivationPage>(context);
    QWidget window;
    window.resize(420, 820);
    // Owned by window, which deletes it as its child.
    auto* stack = new vexo::ScreenStack({.home = activation}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    // Runs without being awaited, because it cannot finish until the question is answered. Its
    // push lands in offline.pushed through the context, and the next line checks for it at once.
    // If nothing was pushed by then, the picture shows the activation screen alone.
    vexo::detach(confirmLogout(context));
    if (!offline.pushed.empty()) {
        stack->setConfiguration({.home = activation, .stack = offline.pushed});
    }
    runFrames(gallery.time(), 1s);
    QImage image = grabImage(window);
    // Cancelled and removed: the question's result lets the asking coroutine end.
    for (const auto& screen : offline.pushed) {
        screen->pop();
    }
    // Takes the question off the stack again, and the frames that follow let its closing animation
    // run before window is destroyed.
    stack->setConfiguration({.home = activation});
    runFrames(gallery.time(), 1s);
    QApplication::processEvents(); // results resume on a later turn of the loop
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeAuthScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // One session serves every look and shot; only the pages and windows are built anew.
    OfflineSession offline;
    forEachLook([&](const PictureLook& look) {
        const AuthContext context = offline.context();
        for (const Shot& shot : shots()) {
            // The shot's name comes before the look's suffix, so the wide sign-in page is saved as
            // "auth-sign-in-wide-" plus the suffix.
            gallery.save(QStringLiteral("auth-%1-%2").arg(shot.name, look.suffix),
                         take(gallery, context, shot));
        }
        gallery.save(QStringLiteral("auth-logout-question-%1").arg(look.suffix),
                     logoutQuestion(gallery, offline));
    });
}

} // namespace tovik::gallery

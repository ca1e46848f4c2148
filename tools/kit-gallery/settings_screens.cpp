// The settings screens, narrow and, beside the panel as the home screen shows them, wide; the
// language dialog and the question before a device is logged out. The account behind them is a
// fake that answers at once.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/settings/appearance_page.h"
#include "app/pages/settings/device_management_page.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/pages/settings/language_screen.h"
#include "app/pages/settings/notification_settings_page.h"
#include "app/pages/settings/settings_panel.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scaffold.h"
#include "tests/app/pages/settings/fake_settings_account.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_stack.h"

#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Takes each settings shot twice, narrow and wide, and then two questions over a page, for each
// look. A shot is plain data: the detail to open, which device list to answer with, and two
// optional hooks. One hook arranges the account before any screen exists, the other acts on the
// window once it shows. The account and the window are new for each picture, while one look object
// is shared by them all. This width is the panel's column in the wide layout, and the detail
// starts one past it.
constexpr int kSettingsListWidth = 340;

// The look follows the palette the picture is taken in; the language is the current one.
class GalleryLook final : public DeviceLook {
public:
    // Passes on language changes only. Setting the dark flag notifies nobody, so it has to be set
    // before the screens that read it are built.
    vexo::Emitter& changes() override { return currentLanguage(); }
    Brightness brightness() const override { return dark ? Brightness::dark : Brightness::light; }
    // The setters do nothing, so a screen under the camera cannot change the look for the shots
    // after it.
    void setBrightness(Brightness) override {}
    int messageTextSize() const override { return size; }
    void setMessageTextSize(int) override {}
    QString languageCode() const override { return currentLanguage().locale().language; }
    void setLanguage(const QString&) override {}

    bool dark = false;
    int size = 17;
};

// Completes the replies before any screen has asked, so a page finds its answer ready when it does
// ask.
std::shared_ptr<FakeSettingsAccount> galleryAccount(bool withDevices) {
    auto account = std::make_shared<FakeSettingsAccount>();
    account->signedIn = settingsUser(10042, "Alice Wong", "Tea first, then code.", "alice");
    account->isOfficial = true;
    account->folders = 3;
    if (withDevices) {
        account->sessionsReply.complete(std::vector{
            deviceSession("s1", "MacBookPro18,3", "macOS 14.5", "2.0.2"),
            deviceSession("s2", "iPhone15,2", "iOS 17.5", "2.0.1"),
            deviceSession("s3", "", "", ""),
            deviceSession("s4", "Windows Desktop", "Windows 11", "2.0.2"),
        });
    } else {
        // An empty list is still a completed reply. Without it the devices page would be left
        // waiting for an answer instead of showing that there are none.
        account->sessionsReply.complete(std::vector<proto::ListSessionsRespSession>{});
    }
    account->preferenceReply.complete(QStringLiteral("true"));
    return account;
}

// The shots are written as positional lists, so the order of these fields matters: the third value
// in the empty devices shot is the device flag. A new field belongs at the end.
struct SettingsShot {
    QString name;
    std::optional<SettingsDetail> detail; // none: the panel alone
    bool withDevices = true;
    std::function<void(QWidget&)> prepare;
    // Answers the account gives in this shot besides the usual ones.
    std::function<void(FakeSettingsAccount&)> arrange;
};

// Lays the panel and a detail screen side by side, as the wide home screen does.
class WideSettings final : public QWidget {
public:
    // Takes both widgets as children, so they are destroyed with it. They get their places on the
    // first resize.
    WideSettings(QWidget* list, QWidget* detailHost) : _list(list), _detail(detailHost) {
        list->setParent(this);
        detailHost->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        _list->setGeometry(0, 0, kSettingsListWidth, height());
        // At a width of 1100 the panel takes 0 to 340, the divider the one column at 340, and the
        // detail the remaining 759 from 341 on.
        _detail->setGeometry(kSettingsListWidth + 1, 0, width() - kSettingsListWidth - 1, height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().scaffold);
        // Drawn in the gap that neither child covers, so it stays visible between them.
        painter.fillRect(QRectF(kSettingsListWidth, 0, 1, height()),
                         designColors().palette().divider);
    }

private:
    QWidget* _list;
    QWidget* _detail;
};

// Builds account, context, window and screen in that order, shows the window, has the answers
// delivered, lets the shot act on it and grabs the image after a second of gallery time.
QImage takeSettings(Gallery& gallery, const SettingsShot& shot, bool wide,
                    std::shared_ptr<GalleryLook> look) {
    auto account = galleryAccount(shot.withDevices);
    // Comes before the context and the screens, so that its replies are in place when a page first
    // asks.
    if (shot.arrange) {
        shot.arrange(*account);
    }
    // Keeps pushed screens alive, though unshown, to the end of the shot. It is declared before
    // the window and so outlives it, which matters because the push callback refers to it.
    std::vector<vexo::ScreenPtr> pushed;
    SettingsContext context{
        .account = [account] { return account; },
        .look = look,
        .push =
            [&pushed](vexo::ScreenPtr screen) {
                pushed.push_back(screen);
                return screen->resultState();
            },
        .toast = {},
        .confirmLogout = {},
        .openChangePassword = {},
    };
    const QSize size = wide ? QSize(1100, 760) : QSize(420, 820);
    QWidget window;
    window.resize(size);
    // Null for the shot of the panel alone. Narrow, that shows the panel by itself; wide, the pane
    // beside the panel stays empty.
    vexo::ScreenPtr screen = shot.detail ? makeSettingsDetail(*shot.detail, context) : nullptr;
    if (wide) {
        auto* panel = new SettingsPanel(context, {});
        panel->setShownDetail(screen.get());
        auto* pane = new DetailPane(640, false);
        if (screen) {
            pane->setChild(screen->buildPresenter(pane));
        }
        auto* both = new WideSettings(panel, pane);
        both->setParent(&window);
        both->setGeometry(window.rect());
    } else if (screen) {
        screen->buildPresenter(&window)->setGeometry(window.rect());
    } else {
        (new SettingsPanel(context, {}, &window))->setGeometry(window.rect());
    }
    showActive(window);
    QApplication::processEvents();
    // The page's own requests are served before the shot's hook runs, so the hook meets a page
    // that already has its data.
    FakeSettingsAccount::flush();
    if (shot.prepare) {
        shot.prepare(window);
    }
    runFrames(gallery.time(), 1s);
    // Taken while a save may still be pending; completing the avatar reply any earlier would lose
    // the saving state from the picture. The flush after it lets the save finish while the window
    // still exists.
    QImage image = grabImage(window);
    // A save the shot left waiting ends before the account goes.
    account->avatarReply.complete();
    FakeSettingsAccount::flush();
    return image;
}

// A question screen over the page it was asked from, as the router's stack shows it.
QImage takeQuestion(Gallery& gallery, vexo::ScreenPtr under, vexo::ScreenPtr question) {
    // The page shows alone and gets its answers first; then the question is put above it and has a
    // second to appear.
    QWidget window;
    window.resize(420, 820);
    auto* stack = new vexo::ScreenStack({.home = under}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    QApplication::processEvents();
    FakeSettingsAccount::flush();
    stack->setConfiguration({.home = under, .stack = {question}});
    runFrames(gallery.time(), 1s);
    QImage image = grabImage(window);
    // Winds the question down after the picture: popped, dropped from the configuration and given
    // time to leave before the stack is destroyed.
    question->pop();
    stack->setConfiguration({.home = under});
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeSettingsScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // The picture a new avatar is made of: a sunset of two colours.
    QTemporaryDir pictures;
    // The avatar shots read this file while they run, so the directory has to last until the
    // function ends; it is removed with its object.
    const QString picture = pictures.filePath(QStringLiteral("sunset.png"));
    {
        QImage sunset(240, 240, QImage::Format_RGB32);
        QPainter painter(&sunset);
        // Both ends share the same x, so the colours run straight down from orange to dark pink.
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(255, 170, 60));
        sky.setColorAt(1, QColor(200, 60, 110));
        painter.fillRect(sunset.rect(), sky);
        painter.setBrush(QColor(255, 236, 170));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(120, 150), 50, 50);
        // The painter has to finish before the image it paints on is saved.
        painter.end();
        sunset.save(picture);
    }
    // Nine shots, each taken narrow and wide, make 18 pictures per look, and the two questions
    // bring that to 20. The list is built once and holds a reference to the picture's path, which
    // is declared before it.
    const std::vector<SettingsShot> shots{
        {QStringLiteral("panel"), std::nullopt},
        {QStringLiteral("devices"), SettingsDetail::devices},
        {QStringLiteral("devices-empty"), SettingsDetail::devices, false},
        {QStringLiteral("profile"), SettingsDetail::profile},
        // A new picture picked and being saved: it shows under the veil and its spinner.
        {QStringLiteral("profile-saving-avatar"), SettingsDetail::profile, true,
         [](QWidget& window) {
             if (auto* view = window.findChild<EditProfileView*>()) {
                 test::click(view->editableAvatar());
                 // Brings in the picked path that the other hook completed beforehand. The reply
                 // to the save is still open at this point, so the page stays in its saving state
                 // until the image is taken.
                 FakeSettingsAccount::flush();
                 // The picture is decoded off the UI thread.
                 test::waitUntil([view] { return view->avatar().showsPicture(); },
                                 std::chrono::seconds(10));
             }
         },
         [&picture](FakeSettingsAccount& account) { account.pickReply.complete(picture); }},
        {QStringLiteral("appearance"), SettingsDetail::appearance},
        {QStringLiteral("notifications"), SettingsDetail::notifications},
        {QStringLiteral("security"), SettingsDetail::security},
        {QStringLiteral("about"), SettingsDetail::about},
    };
    auto deviceLook = std::make_shared<GalleryLook>();
    forEachLook([&](const PictureLook& look) {
        // Set first in each look, ahead of all screens, since the object sends no signal for it.
        deviceLook->dark = look.dark;
        for (const SettingsShot& shot : shots) {
            gallery.save(QStringLiteral("settings-%1-%2").arg(shot.name, look.suffix),
                         takeSettings(gallery, shot, false, deviceLook));
            gallery.save(QStringLiteral("settings-%1-wide-%2").arg(shot.name, look.suffix),
                         takeSettings(gallery, shot, true, deviceLook));
        }
        // Needs no account: the language screen works on the look object alone, over a page that
        // takes no arguments.
        gallery.save(QStringLiteral("settings-language-%1").arg(look.suffix),
                     takeQuestion(gallery, std::make_shared<AboutPage>(),
                                  std::make_shared<LanguageScreen>(deviceLook)));
        // Fetched on each pass, so the question and its buttons use the texts current at that
        // moment.
        const AppLocalizations& texts = l10n();
        gallery.save(
            QStringLiteral("settings-device-question-%1").arg(look.suffix),
            takeQuestion(gallery, std::make_shared<AboutPage>(),
                         std::make_shared<TovikDialog>(
                             texts.cancelAction(), texts.confirmAction(),
                             DeviceRowText::kickQuestion(QStringLiteral("MacBookPro18,3"), texts),
                             TovikDialog::Options{.danger = true})));
    });
}

} // namespace tovik::gallery

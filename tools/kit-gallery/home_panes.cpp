// The home screen hosting screens under a real router: a chat beside the list on a wide window,
// the folder editor stacked over the folder list in the Settings tab's detail area, and the
// folder editor and chat picker as full pages on a narrow window.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/add_chats_page.h"
#include "app/pages/home/chat_folders_page.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/folder_editor_page.h"
#include "app/pages/home/home_page.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/stand_in_screen.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

// The chat pane's content is not what these pictures show: a page naming its route stands in.
class GalleryChatStandIn final : public test::StandInScreen {
public:
    // The id goes into the route with a "/c/" prefix and into dialogId without one: "P-2" gives
    // the route "/c/P-2".
    explicit GalleryChatStandIn(QString id)
        : StandInScreen(QStringLiteral("/c/") + id), dialogId(id) {}
    // Lets chatOf in takePanes report which chat a screen shows without parsing the route; it must
    // stay the same id that openChat received.
    const QString dialogId;
};

using namespace tovik::test;
using namespace std::chrono_literals;

// A session every screen of one picture shares, each through its own handle.
class SharedGallerySession final : public HomeSession {
public:
    // Borrows the session: `inner` must outlive every handle, and destroying a handle leaves the
    // shared data alone.
    explicit SharedGallerySession(FakeHomeSession& inner) : _inner(inner) {}
    // This is the inner session's own emitter, so a change made through one screen's handle
    // reaches listeners that subscribed through another.
    vexo::Emitter& changes() override { return _inner.changes(); }
    vexo::Emitter* rowChanges(const QString& id) override { return _inner.rowChanges(id); }
    std::optional<OwnUser> ownUser() const override { return _inner.ownUser(); }
    std::vector<ListedDialog> listedDialogs() const override { return _inner.listedDialogs(); }
    DialogRow row(const QString& id, const AppLocalizations& texts) override {
        return _inner.row(id, texts);
    }
    std::vector<ChatFolder> folders() const override { return _inner.folders(); }
    std::optional<QString> selectedFolderKey() const override { return _inner.selectedFolderKey(); }
    // The selected folder lives in the inner session too, so selecting through one handle changes
    // it for all of them.
    void selectFolder(const std::optional<QString>& key) override { _inner.selectFolder(key); }
    std::vector<QString> folderDialogIds(const ChatFolder& folder) const override {
        return _inner.folderDialogIds(folder);
    }
    // Not a coroutine itself: it passes on the inner session's task, so no frame here has to keep
    // `folder` alive.
    QCoro::Task<void> saveFolder(ChatFolder folder) override {
        return _inner.saveFolder(std::move(folder));
    }
    QCoro::Task<void> pinInFolder(ChatFolder folder, QString id, bool pin) override {
        return _inner.pinInFolder(std::move(folder), std::move(id), pin);
    }
    QCoro::Task<void> deleteFolder(ChatFolder folder) override {
        return _inner.deleteFolder(std::move(folder));
    }
    MessageSearchFn messageSearch() const override { return _inner.messageSearch(); }

private:
    FakeHomeSession& _inner;
};

// Fills the session with five chats, two folders and the account's own user. takePanes calls it
// before any screen takes a handle, so the screens start with the data in place.
void seedPanesGallery(FakeHomeSession& session, bool chinese) {
    // A fixed local time, so the rows' ages relative to it do not depend on the day the pictures
    // are taken.
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0));
    struct Seed {
        const char* id;
        const char16_t* en;
        const char16_t* zh;
        const char16_t* previewEn;
        const char16_t* previewZh;
        // Counted back from noon on the 15th: 65 is 10:55 the same morning, while 60 * 30 is
        // thirty hours, 06:00 on the 14th.
        int minutesAgo;
        int unread;
        bool group;
    };
    const Seed seeds[] = {
        {"G-1", u"Design team", u"设计组", u"You: the new icons are up", u"你：新图标已上传", 3, 0,
         true},
        {"P-2", u"Alice Chen", u"陈爱丽", u"See you at 3?", u"三点见？", 18, 2, false},
        {"P-3", u"Bob Li", u"李博", u"[Photo]", u"[图片]", 65, 0, false},
        {"G-4", u"Weekend hikers", u"周末徒步", u"Carol: sun all day", u"卡罗尔：全天晴", 200, 12,
         true},
        {"P-5", u"Dan Wu", u"吴丹", u"Thanks, got it", u"谢谢，收到了", 60 * 30, 0, false},
    };
    // Raised before each use, so the rows get 41 to 45 in seed order.
    std::int64_t avatar = 40;
    for (const Seed& seed : seeds) {
        DialogRow row =
            directRow(QString::fromLatin1(seed.id), QString::fromUtf16(chinese ? seed.zh : seed.en),
                      ++avatar, QString::fromUtf16(chinese ? seed.previewZh : seed.previewEn));
        // Minutes become negative seconds: 3 gives -180, which is 11:57.
        row.lastUpdated = noon.addSecs(-60LL * seed.minutesAgo).toMSecsSinceEpoch();
        row.unread = seed.unread;
        // The flag comes from the seed, not from the "G-" in the id, so a new group row needs
        // both.
        row.group = seed.group;
        session.add(std::move(row));
    }
    ChatFolder work =
        ChatFolder::create(1, {}, {}, chinese ? QStringLiteral("工作") : QStringLiteral("Work"));
    work.key = QStringLiteral("f-work");
    // Combines a type rule, two named chats and an exclusion, so the folder handed to the editor
    // carries every kind of rule used here. The family folder below has only a key and a name.
    work.include.types = {ChatType::groups};
    work.include.dialogIds = {QStringLiteral("P-2"), QStringLiteral("P-5")};
    work.exclude.types = {ChatType::read};
    ChatFolder family =
        ChatFolder::create(2, {}, {}, chinese ? QStringLiteral("家人") : QStringLiteral("Family"));
    family.key = QStringLiteral("f-family");
    // Work comes first because the editor and picker stages take the front folder.
    session.folderList = {work, family};
    session.own =
        OwnUser{7, chinese ? QStringLiteral("林晓") : QStringLiteral("Lin Xiao"), std::nullopt};
}

// One picture: a router whose home is the home screen, in a window of `size`, after `stage`
// opened what the picture shows.
struct PanesShot {
    QString name;
    QSize size;
    // Called without a check, so every shot must supply one. It runs once the home is on screen
    // and before the animations are played out.
    std::function<void(HomePage&, vexo::XRouter&, const FolderScreensContext&)> stage;
};

// Builds a whole app state for one picture and tears it down again, so nothing a stage opens or
// selects leaks into the next. The session is declared first and so destroyed last, after the
// screens whose handles point into it.
QImage takePanes(Gallery& gallery, const PanesShot& shot, bool chinese) {
    FakeHomeSession session;
    seedPanesGallery(session, chinese);
    // Each folder screen gets a handle of its own, but over the same session as the home, so both
    // see the same folders.
    FolderScreensContext folders{
        .session = [&session]() -> std::unique_ptr<HomeSession> {
            return std::make_unique<SharedGallerySession>(session);
        },
        .now = [] { return std::int64_t(1'765'800'000'000); },
    };
    // Declared empty because openChat captures it by reference, while the router itself can only
    // be made once the home exists. No chat may be opened before it is filled in below.
    std::unique_ptr<vexo::XRouter> router;
    HomeContext context;
    context.session = [&session]() -> std::unique_ptr<HomeSession> {
        return std::make_unique<SharedGallerySession>(session);
    };
    // Runs each job at once on the caller's stack, so the picture never waits for a background
    // thread.
    context.runner = [](std::function<void()> job) { job(); };
    context.openChat = [&router](const QString& id, std::optional<std::int64_t>) {
        router->push(std::make_shared<GalleryChatStandIn>(id));
    };
    // The cast is null for other screens, such as the folder editor, and those are reported as no
    // chat.
    context.chatOf = [](const vexo::Screen& screen) -> std::optional<QString> {
        if (const auto* chat = dynamic_cast<const GalleryChatStandIn*>(&screen)) {
            return chat->dialogId;
        }
        return std::nullopt;
    };
    auto home = std::make_shared<HomePage>(std::move(context));
    router = std::make_unique<vexo::XRouter>(home);
    QImage picture;
    {
        // The inner scope destroys the view before the router it refers to is emptied and
        // released.
        vexo::XRouterView view(*router);
        view.resize(shot.size);
        showActive(view);
        // The second pass handles events that were posted while the first was running.
        QApplication::processEvents();
        QApplication::processEvents();
        shot.stage(*home, *router, folders);
        // Alternates events and frames, 1.5 s in all, so an animation that starts only after an
        // event pass still gets frames to finish in.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            runFrames(gallery.time(), 500ms);
        }
        picture = grabImage(view);
    }
    // Pops the pushed screens while the session is still alive, then lets the resulting events run
    // before the locals go.
    router->popAll();
    QApplication::processEvents();
    return picture;
}

std::vector<PanesShot> panesShots() {
    return {
        {QStringLiteral("wide-chat-pane"),
         {1000, 700},
         [](HomePage& home, vexo::XRouter&, const FolderScreensContext&) {
             if (auto* chats = home.view()->chatList()) {
                 click(*chats->list().tileOf(QStringLiteral("P-2")));
             }
         }},
        {QStringLiteral("wide-folder-editor-stacked"),
         {1000, 700},
         [](HomePage& home, vexo::XRouter& router, const FolderScreensContext& folders) {
             // The order matters: the Settings tab first, then the folder list as its detail, then
             // an event pass, so that the list is in place when the editor is pushed over it.
             home.selectTab(HomePanes::settings);
             home.selectDetail(std::make_shared<ChatFoldersPage>(folders));
             QApplication::processEvents();
             // The handle is a temporary that dies with this statement; folders() returns by
             // value, so the copy in `stored` stays valid.
             auto stored = folders.session()->folders();
             router.push(std::make_shared<FolderEditorPage>(folders, stored.front()));
         }},
        {QStringLiteral("folder-list"),
         {420, 820},
         [](HomePage&, vexo::XRouter& router, const FolderScreensContext& folders) {
             router.push(std::make_shared<ChatFoldersPage>(folders));
         }},
        {QStringLiteral("folder-editor"),
         {420, 820},
         [](HomePage&, vexo::XRouter& router, const FolderScreensContext& folders) {
             auto stored = folders.session()->folders();
             router.push(std::make_shared<FolderEditorPage>(folders, stored.front()));
         }},
        {QStringLiteral("folder-picker"),
         {420, 820},
         [](HomePage&, vexo::XRouter& router, const FolderScreensContext& folders) {
             // The picker starts from a copy of Work's include rules, so it opens with the groups
             // type, P-2 and P-5 already chosen.
             auto stored = folders.session()->folders();
             router.push(
                 std::make_shared<AddChatsPage>(folders, true, stored.front().include.copy()));
         }},
    };
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Takes five shots in four looks, twenty pictures. Only the language is passed down, for the
// seeded texts; the palette is already on.
void writeHomePanes(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const PanesShot& shot : panesShots()) {
            // Gives names such as "home-folder-list-zh-dark". writeHomeScreens uses the same
            // "home-" prefix, so shot names must differ across both lists or one picture
            // overwrites the other.
            gallery.save(QStringLiteral("home-%1-%2").arg(shot.name, look.suffix),
                         takePanes(gallery, shot, look.chinese));
        }
    });
}

} // namespace tovik::gallery

// The home screen over a made-up account: the chat list with its folder chips, wide (list
// column, divider, detail area) and narrow (one column over the bottom navigation), the empty
// list, the chat-list search, and files dragged from the desktop over a row.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/chat_search_pane.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/home_page.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_drop_host.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/drop/x_drop.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// A morning's chat list in the shown language, last activity relative to the gallery's noon.
void seedHomeGallery(FakeHomeSession& session, bool chinese) {
    // Every row's time is counted back from this fixed local noon, which keeps the ages the same
    // whenever the pictures are taken.
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0));
    const auto at = [&](int minutesAgo) {
        return noon.addSecs(-60LL * minutesAgo).toMSecsSinceEpoch();
    };
    struct Seed {
        const char* id;
        const char16_t* en;
        const char16_t* zh;
        std::int64_t avatar;
        const char16_t* previewEn;
        const char16_t* previewZh;
        // The values spread over ever older dates: 60 * 50 is 10:00 on 13 December, 60 * 24 * 8 is
        // noon on the 7th, and 60 * 24 * 40 is noon on 5 November.
        int minutesAgo;
        // 150 puts a three-digit count in the list beside the single-digit 2.
        int unread;
        bool group;
    };
    const Seed seeds[] = {
        {"G-1", u"Design team", u"设计组", 501, u"You: the new icons are up", u"你：新图标已上传",
         3, 0, true},
        {"P-2", u"Alice Chen", u"陈爱丽", 12, u"See you at 3?", u"三点见？", 18, 2, false},
        {"P-3", u"Bob Li", u"李博", 13, u"[Photo]", u"[图片]", 65, 0, false},
        {"G-4", u"Weekend hikers", u"周末徒步", 502, u"Carol: the forecast says sun all day",
         u"卡罗尔：预报说全天晴", 200, 150, true},
        {"P-5", u"Dan Wu", u"吴丹", 14, u"Thanks, got it", u"谢谢，收到了", 60 * 30, 0, false},
        {"P-6", u"Erin Zhao", u"赵艾琳", 15, u"[File] budget-2027.xlsx", u"[文件] budget-2027.xlsx",
         60 * 50, 0, false},
        {"P-7", u"Frank Sun", u"孙弗兰克", 16, u"Call me when you land", u"落地后给我打电话",
         60 * 24 * 8, 0, false},
        {"P-8", u"Grace Ma", u"马格蕾丝", 17, u"Happy birthday!", u"生日快乐！", 60 * 24 * 40, 0,
         false},
    };
    for (const Seed& seed : seeds) {
        DialogRow row =
            directRow(QString::fromLatin1(seed.id), QString::fromUtf16(chinese ? seed.zh : seed.en),
                      seed.avatar, QString::fromUtf16(chinese ? seed.previewZh : seed.previewEn),
                      at(seed.minutesAgo), seed.unread);
        // Set after directRow, which is not told whether the row is a group.
        row.group = seed.group;
        session.add(std::move(row));
    }
    // These folders list their chats by id alone, with no type rules, so the ids must match the
    // seeds above. P-3, P-5, P-7 and P-8 are in neither folder.
    ChatFolder work;
    work.key = QStringLiteral("f-work");
    work.name = chinese ? QStringLiteral("工作") : QStringLiteral("Work");
    work.include.dialogIds = {QStringLiteral("G-1"), QStringLiteral("P-6")};
    ChatFolder friends;
    friends.key = QStringLiteral("f-friends");
    friends.name = chinese ? QStringLiteral("朋友") : QStringLiteral("Friends");
    friends.include.dialogIds = {QStringLiteral("P-2"), QStringLiteral("G-4")};
    session.folderList = {work, friends};
    session.own =
        OwnUser{7, chinese ? QStringLiteral("林晓") : QStringLiteral("Lin Xiao"), std::nullopt};
}

struct HomeShot {
    QString name;
    QSize size;
    // When false, the session gets an own user but no chats or folders, which gives the empty
    // list.
    bool seeded = true;
    // May be left empty. It runs after the first event pass and before the second of frames, so
    // whatever it opens has settled in the picture.
    std::function<void(HomeView&)> prepare;
    // The row files are dragged over.
    std::optional<QString> dragOver;
};

// Shows the home view directly in a plain window, without a router. The lambdas in the context
// capture locals by reference, so the view has to be gone before this function returns.
QImage takeHome(Gallery& gallery, const HomeShot& shot, bool chinese) {
    // Declared before the drag host and the drop receiver, which are both built on it and must be
    // destroyed first.
    vexo::MessengerPair messengers;
    test::FakeDropHost dragHost(messengers);
    vexo::XDrop drop(messengers.app());
    HomeContext context;
    // Only the drag shots connect a drop receiver; in the others the home has none.
    if (shot.dragOver) {
        context.drop = [&drop] { return &drop; };
        context.sendDroppedFiles = [](const QString&, const QList<vexo::XDropFile>&) {};
    }
    // Each call makes a separate session with its own data. That is enough here, as no other
    // screen has to see the same changes.
    context.session = [&] {
        auto session = std::make_unique<FakeHomeSession>();
        if (shot.seeded) {
            seedHomeGallery(*session, chinese);
        } else {
            session->own = OwnUser{7, QStringLiteral("Lin Xiao"), std::nullopt};
        }
        return session;
    };
    // Runs jobs at once, so their results are there before the picture is taken.
    context.runner = [](std::function<void()> job) { job(); };
    QWidget host;
    host.resize(shot.size);
    auto* view = new HomeView(std::move(context), &host);
    view->setGeometry(host.rect());
    showActive(host);
    QApplication::processEvents();
    if (shot.prepare) {
        shot.prepare(*view);
    }
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
    // Looked up only after the frames have run, so the tile belongs to the settled list. With no
    // such row it is null and the picture is taken without a drag.
    DialogTile* dragged = shot.dragOver && view->chatList()
                              ? view->chatList()->list().tileOf(*shot.dragOver)
                              : nullptr;
    if (dragged) {
        // The point is the tile's centre in the window's coordinates. No leave or drop follows, so
        // the row is still being dragged over when the picture is taken.
        dragHost.send("enter", dragged->mapTo(&host, dragged->rect().center()));
        // Several passes, because handling the message may post further events; the frames after
        // them let the row's highlight play.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        runFrames(gallery.time(), 100ms);
    }
    QImage image = grabImage(host);
    delete view; // the rows go before the drop receiver they listen to
    return image;
}

// The last member is left out except in the two drag shots, so dragOver is empty for the rest.
std::vector<HomeShot> homeShots() {
    return {
        {QStringLiteral("wide"), {1000, 700}, true, {}},
        {QStringLiteral("narrow"), {420, 820}, true, {}},
        {QStringLiteral("wide-open-chat"),
         {1000, 700},
         true,
         [](HomeView& view) { view.setOpenDialog(QStringLiteral("P-2")); }},
        {QStringLiteral("wide-drag-over-row"), {1000, 700}, true, {}, QStringLiteral("P-3")},
        {QStringLiteral("narrow-drag-over-row"), {420, 820}, true, {}, QStringLiteral("G-4")},
        {QStringLiteral("empty"), {420, 820}, false, {}},
        {QStringLiteral("search"),
         {420, 820},
         true,
         [](HomeView& view) {
             // Searching is switched on first because the keys go straight to the search field's
             // input.
             view.chatList()->setSearching(true);
             QTest::keyClicks(&view.chatList()->searchField()->input(), QStringLiteral("a"));
         }},
        {QStringLiteral("search-short-scrolled"),
         {420, 560},
         true,
         [](HomeView& view) {
             view.chatList()->setSearching(true);
             QTest::keyClicks(&view.chatList()->searchField()->input(), QStringLiteral("a"));
             // Lets the typed query take effect before the pane is asked for.
             QApplication::processEvents();
             // Without a pane the shot is still taken, only unscrolled.
             if (ChatSearchPane* pane = view.chatList()->searchPane()) {
                 SearchHitsView& list = pane->list();
                 const QPointF at(list.width() / 2.0, list.height() / 2.0);
                 // An angle delta of -120 is one wheel notch downwards; the pixel delta is left
                 // null. The event can live on the stack because sendEvent delivers it before
                 // returning.
                 QWheelEvent wheel(at, list.mapToGlobal(at), QPoint(), QPoint(0, -120),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(&list, &wheel);
             }
         }},
    };
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Takes eight shots in four looks, thirty-two pictures, each from a newly built view and session.
void writeHomeScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const HomeShot& shot : homeShots()) {
            gallery.save(QStringLiteral("home-%1-%2").arg(shot.name, look.suffix),
                         takeHome(gallery, shot, look.chinese));
        }
    });
}

} // namespace tovik::gallery

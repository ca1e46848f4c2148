// Files dragged from the desktop onto the chat list of the running program, through the host's
// drop plug-in watching the window: a file dropped on Bob's row opens his chat and reaches him;
// a drag resting on a row for a second opens that chat, one that moves on or leaves earlier
// opens nothing; a list covered by a chat on a narrow window takes no drops until it shows
// again.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/message_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/shell/tovik_media_host.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/drop_cover.h"
#include "native/vexo/drop_plugin.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/support/fake_time.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_host.h"

#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ChatListDropLaunchTest : public test::ChatLaunchTest {
protected:
    void SetUp() override {
        ChatLaunchTest::SetUp();
        // The host's drop plug-in, as Orvane registers it, watching the program's window.
        drops = std::make_shared<orvane::DropPlugin>(
            PrivateTempRoot::open().folder(PrivateTempRoot::kDrops),
            [this]() -> QWindow* { return _root ? _root->windowHandle() : nullptr; });
        orvane::PluginRegistrar registrar(messengers.host());
        drops->registerWith(registrar);
    }

    void TearDown() override {
        ChatLaunchTest::TearDown();
        drops.reset();
    }

    RootHost& launchWithList(QSize size) {
        RootHost& root = launchAliceBesideBob(size);
        EXPECT_TRUE(waitUntil([&] { return drops->isWatchingWindow(); }, 20s))
            << "the plug-in watches the window";
        waitForStillRows();
        return root;
    }

    // A catch-up still arriving reorders the rows: a drag is aimed at a row once the rows stay
    // where they are.
    void waitForStillRows() {
        const auto places = [&] {
            std::vector<std::pair<const DialogTile*, QPoint>> now;
            if (home()) {
                for (const DialogTile* tile : home()->findChildren<DialogTile*>()) {
                    if (tile->isVisible()) {
                        now.emplace_back(tile, tile->mapTo(tile->window(), QPoint(0, 0)));
                    }
                }
            }
            return now;
        };
        std::vector<std::pair<const DialogTile*, QPoint>> last;
        int still = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto now = places();
                still = !now.empty() && now == last ? still + 1 : 0;
                last = now;
                QTest::qWait(50);
                return still >= 6;
            },
            20s))
            << "the rows stay put";
    }

    // The row of a dialog once it shows.
    DialogTile* rowOf(const QString& dialogId) {
        DialogTile* tile = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                tile = home() && home()->chatList() ? home()->chatList()->list().tileOf(dialogId)
                                                    : nullptr;
                return tile && tile->isVisible();
            },
            20s))
            << "the row of " << dialogId.toStdString() << " shows";
        return tile;
    }

    // Where the middle of `widget` lies in the window.
    static QPointF middleOf(QWidget& widget) {
        return widget.mapTo(widget.window(), widget.rect().center());
    }

    // One drag event on the window, as the desktop delivers it.
    void drag(QEvent::Type type, QPointF at) {
        QWindow& window = *_root->windowHandle();
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&window, &leave);
        } else if (type == QEvent::Drop) {
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &dropped);
        } else if (type == QEvent::DragEnter) {
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
        } else {
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
        }
        QCoreApplication::processEvents();
    }

    // A file of the user's, `bytes` long, dragged from now on.
    QString dragFile(const QString& name, qsizetype bytes) {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        file.close();
        data.setUrls({QUrl::fromLocalFile(path)});
        return path;
    }

    // Whether Bob holds a file message named `name` from Alice.
    bool bobHoldsFile(const QString& name) {
        const auto* list = bob->graph().dialogServices().messages.find(direct);
        if (!list) {
            return false;
        }
        for (const auto& held : *list) {
            const auto content = proto::contentOf(held.content().toByteArray());
            const auto* file =
                content ? std::get_if<proto::ContentContentFile>(&content->content()) : nullptr;
            if (file && file->file.file().file().name() == name) {
                return true;
            }
        }
        return false;
    }

    bool showsChat(const QString& dialogId) {
        ChatView* view = chatOf(dialogId);
        return view && view->isVisible();
    }

    std::shared_ptr<orvane::DropPlugin> drops;
    QTemporaryDir work;
    QMimeData data;
};

TEST_F(ChatListDropLaunchTest, AFileDroppedOnARowOpensThatChatAndReachesThePeer) {
    launchWithList({1000, 760});
    dragFile(QStringLiteral("minutes.pdf"), 20'000);
    DialogTile* bobs = rowOf(direct);
    ASSERT_NE(bobs, nullptr);
    DialogTile* carols = rowOf(directDialogOf("alice", "carol"));
    ASSERT_NE(carols, nullptr);

    // Time moves when the test says, so that no wait of a row runs out while the drag moves.
    test::FakeTime time;
    const auto waitFor = [&](const std::function<bool()>& condition, std::chrono::seconds limit) {
        return waitUntil(
            [&] {
                time.frame();
                return condition();
            },
            limit);
    };

    // The row under the drag is marked, and the mark follows the drag.
    const auto marked = [](DialogTile* tile) {
        return tile->dropAdorner() && tile->dropAdorner()->isVisible();
    };
    drag(QEvent::DragEnter, middleOf(*carols));
    ASSERT_TRUE(waitUntil([&] { return marked(carols); }));
    EXPECT_TRUE(carols->dropAdorner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    drag(QEvent::DragMove, middleOf(*bobs));
    ASSERT_TRUE(waitUntil([&] { return marked(bobs) && !marked(carols); }));

    drag(QEvent::Drop, middleOf(*bobs));
    ASSERT_TRUE(waitUntil([&] { return !marked(bobs); })) << "a drop ends the hover";
    ASSERT_TRUE(waitFor([&] { return showsChat(direct); }, 20s)) << "Bob's chat opens";
    EXPECT_FALSE(showsChat(directDialogOf("alice", "carol")));
    EXPECT_TRUE(waitFor([&] { return bobHoldsFile(QStringLiteral("minutes.pdf")); }, 90s))
        << "Bob receives the file";
    // The application ends while this time still runs, so that what waits on it ends too.
    closeApp(&time);
}

// A photo dropped on Bob's row goes through the compose page, as the same drop on his open chat
// does: Alice captions it and sends it with Enter, and Bob receives the photo with the caption.
TEST_F(ChatListDropLaunchTest, APhotoDroppedOnARowGoesThroughTheComposePage) {
    installTovikMediaHost();
    launchWithList({1000, 760});
    const QString path = work.filePath(QStringLiteral("harbour.png"));
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    ASSERT_TRUE(photo.save(path));
    data.setUrls({QUrl::fromLocalFile(path)});
    DialogTile* bobs = rowOf(direct);
    ASSERT_NE(bobs, nullptr);
    drag(QEvent::DragEnter, middleOf(*bobs));
    drag(QEvent::Drop, middleOf(*bobs));

    std::shared_ptr<vexo::ComposePage> page;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = std::dynamic_pointer_cast<vexo::ComposePage>(app().router().activeScreen());
            return page != nullptr;
        },
        20s))
        << "the compose page opens on the photo";
    ASSERT_EQ(page->model().entries().size(), 1U);
    EXPECT_TRUE(page->model().focusedEntry().isImage());
    ASSERT_TRUE(waitUntil([&] { return page->model().focusedEntry().isCameraPlaced(); }, 20s));
    QWidget* caption = _root->findChild<QWidget*>(QStringLiteral("ComposeCaption"));
    ASSERT_NE(caption, nullptr);
    ComposerField* field = caption->findChild<ComposerField*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("the harbour"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "Enter sends";
    std::vector<std::pair<proto::Message, proto::ContentContentImage>> photos;
    EXPECT_TRUE(waitUntil([&] { return (photos = bobsPhotoRecords()).size() == 1; }, 90s))
        << "Bob receives the photo";
    if (!photos.empty()) {
        EXPECT_EQ(photos.front().second.image.caption().text(), QStringLiteral("the harbour"));
    }
    closeApp();
    vexo::MediaHost::install(nullptr);
}

TEST_F(ChatListDropLaunchTest, ADragRestingOnARowForASecondOpensThatChat) {
    launchWithList({1000, 760});
    dragFile(QStringLiteral("photo-notes.txt"), 100);
    const QString carol = directDialogOf("alice", "carol");
    const QString news = directDialogOf("alice", "news");
    DialogTile* carols = rowOf(carol);
    DialogTile* newss = rowOf(news);
    ASSERT_TRUE(carols && newss);
    // From here on time moves when the test says.
    test::FakeTime time;

    // Moving on to another row before the second is up starts that row's wait anew; leaving
    // the list ends it.
    const auto holding = [](DialogTile* tile) { return tile->dropTarget()->holding(); };
    drag(QEvent::DragEnter, middleOf(*carols));
    ASSERT_TRUE(waitUntil([&] { return holding(carols); }));
    time.advance(600ms);
    drag(QEvent::DragMove, middleOf(*newss));
    ASSERT_TRUE(waitUntil([&] { return holding(newss) && !holding(carols); }));
    time.advance(600ms);
    drag(QEvent::DragLeave, {});
    ASSERT_TRUE(waitUntil([&] { return !holding(newss); }));
    time.advance(2s);
    EXPECT_FALSE(showsChat(carol));
    EXPECT_FALSE(showsChat(news));

    // Resting a full second on Carol's row opens her chat beside the list.
    drag(QEvent::DragEnter, middleOf(*carols));
    ASSERT_TRUE(waitUntil([&] { return holding(carols); }));
    time.advance(999ms);
    EXPECT_EQ(chatOf(carol), nullptr);
    time.advance(1ms);
    EXPECT_TRUE(waitUntil(
        [&] {
            time.frame();
            return showsChat(carol);
        },
        20s))
        << "Carol's chat opens";
    EXPECT_FALSE(showsChat(news));
    drag(QEvent::DragLeave, {});
    // The application ends while this time still runs, so that what waits on it ends too.
    closeApp(&time);
}

TEST_F(ChatListDropLaunchTest, ANarrowListCoveredByAChatTakesNoDrops) {
    launchWithList({420, 760});
    dragFile(QStringLiteral("agenda.pdf"), 1000);
    const QString carol = directDialogOf("alice", "carol");
    DialogTile* carols = rowOf(carol);
    ASSERT_NE(carols, nullptr);
    EXPECT_TRUE(carols->dropTarget() && carols->dropTarget()->isListening());
    const QPointF overCarol = middleOf(*carols);
    ASSERT_NE(openFromList(direct), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !home()->dropsAllowed(); }, 20s));

    // Under Bob's chat the rows stop listening: a drag where Carol's row lies is over Bob's
    // chat, which shows that it takes the files, and leaving takes that away again.
    DialogTile* covered = home()->chatList()->list().tileOf(carol);
    ASSERT_NE(covered, nullptr);
    EXPECT_FALSE(covered->dropTarget()->isListening());
    ChatView* bobs = chatOf(direct);
    ASSERT_NE(bobs, nullptr);
    ChatDropCover* cover = bobs->attachments().dropCover();
    ASSERT_NE(cover, nullptr);
    // Once the chat has slid in over the list.
    ASSERT_TRUE(
        waitUntil([&] { return bobs->mapTo(bobs->window(), QPoint(0, 0)) == QPoint(0, 0); }));
    drag(QEvent::DragEnter, overCarol);
    EXPECT_TRUE(waitUntil([&] { return cover->isVisible(); }, 5s))
        << "the open chat shows the drop cover";
    drag(QEvent::DragLeave, {});
    EXPECT_TRUE(waitUntil([&] { return !cover->isVisible(); }, 5s));

    // A drop there opens nothing else.
    drag(QEvent::DragEnter, overCarol);
    drag(QEvent::Drop, overCarol);
    EXPECT_FALSE(waitUntil([&] { return showsChat(carol); }, 1s));
    EXPECT_EQ(covered->dropAdorner(), nullptr);

    // Back on the list, the rows take drops again.
    for (const auto& screen : app().router().hosted()) {
        if (auto* chat = dynamic_cast<ChatPage*>(screen.get()); chat && !chat->popped()) {
            chat->pop();
        }
    }
    ASSERT_TRUE(waitUntil([&] { return home()->dropsAllowed(); }, 20s));
    EXPECT_TRUE(waitUntil([&] {
        DialogTile* shown = home()->chatList()->list().tileOf(carol);
        return shown && shown->dropTarget()->isListening();
    }));
}

} // namespace TOVIK_UNITY_ID
} // namespace

#pragma once

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/files/file_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/net/client.h"
#include "app/pages/chat/chat_message_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/home_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/toast.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/dialogs/sent_texts.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/navi/x_router.h"

#include <QFile>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace tovik::test {

// The running program signed in as Alice beside Bob on a second client, both against the same
// simulator: what the chat tests of the whole application start from.
class ChatLaunchTest : public AppLaunchTest {
protected:
    void TearDown() override {
        closeApp();
        bob.reset();
        AppLaunchTest::TearDown();
    }

    // Bob signs in on his own client, then Alice's program launches with her saved sign-in, its
    // window `size` large; it waits until her chat list shows.
    RootHost& launchAliceBesideBob(QSize size = {420, 800}) {
        return launchBesideBob("alice", "alice123", size);
    }

    // As launchAliceBesideBob, for another user of the seed (`direct` is her chat with Bob).
    RootHost& launchBesideBob(const char* username, const char* password, QSize size) {
        device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
        useConfig(configWith(1, {gateway}));
        bob = std::make_unique<SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        saveSignIn(username, password);
        RootHost& root = launch();
        root.window()->resize(size);
        direct = directDialogOf(username, "bob");
        EXPECT_TRUE(waitUntil(
            [&] {
                HomeView* view = home();
                return view && view->chatList() && !view->chatList()->model().shownIds().empty();
            },
            20s))
            << "the chat list shows";
        return root;
    }

    HomeView* home() { return _root ? _root->findChild<HomeView*>() : nullptr; }

    // Bob sends `text` to Alice, with its entities; the id the service gave it.
    std::int64_t bobSends(const QString& text, std::vector<proto::TextEntity> entities = {}) {
        return sendTextAs(bob->graph(), direct, text, std::move(entities));
    }

    // A link over `length` code units from `offset`.
    static proto::TextEntity linkEntity(std::int32_t offset, std::int32_t length,
                                        const QString& url) {
        proto::TextEntityHyperlink link;
        link.setUrl(url);
        proto::TextEntity entity;
        entity.setOffset(offset);
        entity.setLength(length);
        entity.setEntity(proto::TextEntityEntityHyperlink{link});
        return entity;
    }

    // Taps the dialog's row in the chat list and waits for its chat screen.
    ChatView* openFromList(const QString& dialogId) {
        DialogTile* tile = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                tile = home() && home()->chatList() ? home()->chatList()->list().tileOf(dialogId)
                                                    : nullptr;
                return tile && tile->isVisible();
            },
            20s))
            << "the row of " << dialogId.toStdString() << " shows";
        if (!tile) {
            return nullptr;
        }
        click(*tile);
        ChatView* view = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                view = chatOf(dialogId);
                return view && view->isVisible() && view->stream();
            },
            20s))
            << "the chat opens";
        return view;
    }

    // The chat screen of a dialog on display, pushed or in the home's pane.
    ChatView* chatOf(const QString& dialogId) {
        for (const auto& screen : app().router().hosted()) {
            auto* chat = dynamic_cast<ChatPage*>(screen.get());
            if (chat && !chat->popped() && chat->dialogId() == dialogId && chat->view()) {
                return chat->view();
            }
        }
        return nullptr;
    }

    // The row of the newest photo or video in Alice's chat with Bob, shown now, and its bubble's
    // media.
    ChatMessageRow* newestPhotoRow() {
        ChatView* chat = chatOf(direct);
        if (!chat || !chat->stream()) {
            return nullptr;
        }
        StreamController& stream = chat->model().controller();
        ChatMessageRow* newest = nullptr;
        for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
            auto* row = dynamic_cast<ChatMessageRow*>(chat->stream()->childOf(slot));
            if (row && row->isVisible() && row->bubble() && row->section() &&
                row->section()->message().content.asset) {
                newest = row;
            }
        }
        return newest;
    }
    MessageAssetView* newestPhotoBubble() {
        ChatMessageRow* row = newestPhotoRow();
        return row ? dynamic_cast<MessageAssetView*>(row->bubble()->media()) : nullptr;
    }

    // The row of a message once the stream shows it.
    static ChatMessageRow* rowOf(ChatView& view, std::int64_t messageId) {
        return messageRowOf(view, messageId);
    }

    // A point of `bubble` (in `bubbleRect`'s coordinates) over its first link.
    static std::optional<QPointF> linkPoint(const MessageBubble& bubble, QRectF bubbleRect) {
        for (double y = 1; y < bubbleRect.height(); y += 2) {
            for (double x = 1; x < bubbleRect.width(); x += 2) {
                if (bubble.hitTest({x, y}).part == MessageBubble::Hit::Part::link) {
                    return bubbleRect.topLeft() + QPointF(x, y);
                }
            }
        }
        return std::nullopt;
    }

    // The photo messages Bob holds in the dialog with their photos, oldest first.
    std::vector<std::pair<proto::Message, proto::ContentContentImage>> bobsPhotoRecords() {
        std::vector<std::pair<proto::Message, proto::ContentContentImage>> found;
        for (const proto::Message& held :
             bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
            const auto content = proto::contentOf(held.content().toByteArray());
            const auto* image =
                content ? std::get_if<proto::ContentContentImage>(&content->content()) : nullptr;
            if (held.messageId() > 0 && image) {
                found.emplace_back(held, *image);
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.messageId() < b.first.messageId();
        });
        return found;
    }

    // The photos Bob holds in the dialog, oldest first.
    std::vector<proto::ContentContentImage> bobsPhotoMessages() {
        std::vector<proto::ContentContentImage> photos;
        for (auto& [message, image] : bobsPhotoRecords()) {
            photos.push_back(std::move(image));
        }
        return photos;
    }

    // The picture of `media` as Bob's client downloads it.
    QImage downloadAsBob(const proto::MediaFile& media) {
        const auto& info = media.file();
        const auto location = runTask(bob->graph().services().get<FileService>().ensureFile(
            info.fileId(), info.checksum().toByteArray(), info.iv().toByteArray(),
            info.key().toByteArray(), info.name(), 0));
        QFile file(location.path);
        file.open(QIODevice::ReadOnly);
        return vexo::decodeImage(file.readAll());
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }

    std::unique_ptr<SecondClient> bob;
    QString direct;
};

} // namespace tovik::test

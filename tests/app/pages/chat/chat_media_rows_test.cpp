// The chat screen's rows with media, over a made-up dialog: clicks on a queued photo's disc or a
// queued file's card cancel the send through the screen; media show the pointing hand; without
// a media environment a bubble keeps its placeholder.

#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/models/message_records.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/assets/still_media_files.h"
#include "tests/support/fake_time.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeChatDialog;

// The pointer moving over the widget with no button held.
void hoverChatRow(QWidget& widget, QPointF at) {
    // The position is given three times, in the row's, the window's and the screen's coordinates,
    // all mapped from the same point so that they agree. sendEvent delivers the move before it
    // returns, so the cursor can be read straight after the call.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapTo(widget.window(), at),
                     widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// These passes run events that are waiting; they do not move the fake clock. A change that takes
// animation frames also needs time.frame, as in the cancelled-send test.
void settleChatMediaRows() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// An own message still in the queue: no id, no file id yet.
proto::Message queuedMedia(FakeChatDialog& dialog, const QString& clientId,
                           const proto::Content& content) {
    // With id 0 the client id is the one handle on this message: rowOf searches by it and
    // cancelSend receives it. The pending entry is written here, but adding the message to the
    // dialog is left to the caller.
    proto::Message m = test::message(0, FakeChatDialog::kMe, content);
    m.setClientMessageId(clientId);
    dialog.pending[clientId] = PendingSendState::Sending;
    return m;
}

// Each test calls open() itself rather than getting the screen from SetUp, because the media
// environment has to be chosen before the page is built.
class ChatMediaRowsTest : public ::testing::Test {
protected:
    void open(bool withMedia = true) {
        // The dialog is seeded before it is handed over, so the page never sees it empty.
        // Ownership leaves with the return value; fake is kept as a plain pointer for the cancel
        // callback to reach the same dialog.
        context.dialog = [this](const QString&) -> std::unique_ptr<ChatDialog> {
            auto dialog = std::make_unique<FakeChatDialog>();
            seed(*dialog);
            fake = dialog.get();
            return dialog;
        };
        if (withMedia) {
            context.media = [] {
                MessageMediaEnvironment environment;
                auto files = std::make_shared<test::StillMediaFiles>();
                // The upload phase still needs chunks, which is what lets the first test expect
                // isUploading() for both the photo and the file.
                files->otherUploads = {UploadPhase::needsChunks, 3, 100};
                environment.files = files;
                return environment;
            };
        }
        context.cancelSend = [this](const QString& dialogId, const QString& clientId) {
            // Both arguments go into one string, such as "G-3/c-photo", so a single comparison
            // checks the dialog and the message together.
            cancelled.push_back(dialogId + QStringLiteral("/") + clientId);
            if (withdrawOnCancel && fake) {
                // As the queue lets the message go: its placeholder leaves the held list.
                std::erase_if(fake->held, [&](const proto::Message& m) {
                    return m.clientMessageId() == clientId;
                });
                // The held message and its pending state are both gone before changed() is called,
                // so whoever reacts to the change finds no half-removed send.
                fake->pending.erase(clientId);
                fake->changed();
            }
            // The answer is true even when withdrawOnCancel is off. The message then stays in the
            // dialog, and a test can check the recorded call without its row going away.
            return true;
        };
        page = std::make_shared<ChatPage>(context, QStringLiteral("G-3"));
        host = std::make_unique<QWidget>();
        host->resize(420, 700);
        test::showScreenIn(*page, *host);
        settleChatMediaRows();
    }

    static void seed(FakeChatDialog& dialog) {
        proto::Image photo;
        photo.setFile(test::mediaFile(test::fileInfo(QString()), 1600, 1200));
        proto::File file;
        file.setFile(test::mediaFile(test::fileInfo(QString(), QStringLiteral("notes.txt"), 4096)));
        dialog.add(queuedMedia(dialog, QStringLiteral("c-photo"),
                               proto::Content({proto::ContentContentImage{photo}})));
        dialog.add(queuedMedia(dialog, QStringLiteral("c-file"),
                               proto::Content({proto::ContentContentFile{file}})));
        // This comes after both adds; taken earlier, the stored list would lack one or both of the
        // queued messages.
        dialog.stored = dialog.held;
    }

    void TearDown() override {
        // The host widget goes first, while the page shown in it still exists.
        host.reset();
        page.reset();
    }

    // Walks the slots from oldest to newest, both ends included. A slot with no widget or with
    // another kind of row fails the cast and is passed over. The result is null when the view, its
    // stream or the row is not there, so callers assert on it before use.
    ChatMessageRow* rowOf(const QString& clientId) const {
        ChatView* view = page->view();
        if (!view || !view->stream()) {
            return nullptr;
        }
        StreamController& stream = view->model().controller();
        for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
            auto* row = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
            if (row && row->section() && row->section()->message().clientMessageId == clientId) {
                return row;
            }
        }
        return nullptr;
    }

    // The layout gives the asset relative to the bubble, while clicks are sent to the row, hence
    // the shift by the bubble's corner: an asset at (4, 4) in a bubble at (200, 10) lies at (204,
    // 14) in the row. The bubble must have an asset, since it is dereferenced unchecked.
    static QRectF mediaIn(ChatMessageRow& row) {
        return row.bubble()->layout().asset->translated(row.bubbleRect().topLeft());
    }

    // Declared first, so it is built before the page and destroyed after it.
    test::FakeTime time;
    ChatContext context;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> host;
    QStringList cancelled;
    FakeChatDialog* fake = nullptr;
    bool withdrawOnCancel = false;
};

TEST_F(ChatMediaRowsTest, AClickOnAQueuedPhotosDiscOrFileCardCancelsItsSend) {
    open();
    struct Case {
        const char* clientId;
        // Where in the media the click lands.
        std::function<QPointF(const QRectF& media)> at;
    };
    const Case cases[] = {
        {"c-photo", [](const QRectF& media) { return media.center(); }},
        {"c-file",
         [](const QRectF& media) {
             // Half an icon in from the left edge and halfway down puts the click on the card's
             // icon. The centre of the card, which serves for the photo, would miss that spot.
             return QPointF(media.left() + FileCard::kIconSize / 2, media.center().y());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientId);
        ChatMessageRow* row = rowOf(QString::fromLatin1(c.clientId));
        ASSERT_NE(row, nullptr);
        auto* media = dynamic_cast<MessageAssetView*>(row->bubble()->media());
        ASSERT_NE(media, nullptr);
        EXPECT_TRUE(media->isUploading());
        // Cleared for each case, so the comparison below sees one cancel and not those of the case
        // before.
        cancelled.clear();
        test::click(*row, c.at(mediaIn(*row)));
        EXPECT_EQ(cancelled, QStringList{QStringLiteral("G-3/") + QString::fromLatin1(c.clientId)});
    }
}

// A send cancelled from its bubble leaves no bubble behind, and its neighbour stays.
TEST_F(ChatMediaRowsTest, ACancelledSendLeavesNoBubble) {
    withdrawOnCancel = true;
    open();
    ChatMessageRow* row = rowOf(QStringLiteral("c-photo"));
    ASSERT_NE(row, nullptr);
    test::click(*row, mediaIn(*row).center());
    ASSERT_EQ(cancelled, QStringList{QStringLiteral("G-3/c-photo")});
    // Looks in the controller's history and present lists rather than among the widgets, so a
    // section that is still held there counts as shown.
    const auto shown = [this](const QString& clientId) {
        StreamController& stream = page->view()->model().controller();
        for (const auto* list : {&stream.history(), &stream.present()}) {
            for (const auto& section : *list) {
                const auto* message = dynamic_cast<const MessageSection*>(section.get());
                if (message && message->message().clientMessageId == clientId) {
                    return true;
                }
            }
        }
        return false;
    };
    // The bubble may take some frames to go. At most 60 frames of 16 ms are played, 960 ms of fake
    // time; if it is still there, the loop ends and the expectation below fails instead of the
    // test hanging.
    for (int frame = 0; frame < 60 && shown(QStringLiteral("c-photo")); ++frame) {
        time.frame(std::chrono::milliseconds(16));
        settleChatMediaRows();
    }
    EXPECT_FALSE(shown(QStringLiteral("c-photo"))) << "the cancelled photo's bubble went";
    EXPECT_TRUE(shown(QStringLiteral("c-file")));
}

TEST_F(ChatMediaRowsTest, MediaShowThePointingHandAndTheScopeListsOnlyPhotosAndVideos) {
    open();
    ChatMessageRow* row = rowOf(QStringLiteral("c-photo"));
    ASSERT_NE(row, nullptr);
    const QRectF media = mediaIn(*row);
    hoverChatRow(*row, media.center());
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    // The row's corner is outside the media. Moving there after the hover above shows that the
    // hand is taken back, not just set.
    hoverChatRow(*row, QPointF(2, 2));
    EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);

    ChatMedia* scope = page->view()->media();
    ASSERT_NE(scope, nullptr);
    const auto sections = scope->mediaSections();
    ASSERT_EQ(sections.size(), 1U) << "the file is no gallery page";
    EXPECT_EQ(sections.front()->message().clientMessageId, QStringLiteral("c-photo"));
    // Compares pointers: the scope has to find the very widget in the row's bubble, not an equal
    // one.
    EXPECT_EQ(scope->findBubbleForSection(*sections.front()), row->bubble()->media());
}

TEST_F(ChatMediaRowsTest, WithoutAMediaEnvironmentABubbleKeepsItsPlaceholder) {
    open(false);
    ChatMessageRow* row = rowOf(QStringLiteral("c-photo"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(page->view()->media(), nullptr);
    EXPECT_EQ(dynamic_cast<MessageAssetView*>(row->bubble()->media()), nullptr);
    // The layout still has a rectangle for the asset without an environment, so the click lands
    // where the disc would be and must cancel nothing.
    test::click(*row, mediaIn(*row).center());
    EXPECT_TRUE(cancelled.isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

// The chat screen's attachments through its widgets: the media panel under the composer and
// its tiles, the notice in the composer's place, red-envelope landings, and, with two clients
// against the simulator and the host's clipboard, drop and probe plug-ins in process, pasting,
// dropping and picking files that arrive at the other client.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/message_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/chat_attachment_wiring.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/drop_cover.h"
#include "native/vexo/clipboard_plugin.h"
#include "native/vexo/drop_plugin.h"
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/shell/alice_and_bob_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_drop_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/drop/x_drop_region.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::chatText;
using test::FakeChatDialog;
using test::runTask;
using test::waitUntil;

// Handling one batch of events can post further ones, such as a resumed coroutine or a layout
// request, so a single pass may not be enough. It does not wait for time to pass: animations need
// runFrames() and real background work needs waitUntil().
void settleAttachments() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// A failed ASSERT only leaves this helper, not the test that called it. The file is closed, and
// its data flushed, when `file` goes out of scope at the end.
void writeAttachmentFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The same seed gives the same bytes, so runs are repeatable. Data like this hardly compresses,
// which keeps a zip of it about as large as its input.
QByteArray randomAttachmentBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// The tile of the media panel with that label.
MediaPanelTile* tileLabelled(InlineMediaPanel& panel, const QString& label) {
    for (const auto& tile : panel.tiles()) {
        if (tile && tile->label() == label) {
            return tile;
        }
    }
    return nullptr;
}

// Follows the fallback for the key: the section's own bubble key if it has one, otherwise its
// number as decimal text. A message without a section gives an empty string, so tests check
// sectionOf() first where that could hide a mistake.
QString bubbleKeyOf(ChatViewModel& model, std::int64_t messageId) {
    const auto section = model.sectionOf(messageId);
    return section ? section->bubbleKey.value_or(QString::number(section->key())) : QString();
}

// ---- the chat view over an in-memory dialog, with recording services

class ChatAttachmentsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChatAttachmentServices& s = context.attachments;
        s.pickFile = [this](ChatPickKind kind) -> QCoro::Task<std::optional<ChatPickedFile>> {
            pickKinds.push_back(kind);
            co_return picked;
        };
        // Stands in for the compose step. The items are recorded before the dismissal is looked
        // at, so a dismissed step can still be seen in `composed`. Otherwise everything is handed
        // to enqueue() and the ids it answers with are kept in `sentIds`.
        s.compose = [this](std::vector<ChatComposeItem> items,
                           ChatComposeSends sends) -> QCoro::Task<bool> {
            composed.push_back(items);
            if (dismissCompose) {
                co_return false;
            }
            auto sending = sends.enqueue(items);
            sentIds = co_await std::move(sending);
            co_return true;
        };
        // Documents get no client id. Other kinds get one numbered by the files sent so far, this
        // one included, so the first photo after a clear() becomes "cid-1".
        s.send = [this](const QString& dialogId,
                        const ChatOutgoingFile& file) -> QCoro::Task<std::optional<QString>> {
            sentDialogs.push_back(dialogId);
            sent.push_back(file);
            if (file.kind == ChatOutgoingKind::document) {
                co_return std::nullopt;
            }
            co_return QStringLiteral("cid-%1").arg(sent.size());
        };
        context.toast = [this](const QString& text) { toasts << text; };
    }

    // The model is started before the view is built on it, and made active only once the view is
    // visible. Tests fill `dialog` and `context` beforehand and may call this again after
    // resetting the view and then the model.
    void open() {
        model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        view = std::make_unique<ChatView>(*model, dialog, context, [this] { ++backs; });
        view->resize(420, 700);
        view->show();
        model->setActive(true);
        settleAttachments();
    }

    // The view holds a reference to the model, so it has to go first. Tests that reopen the chat
    // keep the same order.
    void TearDown() override {
        view.reset();
        model.reset();
    }

    ChatAttachments& attachments() { return view->attachments(); }

    // Opens the panel with a click on the attachment toggle and lets it grow.
    InlineMediaPanel& openPanel() {
        // These are EXPECT checks because ASSERT can only be used in functions that return void.
        // If the panel did not open, the test goes on to the return below.
        ComposerGlyphButton* toggle = view->composer().attachButton();
        EXPECT_TRUE(toggle && toggle->isVisible());
        test::click(*toggle);
        // Runs 600 ms of frames on the fake time, so that the panel has stopped growing before
        // anyone reads its geometry or clicks a tile.
        test::runFrames(time, 600ms);
        EXPECT_TRUE(attachments().mediaPanelOpen());
        return *attachments().mediaPanel();
    }

    // Declared first and therefore destroyed last, after the view whose animations run on it.
    test::FakeTime time;
    FakeChatDialog dialog;
    ChatContext context;
    std::unique_ptr<ChatViewModel> model;
    std::unique_ptr<ChatView> view;

    std::optional<ChatPickedFile> picked;
    bool dismissCompose = false;
    std::vector<ChatPickKind> pickKinds;
    std::vector<std::vector<ChatComposeItem>> composed;
    std::vector<ChatOutgoingFile> sent;
    std::vector<QString> sentDialogs;
    // The client ids the compose step was answered for what it handed over.
    std::vector<std::optional<QString>> sentIds;
    QStringList toasts;
    int backs = 0;
};

// The two cases differ only in whether envelopeGroup gives a group id; that answer alone adds the
// third tile.
TEST_F(ChatAttachmentsWidgetTest,
       ThePanelGrowsUnderTheComposerWithTheEnvelopeTileOnlyWhereAllowed) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> envelopeGroup;
        QStringList labels;
    };
    const std::vector<Case> cases{
        {"a plain member", std::nullopt, {"Album", "File"}},
        {"an owner or admin", 3, {"Album", "File", "Red envelope"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id is copied into the lambda, so the service does not depend on the loop's case
        // object.
        context.attachments.envelopeGroup = [gid = c.envelopeGroup](const QString&) { return gid; };
        context.attachments.openEnvelopeForm = [](const QString&, std::int64_t,
                                                  ChatEnvelopeLander) {};
        open();
        // Taken before the panel opens, as the measure for both the grown area and the area after
        // closing.
        const QRect closedArea = view->composerArea();
        InlineMediaPanel& panel = openPanel();
        QStringList labels;
        for (const auto& tile : panel.tiles()) {
            labels << tile->label();
        }
        EXPECT_EQ(labels, c.labels);
        // The composer moved up by the panel's height; the panel sits under it, inside the area.
        const QRect openArea = view->composerArea();
        // The bottom edge stays put and the top moves up. With a closed area 60 high and a panel
        // hint of 200, for example, the area becomes 260 high and the panel starts at 60 inside
        // it.
        EXPECT_EQ(openArea.bottom(), closedArea.bottom());
        EXPECT_EQ(openArea.height(), closedArea.height() + panel.sizeHint().height());
        EXPECT_EQ(panel.geometry().top(), closedArea.height());
        EXPECT_TRUE(panel.isVisible());

        // The toggle closes it again, shrinking back.
        test::click(*view->composer().attachButton());
        test::runFrames(time, 600ms);
        EXPECT_FALSE(attachments().mediaPanelOpen());
        EXPECT_EQ(view->composerArea(), closedArea);
        // Closes the chat so that the next case opens one with its own envelopeGroup answer.
        view.reset();
        model.reset();
    }
}

// What was picked decides the route: a document goes straight to send, while a photo or video
// passes through compose first and takes the reply target with it.
TEST_F(ChatAttachmentsWidgetTest,
       PickedFilesGoAsDocumentsAtOnceAndMediaThroughComposeWithTheReply) {
    struct Case {
        const char* what;
        const char* tile;
        std::optional<ChatPickedFile> picked;
        bool dismissCompose;
        std::optional<ChatOutgoingKind> sentAs;
        bool composedFirst;
        std::optional<std::int64_t> replyTo; // with a reply target of message 5 set
    };
    // Builds a picked file without a bookmark. The content type is optional, so that a row can
    // leave the kind to be found from the file's extension.
    const auto file = [](const char* path, const char* name, std::optional<QString> type = {}) {
        return ChatPickedFile{QString::fromUtf8(path), QString::fromUtf8(name), std::move(type),
                              std::nullopt, false};
    };
    // "/f/clip" has no extension, so only its type "video/mp4" makes it a video. The photo with an
    // empty name must be sent under the name in its path, "IMG_1.jpg". The tile does not decide
    // the kind: the File tile sends cat.png as a photo.
    const std::vector<Case> cases{
        {"a pdf", "File", file("/f/report.pdf", "report.pdf"), false, ChatOutgoingKind::document,
         false, std::nullopt},
        {"a photo with its bookmark", "File",
         ChatPickedFile{QStringLiteral("/f/cat.png"), QStringLiteral("cat.png"), std::nullopt,
                        QByteArray("mark"), false},
         false, ChatOutgoingKind::photo, true, 5},
        {"a video by type", "Album", file("/f/clip", "clip", QStringLiteral("video/mp4")), false,
         ChatOutgoingKind::video, true, 5},
        {"an unnamed photo", "Album", file("/f/IMG_1.jpg", ""), false, ChatOutgoingKind::photo,
         true, 5},
        {"a dismissed compose step", "Album", file("/f/cat.png", "cat.png"), true, std::nullopt,
         true, std::nullopt},
        {"a cancelled dialog", "File", std::nullopt, false, std::nullopt, false, std::nullopt},
    };
    dialog.add(chatText(5, 9, QStringLiteral("reply to me")));
    // One view serves all the cases, so the recordings are cleared and the reply target is set
    // again at the start of each.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picked = c.picked;
        dismissCompose = c.dismissCompose;
        composed.clear();
        sent.clear();
        MessageReply reply;
        reply.id = 5;
        view->composerText().reply.setValue(reply);

        InlineMediaPanel& panel = openPanel();
        MediaPanelTile* tile = tileLabelled(panel, QString::fromUtf8(c.tile));
        ASSERT_NE(tile, nullptr);
        test::click(*tile);
        settleAttachments();
        EXPECT_FALSE(attachments().mediaPanelOpen()) << "choosing a tile closes the panel";
        // `pickKinds` is not cleared between the cases, so the last entry is the one this click
        // added.
        EXPECT_EQ(pickKinds.back(), QString::fromUtf8(c.tile) == QLatin1String("Album")
                                        ? ChatPickKind::photoOrVideo
                                        : ChatPickKind::anyFile);
        // The size is asserted before the element is read; with an EXPECT an empty list would be
        // indexed below.
        ASSERT_EQ(composed.size(), c.composedFirst ? 1u : 0u);
        if (c.composedFirst) {
            ASSERT_EQ(composed[0].size(), 1u);
            EXPECT_EQ(composed[0][0].bookmark, c.picked->bookmark) << "the bookmark goes along";
        }
        ASSERT_EQ(sent.size(), c.sentAs ? 1u : 0u);
        if (c.sentAs) {
            EXPECT_EQ(sent[0].kind, *c.sentAs);
            EXPECT_EQ(sent[0].path, c.picked->path);
            EXPECT_EQ(sent[0].name, QFileInfo(c.picked->path).fileName());
            EXPECT_EQ(sent[0].replyTo, c.replyTo);
            EXPECT_EQ(sentDialogs.back(), dialog.record.dialogId());
            // A media send uses up the reply target; a document leaves it.
            EXPECT_EQ(view->composerText().reply.value().has_value(),
                      *c.sentAs == ChatOutgoingKind::document);
        }
        // The panel already counts as closed while it is still shrinking. These frames let it
        // finish before the next case opens it.
        test::runFrames(time, 600ms);
    }
}

// The media of a message being edited goes back as a reply to that message, or to nothing while
// that message has no id yet (one's own, still on its way): the composer's own reply target is
// neither used nor dropped, whether the compose step sends or is dismissed.
TEST_F(ChatAttachmentsWidgetTest, EditedMediaRepliesToItsMessageAndLeavesTheComposersReply) {
    dialog.add(chatText(5, 9, QStringLiteral("reply to me")));
    dialog.add(chatText(7, 9, QStringLiteral("the photo")));
    open();
    // `edited` is the id of the message being edited, with nullopt for one that has no id yet.
    const struct {
        const char* what;
        std::optional<std::int64_t> edited;
        bool dismissed;
    } cases[] = {{"sent", 7, false},
                 {"dismissed", 7, true},
                 {"not sent yet", std::nullopt, false},
                 {"not sent yet, dismissed", std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dismissCompose = c.dismissed;
        sent.clear();
        sentIds.clear();
        // The composer's own target is message 5, a different id from the edited 7, so a mix-up of
        // the two would show in replyTo.
        MessageReply reply;
        reply.id = 5;
        view->composerText().reply.setValue(reply);
        attachments().beginSendsThroughCompose(
            {ChatComposeItem{QStringLiteral("/cache/photo.webp"), QStringLiteral("photo.webp")}},
            ChatComposeReply::to(c.edited));
        settleAttachments();
        ASSERT_EQ(sent.size(), c.dismissed ? 0U : 1U);
        if (!c.dismissed) {
            // For the case without an id this compares nullopt with nullopt: the send must not
            // fall back to the composer's message 5.
            EXPECT_EQ(sent[0].replyTo, c.edited);
            EXPECT_EQ(sent[0].kind, ChatOutgoingKind::photo);
            ASSERT_EQ(sentIds.size(), 1U);
            EXPECT_TRUE(sentIds[0].has_value())
                << "the compose step learns the queued message's id";
        }
        // Checked after a dismissal as well as after a send. Asserting that the target is there
        // makes reading its id on the next line valid.
        ASSERT_TRUE(view->composerText().reply.value().has_value());
        EXPECT_EQ(view->composerText().reply.value()->id, std::optional<std::int64_t>(5));
    }
}

TEST_F(ChatAttachmentsWidgetTest, TheNoticeTakesTheComposersPlaceWhenTheUserCannotWrite) {
    struct Case {
        const char* what;
        bool removed;
        bool mutedForMe;
        std::optional<QString> notice;
        bool backButton;
    };
    // Removal wins over muting: with both set, the notice is the one about membership and it has
    // the back button, which the muted notice lacks.
    const std::vector<Case> cases{
        {"free to write", false, false, std::nullopt, false},
        {"muted", false, true, QStringLiteral("Muted, cannot send message"), false},
        {"removed", true, false, QStringLiteral("You are no longer a member of this group."), true},
        {"removed and muted", true, true,
         QStringLiteral("You are no longer a member of this group."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog.removed = c.removed;
        dialog.headerInfo.muted = c.mutedForMe;
        dialog.headerInfo.mutedForMe = c.mutedForMe;
        backs = 0;
        open();
        dialog.changed(); // the removal reaches the open chat as a change of its dialog
        settleAttachments();
        ComposerNotice* notice = attachments().notice();
        // Stops the case when a notice is missing or unexpected, so the block below only reads one
        // that should be there.
        ASSERT_EQ(notice != nullptr, c.notice.has_value());
        EXPECT_EQ(view->composer().isVisible(), !c.notice);
        if (notice) {
            EXPECT_EQ(notice->text(), *c.notice);
            EXPECT_TRUE(notice->isVisible());
            // The area is exactly as high as the notice, so no room is left over for the hidden
            // composer.
            EXPECT_EQ(view->composerArea().height(), notice->height());
            ASSERT_EQ(notice->actionButton() != nullptr, c.backButton);
            if (c.backButton) {
                test::click(*notice->actionButton());
                EXPECT_EQ(backs, 1);
            }
        }
        view.reset();
        model.reset();
    }
    // Restored rights bring the composer back.
    dialog.removed = false;
    dialog.headerInfo.mutedForMe = true;
    open();
    ASSERT_NE(attachments().notice(), nullptr);
    // headerInfo.muted is still true from the last case of the table, so the composer coming back
    // shows that mutedForMe alone decides here.
    dialog.headerInfo.mutedForMe = false;
    dialog.changed();
    settleAttachments();
    EXPECT_EQ(attachments().notice(), nullptr);
    EXPECT_TRUE(view->composer().isVisible());
}

// A landing is asked for by message id and answers with the bubble's key. The test takes it
// through its three outcomes: the message is already there, it arrives later, or the chat goes
// away first.
TEST_F(ChatAttachmentsWidgetTest, EnvelopeLandingsAnswerWhenTheBubbleIsThereOrArrives) {
    std::optional<std::int64_t> formGid;
    ChatEnvelopeLander land;
    context.attachments.envelopeGroup = [](const QString&) {
        return std::optional<std::int64_t>(3);
    };
    // Plays the envelope form: it keeps the group id and the lander, so the test can call the
    // lander whenever it likes, even after the chat has closed.
    context.attachments.openEnvelopeForm = [&](const QString&, std::int64_t gid,
                                               ChatEnvelopeLander lander) {
        formGid = gid;
        land = std::move(lander);
    };
    dialog.add(chatText(7, FakeChatDialog::kMe, QStringLiteral("already here")));
    open();
    InlineMediaPanel& panel = openPanel();
    test::click(*tileLabelled(panel, QStringLiteral("Red envelope")));
    ASSERT_EQ(formGid, 3);
    ASSERT_TRUE(land);

    // A message already in the stream answers at once.
    EXPECT_EQ(runTask(land(7)).bubbleKey, bubbleKeyOf(*model, 7));

    // One that is not there yet answers when its section arrives; a second landing for it shares.
    // (The landings write into shared slots: they may outlive a failed check.)
    const auto awaitLanding = [](ChatEnvelopeLander lander, std::int64_t messageId) {
        auto slot = std::make_shared<std::optional<EnvelopeBubbleSlot>>();
        auto failed = std::make_shared<bool>(false);
        // The coroutine gets everything as parameters, which are kept in its own frame. Captures
        // would live in the lambda object, and that is gone at the end of this statement while the
        // landing may still be waiting.
        vexo::detach([](ChatEnvelopeLander lander, std::int64_t id,
                        std::shared_ptr<std::optional<EnvelopeBubbleSlot>> into,
                        std::shared_ptr<bool> failed) -> QCoro::Task<void> {
            try {
                *into = co_await lander(id);
            } catch (const std::exception&) {
                *failed = true;
            }
        }(std::move(lander), messageId, slot, failed));
        return std::make_pair(slot, failed);
    };
    // `land` is copied into each call rather than moved, as the later landings need it again.
    const auto [first, firstFailed] = awaitLanding(land, 8);
    const auto [second, secondFailed] = awaitLanding(land, 8);
    settleAttachments();
    EXPECT_FALSE(*first);
    // Adding the message alone does not announce it; changed() tells the open chat, and the frames
    // after it give the section time to appear.
    dialog.add(chatText(8, FakeChatDialog::kMe, QStringLiteral("the envelope")));
    dialog.changed();
    test::runFrames(time, 100ms);
    settleAttachments();
    ASSERT_NE(model->sectionOf(8), nullptr);
    // Both waits must be answered by the one arrival, and both slots must be filled before they
    // are read below.
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ((*first)->bubbleKey, bubbleKeyOf(*model, 8));
    EXPECT_EQ(*second, *first);

    // A landing still waiting when the chat goes fails, so that the form closes on its own.
    const auto [never, neverFailed] = awaitLanding(land, 9);
    settleAttachments();
    // Only the view is dropped, with the model still alive, so it is the closing of the view that
    // fails the waiting landing.
    view.reset();
    settleAttachments();
    EXPECT_TRUE(*neverFailed);
    EXPECT_FALSE(*never);
    // The lander outlives the view that made it. Asking it now has to throw at once, since a wait
    // for message 9 could never end.
    EXPECT_THROW(runTask(land(9)), std::exception) << "a closed chat lands nothing";
}

// A drag event from the host, settled before the test looks.
void sendDrag(test::FakeDropHost& host, const char* type, QPointF at,
              const QStringList& paths = {}) {
    host.send(type, at, paths);
    settleAttachments();
}

TEST_F(ChatAttachmentsWidgetTest, FilesHoveringShowTheCoverAndADropSendsWhereTheUserMayWrite) {
    struct Case {
        const char* what;
        bool removed;
        bool active;
        QStringList dropped;
        bool coverShows;
        bool sends;
    };
    const QStringList two{QStringLiteral("/f/a.pdf"), QStringLiteral("/f/b.png")};
    // The empty drop separates the two expectations: the cover shows while hovering, because the
    // chat accepts drops, but nothing is sent.
    const std::vector<Case> cases{
        {"a member's active chat", false, true, two, true, true},
        {"an empty drop", false, true, {}, true, false},
        {"a chat the user was removed from", true, true, two, false, false},
        {"a chat behind another screen", false, false, two, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own messenger pair and drop receiver, so no hover or listener is
        // carried over from the case before.
        vexo::MessengerPair messengers;
        test::FakeDropHost host(messengers);
        vexo::XDrop drop(messengers.app());
        std::vector<QList<vexo::XDropFile>> drops;
        context.attachments.drop = &drop;
        context.attachments.sendDrops = [&drops](QString, QList<vexo::XDropFile> items,
                                                 ChatDropHooks) -> QCoro::Task<void> {
            drops.push_back(std::move(items));
            co_return;
        };
        dialog.removed = c.removed;
        open();
        // The view goes before the drop receiver it listens to, however the case ends.
        const auto closeView = qScopeGuard([this] {
            view.reset();
            model.reset();
        });
        // Brings the removal to the open chat; setting the flag on the dialog does not announce
        // it.
        dialog.changed();
        // open() has already made the model active, so the case's own value has to be set after
        // it.
        model->setActive(c.active);
        ASSERT_TRUE(host.listened());
        ChatDropCover* cover = attachments().dropCover();
        ASSERT_NE(cover, nullptr);

        const QPointF overStream(200, 300);
        sendDrag(host, "enter", overStream);
        EXPECT_EQ(cover->isVisible(), c.coverShows);
        if (c.coverShows) {
            // The cover fills the view except for the bar at the top: in a view 700 high it starts
            // at kBarHeight and is 700 minus kBarHeight high.
            EXPECT_EQ(cover->geometry(), view->rect().adjusted(0, ChatView::kBarHeight, 0, 0));
            // Mouse events have to pass through the cover to what lies beneath it.
            EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        sendDrag(host, "drop", overStream, c.dropped);
        EXPECT_FALSE(cover->isVisible()) << "a drop ends the hover";
        ASSERT_EQ(drops.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            // Both files arrive in one call and in the order dropped; the second one's name,
            // "b.png", matches the end of its path.
            ASSERT_EQ(drops[0].size(), 2);
            EXPECT_EQ(drops[0][0].path, QStringLiteral("/f/a.pdf"));
            EXPECT_EQ(drops[0][1].name, QStringLiteral("b.png"));
        }

        // Leaving without a drop takes the cover away and sends nothing.
        sendDrag(host, "enter", overStream);
        sendDrag(host, "exit", {});
        EXPECT_FALSE(cover->isVisible());
        // Still the count from the drop above, so entering and leaving has added nothing.
        EXPECT_EQ(drops.size(), c.sends ? 1u : 0u);
    }
}

// ---- two clients against the simulator, with the host's plug-ins in process

class ChatAttachmentsE2eTest : public test::AliceAndBobTest {
protected:
    // Builds both ends of the channel: the plug-ins register on the host side of the messenger
    // pair, and the app side gets the default messenger and the drop receiver.
    void SetUp() override {
        AliceAndBobTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so it has to be
        // checked here before the session is used.
        if (HasFatalFailure()) {
            return;
        }
        session().appFocused().setValue(true);

        host = std::make_unique<QWidget>();
        host->resize(420, 700);
        // The window is looked up on demand, because windowHandle() is null until the widget has a
        // native window. The null check on `host` matters because TearDown() destroys the widget
        // while the plug-in still exists.
        drops = std::make_shared<orvane::DropPlugin>(
            PrivateTempRoot::open().folder(PrivateTempRoot::kDrops),
            [this]() -> QWindow* { return host ? host->windowHandle() : nullptr; });
        orvane::PluginRegistrar registrar(messengers.host());
        clipboardPlugin->registerWith(registrar);
        drops->registerWith(registrar);
        imageProbe->registerWith(registrar);
        videoProbe->registerWith(registrar);
        // The photo preparation asks the image probe through the default messenger.
        vexo::setDefaultMessenger(&messengers.app());
        drop = std::make_unique<vexo::XDrop>(messengers.app());
    }

    void TearDown() override {
        host.reset(); // the screen's widget goes before the screen
        page.reset();
        drop.reset();
        // The default messenger is a plain pointer to a member of this fixture, so it is cleared
        // before that member is destroyed.
        vexo::setDefaultMessenger(nullptr);
        bob.reset();
        // The clipboard belongs to the whole process; whatever a test put there would otherwise be
        // found by the next one.
        QApplication::clipboard()->clear();
        SessionTest::TearDown();
    }

    // Opens the chat page on the real wiring and returns once the stream is there and the drop
    // target is watching the window. Its ASSERTs only leave this function, so a test goes on after
    // a failed opening.
    void openChat() {
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(graph().shared_from_this(), id);
        };
        // `radialProgress` is read here, so a test that stands in for the overlay has to set it
        // before it calls openChat().
        context.attachments = chatAttachmentServices(
            ChatAttachmentWiring{.account = [this] { return graph().shared_from_this(); },
                                 .drop = drop.get(),
                                 .messenger = &messengers.app(),
                                 .toast = [this](const QString& text) { toasts << text; },
                                 .showRadialProgress = radialProgress,
                                 .openEnvelopeForm = {}});
        // Replaces just the picker of the real services, since no one can answer a file dialog
        // here. The current `picked` is passed as an argument to a lambda without captures, so the
        // task keeps its own copy.
        context.attachments.pickFile = [this](ChatPickKind) {
            return [](std::optional<ChatPickedFile> file)
                       -> QCoro::Task<std::optional<ChatPickedFile>> { co_return file; }(picked);
        };
        page = std::make_shared<ChatPage>(context, direct);
        test::showScreenIn(*page, *host);
        ASSERT_TRUE(waitUntil([&] { return view().stream() != nullptr; }, 20s));
        ASSERT_TRUE(waitUntil([&] { return drops->isWatchingWindow(); }, 20s))
            << "the drop target listens";
    }

    // Valid only after openChat(), which creates the page.
    ChatView& view() { return *page->view(); }

    // The contents of the messages a client holds in the direct dialog.
    static std::vector<proto::Content> contentsIn(AccountSession& account, const QString& dialog) {
        std::vector<proto::Content> contents;
        // A client that holds no list for the dialog gives an empty result, and contents that do
        // not parse are left out, so callers can poll this from the start.
        if (const auto* list = account.dialogServices().messages.find(dialog)) {
            for (const auto& held : *list) {
                if (auto content = proto::contentOf(held.content().toByteArray())) {
                    contents.push_back(std::move(*content));
                }
            }
        }
        return contents;
    }

    // The first file message bob holds with that name, once it is there.
    std::optional<proto::File> bobsFile(const QString& name) {
        std::optional<proto::File> found;
        // Polls for up to 90 seconds. On a timeout the check fails and nullopt is returned, so
        // callers assert the result before they read it.
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& content : contentsIn(bob->graph(), direct)) {
                    const auto* file = std::get_if<proto::ContentContentFile>(&content.content());
                    if (file && file->file.file().file().name() == name) {
                        found = file->file;
                    }
                }
                return found.has_value();
            },
            90s))
            << "bob never got " << name.toStdString();
        return found;
    }

    std::optional<proto::Image> bobsPhoto() {
        std::optional<proto::Image> found;
        // Unlike bobsFile() this cannot tell one photo from another, so it suits a test that sends
        // a single one.
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& content : contentsIn(bob->graph(), direct)) {
                    if (const auto* image =
                            std::get_if<proto::ContentContentImage>(&content.content())) {
                        found = image->image;
                    }
                }
                return found.has_value();
            },
            90s))
            << "bob never got a photo";
        return found;
    }

    // One drag event on the window, as the desktop delivers it.
    void dragOnWindow(QEvent::Type type, QPointF at, const QMimeData* data) {
        // The events go to the native window rather than to a widget, because that is what the
        // drop plug-in watches.
        QWindow& window = *host->windowHandle();
        // A leave event carries neither position nor data, so `at` and `data` are ignored. Any
        // type other than leave, drop and enter is sent as a move.
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&window, &leave);
        } else if (type == QEvent::Drop) {
            QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &dropped);
        } else if (type == QEvent::DragEnter) {
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
        } else {
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
        }
    }

    // Drags `urls` in over the stream (the cover shows), then drops them.
    void dropUrls(const QList<QUrl>& urls) {
        // One data object serves the whole gesture. It can live on the stack because sendEvent()
        // delivers before it returns.
        QMimeData data;
        data.setUrls(urls);
        const QPointF over(200, 300);
        dragOnWindow(QEvent::DragEnter, over, &data);
        dragOnWindow(QEvent::DragMove, over + QPointF(4, 4), &data);
        ChatDropCover* cover = view().attachments().dropCover();
        ASSERT_NE(cover, nullptr);
        // The hover travels from the plug-in over the channel to the chat, so the cover has to be
        // waited for even though the events were delivered directly.
        ASSERT_TRUE(waitUntil([&] { return cover->isVisible(); }, 20s))
            << "the cover shows while files hover";
        EXPECT_EQ(cover->geometry().top(), ChatView::kBarHeight) << "it leaves the bar free";
        dragOnWindow(QEvent::Drop, over + QPointF(4, 4), &data);
        // Waits only for the cover to go. Sending, or zipping a folder, may still be under way
        // when this returns.
        ASSERT_TRUE(waitUntil([&] { return !cover->isVisible(); }, 20s));
    }

    // Holds the files a test sends and is deleted with its contents when the fixture is destroyed.
    QTemporaryDir work;
    // Declared before the plug-ins and the drop receiver, and so destroyed after them.
    vexo::MessengerPair messengers;
    std::shared_ptr<orvane::ClipboardPlugin> clipboardPlugin =
        std::make_shared<orvane::ClipboardPlugin>();
    std::shared_ptr<orvane::DropPlugin> drops;
    std::shared_ptr<orvane::ImageProbePlugin> imageProbe =
        std::make_shared<orvane::ImageProbePlugin>();
    std::shared_ptr<orvane::VideoProbePlugin> videoProbe =
        std::make_shared<orvane::VideoProbePlugin>();
    std::unique_ptr<vexo::XDrop> drop;
    ChatContext context;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> host;
    std::optional<ChatPickedFile> picked;
    QStringList toasts;
    // The window's progress overlay, when the test stands in for it.
    decltype(ChatAttachmentWiring::showRadialProgress) radialProgress;
};

TEST_F(ChatAttachmentsE2eTest, APastedImageArrivesAsAPhotoOfItsSize) {
    openChat();
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the picture is copied to the clipboard.
    QPainter(&picture).fillRect(0, 0, 160, 120, Qt::red);
    QApplication::clipboard()->setImage(picture);
    const QString pasteFolder = PrivateTempRoot::open().folder(PrivateTempRoot::kPaste);
    // The folder may hold files from earlier pastes; this list is subtracted below so that only
    // new names are checked.
    const QStringList before = QDir(pasteFolder).entryList(QDir::Files);

    ComposerField& field = view().composer().field();
    field.setFocus();
    // Pastes through the keyboard shortcut, so the field's own key handling is part of what is
    // tested.
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);

    const auto photo = bobsPhoto();
    ASSERT_TRUE(photo);
    // The photo is prepared before it is sent, and 320 by 240 has to come out unchanged at the
    // other end.
    EXPECT_EQ(photo->file().width(), 320);
    EXPECT_EQ(photo->file().height(), 240);
    EXPECT_TRUE(view().composerText().text().isEmpty()) << "no text was pasted";
    // The picture went through a new file in the private folder for pastes.
    QStringList made = QDir(pasteFolder).entryList(QDir::Files);
    for (const QString& name : before) {
        made.removeAll(name);
    }
    for (const QString& name : made) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("paste_")) &&
                    name.endsWith(QStringLiteral(".png")))
            << name.toStdString();
    }
}

TEST_F(ChatAttachmentsE2eTest, PastedFileReferencesArriveAsDocuments) {
    openChat();
    const QString report = work.filePath(QStringLiteral("minutes.pdf"));
    const QByteArray bytes = randomAttachmentBytes(40'000, 11);
    writeAttachmentFile(report, bytes);
    // Allocated with new and not deleted here, because the clipboard takes ownership in
    // setMimeData().
    auto* data = new QMimeData;
    // The second reference names a file that does not exist; it must not keep the first one from
    // being sent.
    data->setUrls({QUrl::fromLocalFile(report),
                   QUrl::fromLocalFile(work.filePath(QStringLiteral("missing.pdf")))});
    QApplication::clipboard()->setMimeData(data);

    ComposerField& field = view().composer().field();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);

    const auto file = bobsFile(QStringLiteral("minutes.pdf"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->file().file().size(), bytes.size());
    EXPECT_TRUE(QFile::exists(report)) << "the user's own file stays where it was";
}

TEST_F(ChatAttachmentsE2eTest, ADroppedPdfAndADroppedFolderArriveAsDocuments) {
    openChat();
    const QString report = work.filePath(QStringLiteral("report.pdf"));
    const QByteArray bytes = randomAttachmentBytes(300'000, 5);
    writeAttachmentFile(report, bytes);
    // Returns when the cover has gone, so it is bobsFile() that waits for the upload and the
    // delivery.
    dropUrls({QUrl::fromLocalFile(report)});
    const auto pdf = bobsFile(QStringLiteral("report.pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->file().file().size(), bytes.size());

    const QString folder = work.filePath(QStringLiteral("Holiday"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/day1")));
    writeAttachmentFile(folder + QStringLiteral("/day1/notes.txt"), "sunny");
    writeAttachmentFile(folder + QStringLiteral("/plan.txt"), "beach");
    dropUrls({QUrl::fromLocalFile(folder)});
    // A folder cannot be sent as it is: it arrives as one zip named after it, here "Holiday" plus
    // ".zip".
    const auto zipped = bobsFile(QStringLiteral("Holiday.zip"));
    ASSERT_TRUE(zipped);
    EXPECT_GT(zipped->file().file().size(), 0);
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the dropped folder stays";
}

TEST_F(ChatAttachmentsE2eTest, ACancelledFolderZipSendsNothing) {
    openChat();
    const QString folder = work.filePath(QStringLiteral("Big"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Eight files of 8 MiB make 64 MiB of data that hardly compresses. The zip has to be still
    // running when the progress is looked for and cancelled; a small folder could be finished
    // before the click.
    for (int i = 0; i < 8; ++i) {
        writeAttachmentFile(folder + QStringLiteral("/part%1.bin").arg(i),
                            randomAttachmentBytes(8 * 1024 * 1024, 20 + i));
    }
    dropUrls({QUrl::fromLocalFile(folder)});
    // This test sets no `radialProgress`, so the chat shows a strip of its own, with the cancel
    // link inside it.
    ASSERT_TRUE(waitUntil([&] { return view().attachments().zipProgress() != nullptr; }, 20s));
    QWidget* strip = view().attachments().zipProgress();
    auto* cancel = strip->findChild<TextLinkButton*>();
    ASSERT_NE(cancel, nullptr);
    test::click(*cancel);
    ASSERT_TRUE(waitUntil([&] { return view().attachments().zipProgress() == nullptr; }, 60s))
        << "the progress goes when the zip ends";
    // Looks at the sender's own list, where a queued message would already be. Bob's list could be
    // empty merely because nothing had arrived yet.
    for (const auto& content : contentsIn(graph(), direct)) {
        EXPECT_FALSE(std::holds_alternative<proto::ContentContentFile>(content.content()))
            << "nothing was queued for the cancelled folder";
    }
    const QString zips = PrivateTempRoot::open().folder(PrivateTempRoot::kDrops);
    QStringList left;
    for (const QString& job : QDir(zips).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The loop goes through the subfolders of the drop folder and gathers the file names in
        // each, so a leftover Big.zip is found whichever of them it is in.
        left << QDir(zips + u'/' + job).entryList(QDir::Files);
    }
    EXPECT_FALSE(left.contains(QStringLiteral("Big.zip")));
}

TEST_F(ChatAttachmentsE2eTest, AFolderZipShowsItsProgressInTheWindowsOverlay) {
    struct Overlay {
        QString label;
        std::function<void()> cancel;
        double progress = 0;
        bool removed = false;
    };
    // Shared with the callbacks, which the chat may still hold and call after this test's local
    // variables are gone.
    auto overlay = std::make_shared<std::optional<Overlay>>();
    auto removals = std::make_shared<int>(0);
    // Set before openChat(), which passes it to the wiring. Without it the chat would show its own
    // strip.
    radialProgress = [overlay, removals](const QString& label, std::function<void()> onCancel,
                                         vexo::ValueEmitter<double>& progress) {
        *overlay = Overlay{label, std::move(onCancel), progress.value(), false};
        vexo::Unsubscribe follow = vexo::subscribe(
            progress, [overlay, &progress] { (*overlay)->progress = progress.value(); });
        // The returned function takes the overlay away. It also ends the subscription, which
        // refers to the chat's progress emitter and must not outlast it.
        return std::function<void()>([overlay, removals, follow = std::move(follow)] {
            ++*removals;
            (*overlay)->removed = true;
            follow();
        });
    };
    openChat();
    const QString folder = work.filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeAttachmentFile(folder + QStringLiteral("/plan.txt"), "mountains");
    dropUrls({QUrl::fromLocalFile(folder)});
    // The zip has to be complete before it can reach bob, so by now the overlay should have come
    // and gone.
    const auto zipped = bobsFile(QStringLiteral("Trip.zip"));
    ASSERT_TRUE(zipped);
    ASSERT_TRUE(overlay->has_value()) << "the zip showed in the overlay";
    EXPECT_EQ((*overlay)->label, l10n().compressingFolder());
    EXPECT_TRUE((*overlay)->cancel) << "the overlay can cancel the zip";
    EXPECT_TRUE((*overlay)->removed) << "the overlay goes when the zip ends";
    // Taking the overlay away twice would also leave `removed` true, so the calls are counted.
    EXPECT_EQ(*removals, 1);
    EXPECT_EQ(view().attachments().zipProgress(), nullptr) << "the chat shows no strip of its own";
}

TEST_F(ChatAttachmentsE2eTest, TheFileTileSendsThePickedDocument) {
    openChat();
    const QString path = work.filePath(QStringLiteral("budget.xlsx"));
    const QByteArray bytes = randomAttachmentBytes(12'345, 3);
    writeAttachmentFile(path, bytes);
    picked = ChatPickedFile{path, QStringLiteral("budget.xlsx"), std::nullopt, std::nullopt, false};

    // The toggle shows beside an empty composer the user is not typing in.
    view().composer().field().clearFocus();
    settleAttachments();
    ComposerGlyphButton* toggle = view().composer().attachButton();
    ASSERT_TRUE(toggle && toggle->isVisible());
    test::click(*toggle);
    ChatAttachments& attachments = view().attachments();
    // This fixture has no fake time, so the growth is waited for: the area must hold the smallest
    // composer plus the whole panel before a tile is looked up and clicked.
    ASSERT_TRUE(waitUntil([&] {
        return attachments.mediaPanel() && attachments.mediaPanel()->isVisible() &&
               view().composerArea().height() >=
                   ChatView::kComposerMinHeight + attachments.mediaPanel()->sizeHint().height();
    }));
    // The label comes from the current localization, so the lookup works in whatever language the
    // test runs.
    MediaPanelTile* tile = tileLabelled(*attachments.mediaPanel(), l10n().mediaFile());
    ASSERT_NE(tile, nullptr);
    test::click(*tile);

    const auto file = bobsFile(QStringLiteral("budget.xlsx"));
    ASSERT_TRUE(file);
    // 12,345 bytes were written, and the same size must be stated in the message that bob holds.
    EXPECT_EQ(file->file().file().size(), bytes.size());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

#pragma once

#include "app/models/chat_actions/chat_paste.h"
#include "app/models/chat_actions/envelope_landings.h"
#include "app/services/outgoing_media.h"
#include "app/services/picker_drawings.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/drop_cover.h"
#include "vexo/src/anim/animated_double.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/drop/x_drop.h"
#include "vexo/src/drop/x_drop_region.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vexo {
class ComposeEntry;
struct ComposeOrigin;
} // namespace vexo

namespace tovik {

class ChatViewModel;
class ChatZipProgressStrip;
class ComposerTextController;

// A file chosen in the file dialog.
struct ChatPickedFile {
    QString path;
    QString name;
    std::optional<QString> mimeType;
    std::optional<QByteArray> bookmark;
    bool isTemporaryCopy = false;
};

// Which files the file dialog offers: the album tile's photos and videos, or any file.
enum class ChatPickKind { photoOrVideo, anyFile };

// What the compose step's items answer. Picked, pasted and dropped media take the composer's
// reply as they go (and the composer lets it go); the media of a message being edited answer
// that message, or nothing while it has no id yet, and leave the composer's reply alone.
struct ChatComposeReply {
    static ChatComposeReply composers() { return {}; }
    static ChatComposeReply to(std::optional<std::int64_t> messageId) { return {false, messageId}; }

    bool fromComposer = true;
    std::optional<std::int64_t> messageId;
};

// A photo or video on its way through the compose step (in) and out of it (to send).
struct ChatComposeItem {
    QString path;
    QString name;
    bool isVideo = false;
    bool isTemporaryCopy = false;
    // Out of the compose page: what is sent in place of the file as it is (the rendered photo,
    // the video with its edits), and the item's caption.
    std::shared_ptr<const OutgoingMedia> prepared;
    std::optional<proto::Text> caption;
    // The platform's bookmark of the file, when the drop or the file dialog handed one.
    std::optional<QByteArray> bookmark;
    // A picker pick: the compose entry the picker keeps for its asset, lent to the compose page
    // so that its caption and edits are there again when the page reopens on it.
    std::shared_ptr<vexo::ComposeEntry> entry;
    // With `entry`: the drawings of the picker that lent it, told of each drawing a send takes.
    std::shared_ptr<PickerDrawings> pickerDrawings;
    // A picker pick: the tiles the compose page flies out of and back into (the same for every
    // item of one hand-off).
    std::shared_ptr<const vexo::ComposeOrigin> origin;

    friend bool operator==(const ChatComposeItem&, const ChatComposeItem&) = default;
};

enum class ChatOutgoingKind { photo, video, document };

// One file for the outgoing queue of the chat's dialog.
struct ChatOutgoingFile {
    ChatOutgoingKind kind = ChatOutgoingKind::document;
    QString path;
    QString name;
    bool isTemporaryCopy = false;
    std::optional<std::int64_t> replyTo;
    std::shared_ptr<const OutgoingMedia> prepared;
    std::optional<proto::Text> caption;
};

// Where the compose step hands the items the user confirmed while its page still shows:
// `enqueue` queues them in order and answers, item by item, the client id of its queued message
// or none when it could not be queued; `bubbleFor` finds where the bubble's media for a client id
// shows on screen (global coordinates; none while it is not laid out), for the page's flight
// into it.
struct ChatComposeSends {
    std::function<QCoro::Task<std::vector<std::optional<QString>>>(
        std::vector<ChatComposeItem> items)>
        enqueue;
    std::function<std::optional<QRectF>(const QString& clientId)> bubbleFor;
};

// What the chat screen lends a drop of files: its compose step (answering whether anything was
// sent) and its zip progress (answering what hides it again).
struct ChatDropHooks {
    std::function<QCoro::Task<bool>(std::vector<ChatComposeItem> media)> composeAndSend;
    std::function<std::function<void()>(const vexo::XZipJob& job)> showZipProgress;
};

// The envelope form's way back to the chat: the bubble of the envelope message it just sent.
using ChatEnvelopeLander = std::function<QCoro::Task<EnvelopeBubbleSlot>(std::int64_t messageId)>;

// What the chat screen's attachments need of the application. Every member may be empty: what
// needs it is then absent (no drop target without `drop`, no envelope tile without
// `envelopeGroup`) or does nothing.
struct ChatAttachmentServices {
    // Drag events over the window and folder zips.
    vexo::XDrop* drop = nullptr;
    // The file dialog: the chosen file, none when the user cancelled.
    std::function<QCoro::Task<std::optional<ChatPickedFile>>(ChatPickKind kind)> pickFile;
    // The media picker behind the album tile; it hands its picks to `send` (the compose step
    // and the queue, answering whether anything was sent). Without it the album tile opens the
    // file dialog.
    std::function<void(std::function<QCoro::Task<bool>(std::vector<ChatComposeItem>)> send)>
        pickMedia;
    // The compose step for photos and videos: hands what the user confirmed to `sends`, and
    // answers false when the user dismissed it.
    std::function<QCoro::Task<bool>(std::vector<ChatComposeItem> items, ChatComposeSends sends)>
        compose;
    // Queues a file in the dialog; the client id of a queued photo or video, none for a document
    // or when it could not be queued.
    std::function<QCoro::Task<std::optional<QString>>(const QString& dialogId,
                                                      const ChatOutgoingFile& file)>
        send;
    // Sends dropped (or pasted) files and folders: documents at once, folders zipped, photos
    // and videos through the hooks' compose step (without one, as they are).
    std::function<QCoro::Task<void>(QString dialogId, QList<vexo::XDropFile> items,
                                    ChatDropHooks hooks)>
        sendDrops;
    std::function<QCoro::Task<QList<vexo::XClipboardFile>>()> readClipboardFiles;
    std::function<QCoro::Task<std::optional<QByteArray>>()> readClipboardImage;
    // Writes pasted PNG bytes to a new private temporary file: its path (throws when it cannot).
    std::function<QString(const QByteArray& png)> writePastedImage;
    // The group whose red envelopes the user may send from this dialog (a group the user owns
    // or administers and still belongs to); none otherwise.
    std::function<std::optional<std::int64_t>(const QString& dialogId)> envelopeGroup;
    // Opens the envelope form of the group through the application's routes.
    std::function<void(const QString& dialogId, std::int64_t gid, ChatEnvelopeLander land)>
        openEnvelopeForm;
};

// The chat screen's attachments: the attachment toggle and its media panel under the composer,
// the media half of Ctrl+V, the drop target over the chat with its cover and folder-zip
// progress, the notice that replaces the composer when the user cannot write, and the landings
// of sent red envelopes. The chat view owns it and calls its layout hooks.
class ChatAttachments final : public vexo::HasWeak {
public:
    struct Host {
        QWidget& view;
        QWidget& composerArea;
        ChatViewModel& model;
        // What changes the dialog's messages (the model's diff follows them).
        std::vector<vexo::Emitter*> dialogChanges;
        ComposerTextController& text;
        const ChatAttachmentServices& services;
        std::function<void(const QString& text)> toast;
        // Lays the view out again (the panel grows, the notice comes or goes).
        std::function<void()> relayout;
        // Closes the chat screen (the notice's "Back to chats").
        std::function<void()> close;
        // Where the media of a queued message's bubble shows (global), by its client id.
        std::function<std::optional<QRectF>(const QString& clientId)> bubbleFor;
    };

    explicit ChatAttachments(Host host);
    ~ChatAttachments();
    ChatAttachments(const ChatAttachments&) = delete;
    ChatAttachments& operator=(const ChatAttachments&) = delete;

    // The composer's attachment toggle and media paste.
    void fillComposer(Composer::Settings& settings);
    void setComposer(Composer* composer);

    // Layout, from the chat view's: the input row's height (the notice's while it replaces the
    // composer), the media panel under it inside the composer area (answers its shown height),
    // and the overlays over the view below its bar.
    int placeInputRow(int composerHeight, int width, bool wide);
    int placePanel(int top, int width);
    void placeOverlays(int barHeight);

    // Whether the user cannot write here, and why: the notice shows instead of the composer.
    void refreshNotice(bool removedFromGroup, bool mutedForMe);

    void toggleMediaPanel();
    bool mediaPanelOpen() const { return _panelOpen; }
    InlineMediaPanel* mediaPanel() const { return _panel; }
    ComposerNotice* notice() const { return _notice; }
    ChatDropCover* dropCover() const { return _cover; }
    vexo::XDropRegion* dropRegion() const { return _region; }
    QWidget* zipProgress() const;

    void onMediaPanelAction(MediaPanelResult result);
    QCoro::Task<void> pickFromFiles(ChatPickKind kind);
    // Sends what the clipboard holds; true when anything was taken.
    QCoro::Task<bool> attemptClipboardPaste();
    // Drops are taken while the screen is active and the user may write here.
    bool dropsEnabled() const;
    void sendDroppedFiles(QList<vexo::XDropFile> items);
    // Queues composed photos and videos in order as answers to `reply`; item by item, the client
    // id of its queued message, none for one that could not be queued.
    QCoro::Task<std::vector<std::optional<QString>>>
    sendComposed(std::vector<ChatComposeItem> items, ChatComposeReply reply);
    // Where the media of the bubble of the message with this client id shows, once laid out.
    std::optional<QRectF> bubbleForClientId(const QString& clientId) const;
    // The compose step, which hands what it confirms to `sendComposed`; not awaited.
    void beginSendsThroughCompose(std::vector<ChatComposeItem> items,
                                  ChatComposeReply reply = ChatComposeReply::composers());
    // The bubble of a just-sent envelope message, now or when it arrives.
    QCoro::Task<EnvelopeBubbleSlot> landEnvelope(std::int64_t messageId);

private:
    QString dialogId() const;
    QCoro::Task<bool> composeAndSend(std::vector<ChatComposeItem> items,
                                     ChatComposeReply reply = ChatComposeReply::composers());
    ChatComposeSends composeSends(ChatComposeReply reply);
    ChatDropHooks dropHooks();
    std::function<void()> showZipProgress(const vexo::XZipJob& job);
    void setPanelOpen(bool open);
    void paintPanelBackground();
    void completeLandings();
    void buildDropTarget();
    void setHovering(bool hovering);

    Host _host;
    vexo::Dispose _listening;
    QPointer<Composer> _composer;
    QPointer<InlineMediaPanel> _panel;
    bool _panelOpen = false;
    vexo::AnimatedDouble _panelShown;
    QPointer<ComposerNotice> _notice;
    bool _noticeRemoved = false;
    bool _composerHiddenByNotice = false;
    QPointer<vexo::XDropRegion> _region;
    QPointer<ChatDropCover> _cover;
    QPointer<ChatZipProgressStrip> _zipStrip;
    ChatPaste _paste;
    EnvelopeLandings _landings;
    std::set<std::int64_t> _landingIds;
};

} // namespace tovik

/*
 * Handles whatever a chat screen sends besides typed text: picked, pasted and dropped files, and
 * envelopes. Images and videos go through a compose step, picked documents are sent at once, and
 * drops are handed to a service along with hooks back into this object. It also owns the widgets
 * around the composer, namely the media panel, the notice that replaces the composer, the drop
 * cover and the zip progress strip, and tells the host when to lay them out again. Service
 * callbacks are optional and tested before use. Work that outlives a call holds this object
 * weakly, since the screen can close during a wait.
 */
#include "app/pages/chat/chat_attachments.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/models/asset.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_zip_progress_strip.h"
#include "app/widgets/drop_cover.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/drop/x_drop_region.h"
#include "vexo/src/ui/lifetime.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace tovik {
namespace {

// Created at first use and shared by the functions of this file.
const vexo::Logger& chatAttachmentsLog() {
    static const vexo::Logger logger = vexo::Log::tag(QStringLiteral("attachments"));
    return logger;
}

EnvelopeBubbleSlot attachmentsEnvelopeSlotOf(const MessageSection& section) {
    return EnvelopeBubbleSlot{chatEnvelopeBubbleKey(section)};
}

// Connects the paste logic to this screen. The callbacks hold plain references to the owner, the
// services and the model, so they must not be called after those are gone.
ChatPaste::Host chatPasteHost(ChatAttachments& owner, const ChatAttachmentServices& services,
                              ChatViewModel& model) {
    ChatPaste::Host host;
    host.readFiles = [&services]() -> QCoro::Task<QList<vexo::XClipboardFile>> {
        // A missing reader counts as a clipboard without files; the image reader below treats its
        // own absence the same way.
        if (!services.readClipboardFiles) {
            co_return {};
        }
        co_return co_await services.readClipboardFiles();
    };
    host.readImage = [&services]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!services.readClipboardImage) {
            co_return std::nullopt;
        }
        co_return co_await services.readClipboardImage();
    };
    host.open = [&model] { return !model.closed(); };
    // Pasted files take the same route as dropped ones, including its test that the chat accepts
    // drops. They are marked as not being temporary copies, so the user's own files are not taken
    // for scratch files.
    host.sendFiles = [&owner](QList<vexo::XClipboardFile> files) -> QCoro::Task<void> {
        QList<vexo::XDropFile> items;
        for (const auto& file : files) {
            items.append(vexo::XDropFile{.path = file.path,
                                         .name = file.name,
                                         .mimeType = std::nullopt,
                                         .bookmark = file.bookmark,
                                         .isTemporaryCopy = false,
                                         .isDirectory = false});
        }
        owner.sendDroppedFiles(std::move(items));
        co_return;
    };
    host.writeImage = [&services](const QByteArray& png) {
        if (!services.writePastedImage) {
            throw std::runtime_error("pasted images cannot be stored here");
        }
        return services.writePastedImage(png);
    };
    host.composeImage = [&owner](QString path) -> QCoro::Task<void> {
        const QString name = QFileInfo(path).fileName();
        // The last two values say that the item is not a video and that it is a temporary copy, as
        // the picture was written to disk just for this paste.
        owner.beginSendsThroughCompose({ChatComposeItem{path, name, false, true}});
        co_return;
    };
    return host;
}

} // namespace

// The paste host refers to members of _host, so _host has to be constructed before _paste.
// Subscriptions are collected in _listening, which lets the destructor end them together.
ChatAttachments::ChatAttachments(Host host)
    : _host(std::move(host))
    , _panelShown(0, 0, motion().sheet.duration())
    , _paste(chatPasteHost(*this, _host.services, _host.model)) {
    _listening.addDispose(vexo::subscribe(_panelShown, [this] {
        // The panel stays visible while it slides shut and is hidden once the value reaches 0. The
        // test of _panelOpen is needed because an opening panel starts at 0 too.
        if (_panel && _panelShown.current() <= 0 && !_panelOpen) {
            _panel->hide();
        }
        _host.relayout();
    }));
    // The live diff adds sections when the dialog changes (the model hears it first) and when
    // a load ends (the model tells).
    _listening.addDispose(vexo::subscribe(_host.model, [this] { completeLandings(); }));
    for (vexo::Emitter* source : _host.dialogChanges) {
        _listening.addDispose(vexo::subscribe(*source, [this] { completeLandings(); }));
    }
    _listening.addDispose(vexo::subscribe(_host.model.removedFromGroup(), [this] {
        if (_region) {
            // Keeps the drop region in step with membership, so drops are refused after a removal
            // and accepted again if the mark is lifted.
            _region->setDropsEnabled(!_host.model.removedFromGroup().value());
        }
    }));
    _listening.addDispose(vexo::subscribe(theme(), [this] { paintPanelBackground(); }));
    buildDropTarget();
}

// Runs at each opening and at each theme change. The panel fills its own background, so an old
// palette would leave it in the former theme's colour.
void ChatAttachments::paintPanelBackground() {
    if (!_panel) {
        return;
    }
    QPalette colours = _panel->palette();
    colours.setColor(QPalette::Window, designColors().palette().surface);
    _panel->setPalette(colours);
}

ChatAttachments::~ChatAttachments() {
    // Comes first, so that no change signal runs a callback on a half-destroyed object.
    _listening.dispose();
    // An envelope form still waiting for its bubble closes on its own.
    _landings.failAll();
    // Each of these may be null, when it was not created or has already gone, and deleting null
    // does nothing.
    delete _region.data();
    delete _cover.data();
    delete _zipStrip.data();
}

QString ChatAttachments::dialogId() const {
    return _host.model.dialog().dialogId();
}

// The callbacks capture this object directly, so the composer must not call them after it is
// destroyed.
void ChatAttachments::fillComposer(Composer::Settings& settings) {
    settings.onToggleMediaPanel = [this] { toggleMediaPanel(); };
    settings.onPaste = [this]() -> QCoro::Task<std::optional<bool>> {
        const bool pasted = co_await attemptClipboardPaste();
        co_return pasted;
    };
    // The key route has nobody waiting for an answer, so the paste is detached; onPaste reports
    // whether something was taken.
    settings.onPasteKey = [this] { vexo::detach(attemptClipboardPaste()); };
}

void ChatAttachments::setComposer(Composer* composer) {
    _composer = composer;
}

// ---- media panel

void ChatAttachments::toggleMediaPanel() {
    setPanelOpen(!_panelOpen);
}

// The one place that changes _panelOpen. Asking for the state it already has returns early,
// without a rebuild or a new layout.
void ChatAttachments::setPanelOpen(bool open) {
    if (open == _panelOpen) {
        return;
    }
    // Set before _panelShown changes, because the listener on that value reads this flag to decide
    // whether to hide the panel.
    _panelOpen = open;
    if (open) {
        // Built at each opening: whether the envelope tile belongs there may have changed.
        delete _panel.data();
        std::function<void()> onEnvelope;
        // The envelope tile needs both callbacks and a group for this dialog. Otherwise the
        // function stays empty and is passed to the panel that way.
        if (_host.services.envelopeGroup && _host.services.openEnvelopeForm &&
            _host.services.envelopeGroup(dialogId())) {
            onEnvelope = [this] { onMediaPanelAction(MediaPanelResult::envelope); };
        }
        _panel = new InlineMediaPanel([this] { onMediaPanelAction(MediaPanelResult::album); },
                                      [this] { onMediaPanelAction(MediaPanelResult::file); },
                                      std::move(onEnvelope), &_host.composerArea);
        _panel->setObjectName(QStringLiteral("ChatMediaPanel"));
        // The stream runs under the composer area: the panel hides it like the composer does.
        _panel->setAutoFillBackground(true);
        paintPanelBackground();
        _panel->show();
    }
    if (_composer) {
        _composer->setMediaPanelOpen(open);
    }
    // Moves the shown part towards 1 or 0. The listener set up in the constructor asks for a new
    // layout as the value changes.
    _panelShown.setValue(open ? 1 : 0);
    _host.relayout();
}

// Places the notice or leaves the row to the composer, and returns the height the row takes: the
// given composer height, or the notice's height at this width.
int ChatAttachments::placeInputRow(int composerHeight, int width, bool wide) {
    if (!_notice) {
        // Shows the composer again only if the notice had hidden it. The exchange clears the mark
        // in the same step, so a composer hidden for another reason stays hidden.
        if (_composer && std::exchange(_composerHiddenByNotice, false)) {
            _composer->show();
        }
        return composerHeight;
    }
    // The mark is set only when this call does the hiding. On later layouts the composer is
    // already hidden and the mark keeps its value.
    if (_composer && !_composer->isHidden()) {
        _composer->hide();
        _composerHiddenByNotice = true;
    }
    _notice->setWide(wide);
    const int height = _notice->heightForWidth(width);
    _notice->setGeometry(0, 0, width, height);
    _notice->raise();
    return height;
}

// Returns the height to reserve for the panel, which is 0 without a panel or while a notice stands
// in for the composer.
int ChatAttachments::placePanel(int top, int width) {
    if (!_panel || _notice) {
        return 0;
    }
    const int full = _panel->sizeHint().height();
    _panel->setGeometry(0, top, width, full);
    // The panel keeps its full height and only the reserved part grows. With a full height of 200
    // and a shown value of 0.25, 50 is returned; the clamp keeps the result between 0 and 200.
    return static_cast<int>(std::round(full * std::clamp(_panelShown.current(), 0.0, 1.0)));
}

// Lays the drop region over the whole view, the cover below the top bar and the zip strip just
// above the composer area. The strip is raised last, so it lies over the cover.
void ChatAttachments::placeOverlays(int barHeight) {
    const QRect all = _host.view.rect();
    if (_region) {
        _region->setGeometry(all);
    }
    // Moves only the top edge. A view 800 high with a bar of 56 gives a cover that starts at 56
    // and is 744 high.
    const QRect below = all.adjusted(0, barHeight, 0, 0);
    if (_cover) {
        _cover->setGeometry(below);
        _cover->raise();
    }
    if (_zipStrip) {
        const int height = _zipStrip->sizeHint().height();
        // The composer area must have its geometry by now. With its top at 700 and a strip 40
        // high, the strip is placed at 660.
        const int bottom = _host.composerArea.geometry().top();
        _zipStrip->setGeometry(0, bottom - height, all.width(), height);
        _zipStrip->raise();
    }
}

// Shows one notice at most, and removal from the group takes precedence over being muted when both
// hold.
void ChatAttachments::refreshNotice(bool removedFromGroup, bool mutedForMe) {
    const bool shown = removedFromGroup || mutedForMe;
    if (!shown) {
        if (_notice) {
            // Hidden at once and deleted later from the event loop. The pointer is cleared first,
            // so the layout that follows brings the composer back.
            _notice->hide();
            _notice->deleteLater();
            _notice = nullptr;
            _host.relayout();
        }
        return;
    }
    // A notice of the right kind is kept. One is rebuilt when the reason changes, for instance
    // from muted to removed.
    if (_notice && _noticeRemoved == removedFromGroup) {
        return;
    }
    delete _notice.data();
    _noticeRemoved = removedFromGroup;
    if (removedFromGroup) {
        _notice = new ComposerNotice(Phrase(&AppLocalizations::noLongerGroupMember),
                                     ComposerNotice::Action{Phrase(&AppLocalizations::backToChats),
                                                            [close = _host.close] {
                                                                if (close) {
                                                                    close();
                                                                }
                                                            }},
                                     false, &_host.composerArea);
    } else {
        _notice = new ComposerNotice(Phrase(&AppLocalizations::mutedCannotSend), std::nullopt,
                                     false, &_host.composerArea);
    }
    _notice->setObjectName(QStringLiteral("ChatComposerNotice"));
    _notice->show();
    // Nothing can be attached while the notice stands. This call returns early if the panel is
    // already closed, so the layout request after it is still needed.
    setPanelOpen(false);
    _host.relayout();
}

// Closes the panel, then starts the chosen action. The album entry falls back to the file picker,
// limited to photos and videos, when there is no media picker.
void ChatAttachments::onMediaPanelAction(MediaPanelResult result) {
    setPanelOpen(false);
    switch (result) {
    case MediaPanelResult::album:
        if (_host.services.pickMedia) {
            _host.services.pickMedia(
                [self = vexo::weak(this)](std::vector<ChatComposeItem> items) -> QCoro::Task<bool> {
                    // The picker may answer after the screen has closed; false then tells it that
                    // nothing was sent.
                    if (!self) {
                        co_return false;
                    }
                    co_return co_await self->composeAndSend(std::move(items));
                });
        } else {
            vexo::detach(pickFromFiles(ChatPickKind::photoOrVideo));
        }
        break;
    case MediaPanelResult::file:
        vexo::detach(pickFromFiles(ChatPickKind::anyFile));
        break;
    case MediaPanelResult::envelope: {
        // The group is asked for again, because it may have changed since the panel was built.
        const auto gid =
            _host.services.envelopeGroup ? _host.services.envelopeGroup(dialogId()) : std::nullopt;
        if (gid && _host.services.openEnvelopeForm) {
            _host.services.openEnvelopeForm(
                dialogId(), *gid, [self = vexo::weak(this)](std::int64_t messageId) {
                    if (!self) {
                        // Thrown to the form that called back, as there is no longer a bubble it
                        // could land in.
                        throw std::runtime_error("the chat screen has closed");
                    }
                    return self->landEnvelope(messageId);
                });
        }
        break;
    }
    }
}

// ---- sending

QCoro::Task<void> ChatAttachments::pickFromFiles(ChatPickKind kind) {
    if (!_host.services.pickFile) {
        co_return;
    }
    const auto self = vexo::weak(this);
    // Read before the wait, so the document goes to the chat in which the picking began and the id
    // needs no live screen.
    const QString dialog = dialogId();
    std::optional<ChatPickedFile> picked;
    try {
        picked = co_await _host.services.pickFile(kind);
    } catch (const std::exception&) {
        chatAttachmentsLog().w("file pick failed", std::current_exception());
        if (self && _host.toast) {
            _host.toast(l10n().attachmentSendFailed());
        }
        co_return;
    }
    if (!self || !picked || picked->path.isEmpty()) {
        co_return; // cancelled
    }
    // Takes the name from the path when the picker gives none: "/tmp/a.png" becomes "a.png". The
    // kind test below depends on this name.
    const QString name = picked->name.isEmpty() ? QFileInfo(picked->path).fileName() : picked->name;
    const bool image = isImageFile(name, picked->mimeType);
    if (image || isVideoFile(name, picked->mimeType)) {
        ChatComposeItem item{picked->path, name, !image, picked->isTemporaryCopy};
        item.bookmark = picked->bookmark;
        beginSendsThroughCompose({std::move(item)});
        co_return;
    }
    if (_host.services.send) {
        // A document goes at once, without the compose step and without a reply.
        vexo::detach(_host.services.send(
            dialog, ChatOutgoingFile{ChatOutgoingKind::document, picked->path, name,
                                     picked->isTemporaryCopy, std::nullopt}));
    }
}

// For callers that do not need the result. Those that must know whether anything was sent await
// composeAndSend themselves.
void ChatAttachments::beginSendsThroughCompose(std::vector<ChatComposeItem> items,
                                               ChatComposeReply reply) {
    vexo::detach(composeAndSend(std::move(items), reply));
}

// Opens the compose step and passes on its answer. False is also the result when no such step is
// available.
QCoro::Task<bool> ChatAttachments::composeAndSend(std::vector<ChatComposeItem> items,
                                                  ChatComposeReply reply) {
    if (!_host.services.compose) {
        co_return false;
    }
    auto composing = _host.services.compose(std::move(items), composeSends(reply));
    const bool sent = co_await std::move(composing);
    co_return sent;
}

// Builds the two callbacks the compose page works with: one queues the items, the other finds the
// bubble of a queued item. Both do without the screen if it closes first.
ChatComposeSends ChatAttachments::composeSends(ChatComposeReply reply) {
    const auto self = vexo::weak(this);
    ChatComposeSends sends;
    // The page hands its items over before it closes, so that it can fly into their bubbles.
    sends.enqueue = [self, reply](std::vector<ChatComposeItem> composed)
        -> QCoro::Task<std::vector<std::optional<QString>>> {
        if (!self) {
            // The chat went away: nothing is queued.
            co_return std::vector<std::optional<QString>>(composed.size());
        }
        auto sending = self->sendComposed(std::move(composed), reply);
        std::vector<std::optional<QString>> ids = co_await std::move(sending);
        co_return ids;
    };
    sends.bubbleFor = [self](const QString& clientId) -> std::optional<QRectF> {
        return self ? self->bubbleForClientId(clientId) : std::nullopt;
    };
    return sends;
}

// Gives nothing if the host has no lookup, or if the lookup finds no bubble for this client id.
std::optional<QRectF> ChatAttachments::bubbleForClientId(const QString& clientId) const {
    return _host.bubbleFor ? _host.bubbleFor(clientId) : std::nullopt;
}

QCoro::Task<std::vector<std::optional<QString>>>
ChatAttachments::sendComposed(std::vector<ChatComposeItem> items, ChatComposeReply reply) {
    std::vector<std::optional<QString>> ids;
    if (!_host.services.send) {
        co_return std::vector<std::optional<QString>>(items.size());
    }
    std::optional<std::int64_t> replyTo = reply.messageId;
    // With fromComposer set, the composer's reply replaces the given one. If the composer holds
    // none, the given id stays. The composer's reply is cleared either way, so it does not attach
    // to the next message.
    if (reply.fromComposer) {
        if (const auto& composers = _host.text.reply.value()) {
            replyTo = composers->id;
        }
        _host.text.clearReply();
    }
    // What one sends shows at the newest end, wherever the chat was scrolled to, as with a text.
    _host.model.controller().setAnchor(StreamAnchor::bottom);
    // Everything is taken from this screen before the first wait: the sends go on when it
    // closes meanwhile.
    const auto send = _host.services.send;
    const QString dialog = dialogId();
    // Sends run one after another, each awaited before the next begins. This keeps the order of
    // the items, and ids[i] belongs to items[i].
    for (const ChatComposeItem& item : items) {
        auto sending = send(dialog, ChatOutgoingFile{item.isVideo ? ChatOutgoingKind::video
                                                                  : ChatOutgoingKind::photo,
                                                     item.path, item.name, item.isTemporaryCopy,
                                                     replyTo, item.prepared, item.caption});
        ids.push_back(co_await std::move(sending));
    }
    co_return ids;
}

// Tries the clipboard and tells whether something was taken. A failure is logged and, if the
// screen is still there, shown as a toast; the answer is then false.
QCoro::Task<bool> ChatAttachments::attemptClipboardPaste() {
    const auto self = vexo::weak(this);
    try {
        const bool taken = co_await _paste.attempt();
        co_return taken;
    } catch (const std::exception&) {
        chatAttachmentsLog().w("paste failed", std::current_exception());
        if (self && _host.toast) {
            _host.toast(l10n().attachmentSendFailed());
        }
    }
    co_return false;
}

// ---- the drop target

void ChatAttachments::buildDropTarget() {
    // Without a drop service neither widget exists, which is why other methods test _cover and
    // _region before use.
    if (!_host.services.drop) {
        return;
    }
    _cover = new ChatDropCover(&_host.view);
    _cover->hide();
    _region = new vexo::XDropRegion(
        *_host.services.drop,
        vexo::XDropRegion::Callbacks{.onDrop =
                                         [this](const QList<vexo::XDropFile>& items) {
                                             // A drop ends the hover, so the cover goes before the
                                             // files are handled.
                                             setHovering(false);
                                             if (!items.isEmpty()) {
                                                 sendDroppedFiles(items);
                                             }
                                         },
                                     .onEnter = [this] { setHovering(true); },
                                     .onLeave = [this] { setHovering(false); }},
        &_host.view);
    _region->setObjectName(QStringLiteral("ChatDropRegion"));
    // The region only tells where the drag is; the chat under it keeps the clicks.
    _region->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sets the starting state; later changes arrive through the subscription made in the
    // constructor.
    _region->setDropsEnabled(!_host.model.removedFromGroup().value());
    _region->show();
    _region->lower();
}

// The shared test for showing the cover and for taking files: the chat is active, still open, and
// the user has not been removed from the group.
bool ChatAttachments::dropsEnabled() const {
    return _host.model.active() && !_host.model.closed() && !_host.model.removedFromGroup().value();
}

void ChatAttachments::setHovering(bool hovering) {
    if (!_cover) {
        return;
    }
    // Entering is ignored while drops are not allowed. Leaving stays false whatever the test says,
    // so a cover already shown can be taken down.
    hovering = hovering && dropsEnabled();
    if (hovering == _cover->isVisible()) {
        return;
    }
    if (hovering) {
        // Taken while the cover is still hidden, so that the cover is not part of the picture it
        // shows.
        _cover->grabBackdrop();
        _cover->show();
        _cover->raise();
    } else {
        _cover->hide();
    }
}

// Shared entry for dropped and pasted files. It tests again whether drops are allowed, since the
// state can change between the hover and the drop.
void ChatAttachments::sendDroppedFiles(QList<vexo::XDropFile> items) {
    if (items.isEmpty() || !dropsEnabled() || !_host.services.sendDrops) {
        return;
    }
    vexo::detach(_host.services.sendDrops(dialogId(), std::move(items), dropHooks()));
}

// Gives the drop service its way back into the screen. Both hooks hold it weakly: after it closes,
// composing answers false and progress returns an empty function.
ChatDropHooks ChatAttachments::dropHooks() {
    const auto self = vexo::weak(this);
    ChatDropHooks hooks;
    hooks.composeAndSend = [self](std::vector<ChatComposeItem> media) -> QCoro::Task<bool> {
        if (!self) {
            co_return false;
        }
        co_return co_await self->composeAndSend(std::move(media));
    };
    hooks.showZipProgress = [self](const vexo::XZipJob& job) -> std::function<void()> {
        if (!self) {
            return {};
        }
        return self->showZipProgress(job);
    };
    return hooks;
}

// Shows the progress of one zip job and returns the function that takes the strip down. A strip
// from an earlier job is replaced.
std::function<void()> ChatAttachments::showZipProgress(const vexo::XZipJob& job) {
    delete _zipStrip.data();
    _zipStrip = new ChatZipProgressStrip(job, &_host.view);
    _zipStrip->show();
    _host.relayout();
    // The pointer clears itself when its strip is deleted, so the closer of an earlier job does
    // nothing and leaves a newer strip alone.
    return [strip = QPointer<ChatZipProgressStrip>(_zipStrip)] { delete strip.data(); };
}

QWidget* ChatAttachments::zipProgress() const {
    return _zipStrip;
}

// ---- envelope landings

QCoro::Task<EnvelopeBubbleSlot> ChatAttachments::landEnvelope(std::int64_t messageId) {
    _host.model.controller().setAnchor(StreamAnchor::bottom);
    std::optional<EnvelopeBubbleSlot> shown;
    // If the message already has a section, its slot is passed along at once. Otherwise the id is
    // noted, and completeLandings reports it when the section appears.
    if (const auto section = _host.model.sectionOf(messageId)) {
        shown = attachmentsEnvelopeSlotOf(*section);
    } else {
        _landingIds.insert(messageId);
    }
    return _landings.land(messageId, shown);
}

// Runs at each change of the model or of the dialog's sources and settles the landings whose
// message now has a section. The others stay noted for the next change.
void ChatAttachments::completeLandings() {
    for (auto it = _landingIds.begin(); it != _landingIds.end();) {
        const auto section = _host.model.sectionOf(*it);
        if (!section) {
            ++it;
            continue;
        }
        // The id is copied and its entry erased before the landing is reported, because the
        // iterator no longer refers to it afterwards. Erasing first also means the id is reported
        // once.
        const std::int64_t id = *it;
        it = _landingIds.erase(it);
        _landings.arrived(id, attachmentsEnvelopeSlotOf(*section));
    }
}

} // namespace tovik

/*
 * Drives the actions on a chat's messages: the menu of one message, the bar shown while several
 * are selected, and the banner of the newest pin. levelOf and deleteLevel turn the choices for a
 * message into menu entries, showMenu puts them on screen and keeps the message's key held in the
 * target until the menu closes, and the taps end in the chat operations through _actions or in the
 * composing state. Changes of the selection, the dialog and the language come back through
 * subscriptions to refreshSelection and refreshPins. Menu entries and waiting tasks hold the
 * object weakly, since it can go before they run.
 */
#include "app/pages/chat/chat_message_menu.h"

#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/message_selection.h"
#include "app/models/chat_actions/message_links.h"
#include "app/models/message_view/quoted_content.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_pin_list.h"
#include "app/pages/chat/chat_selection_bar.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/pinned_banner.h"
#include "app/widgets/rich_clipboard.h"
#include "app/widgets/stream/stream_view.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_future.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QShortcut>

#include <algorithm>
#include <utility>

namespace tovik {
namespace {

// Forwards go through the outgoing queue as copies of the stored messages.
std::vector<proto::Message> forwardedWires(std::vector<EnqueueMessage> requests) {
    // Takes the requests by value so that each stored message can be moved out instead of copied.
    // Requests of another kind than EnqueueForward are dropped, so the result can be shorter than
    // the input.
    std::vector<proto::Message> wires;
    for (EnqueueMessage& request : requests) {
        if (auto* forward = std::get_if<EnqueueForward>(&request.kind)) {
            wires.push_back(std::move(forward->message));
        }
    }
    return wires;
}

} // namespace

ChatMessageMenu::ChatMessageMenu(ChatView& view, ChatDialog& dialog, const ChatContext& context)
    : _view(view)
    , _dialog(dialog)
    , _context(context)
    , _hooks(context.menu)
    , _target(std::make_unique<MessageMenuTarget>()) {
    // Must come before _actions is built: actionsHost() copies the raw pointer out of _ops, and
    // its callbacks would keep a null one for good if _ops were filled later. Without the hook
    // _ops stays null and the callbacks answer for that case.
    if (_hooks.ops) {
        _ops = _hooks.ops(_dialog);
    }
    _actions =
        std::make_unique<ChatMessageActions>(_view.model().dialog().dialogId(), actionsHost());

    // The bar, the cancel link and the shortcut are children of the view, which owns them by Qt's
    // parent rule; this object only keeps pointers.
    _bar = new ChatSelectionBar(
        [this](ChatSelectionBar::Action action, QRect global) {
            if (action == ChatSelectionBar::Action::forward) {
                forward(selected());
            } else {
                deleteSelected(global.topLeft());
            }
        },
        &_view);
    _bar->hide();
    _cancel = new TextLinkButton(Phrase(&AppLocalizations::cancelAction), &_view);
    _cancel->hide();
    _cancel->setObjectName(QStringLiteral("ChatSelectionCancel"));
    _cancel->setOnTap([this] { _view.model().selection().clear(); });
    // Escape leaves the selection before anything else sees it.
    _escape = new QShortcut(QKeySequence(Qt::Key_Escape), &_view);
    _escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Enabled by refreshSelection only while something is selected, so that Escape stays free for
    // other uses the rest of the time.
    _escape->setEnabled(false);
    QObject::connect(_escape, &QShortcut::activated, [this] { _view.model().selection().clear(); });

    _listening.addDispose(
        vexo::subscribe(_view.model().selection(), [this] { refreshSelection(); }));
    for (vexo::Emitter* source : _dialog.changeSources()) {
        _listening.addDispose(vexo::subscribe(*source, [this] { refreshPins(); }));
    }
    _listening.addDispose(vexo::subscribe(currentLanguage(), [this] {
        _shownPinText.clear(); // the quote's words follow the language
        refreshPins();
    }));
    // The subscriptions report changes only from here on, so a pin that already exists needs this
    // first pass.
    refreshPins();
}

ChatMessageMenu::~ChatMessageMenu() {
    // Subscriptions end first, so no change can call back into a half-destroyed object. A menu
    // still on screen is then popped, as its entries would find their weak reference empty and do
    // nothing.
    _listening.dispose();
    stopFollowingBannerEnvelope();
    if (const auto menu = _shown.lock(); menu && !menu->popped()) {
        menu->pop();
    }
}

ChatSelectionBar* ChatMessageMenu::selectionBar() const {
    return _bar;
}

TextLinkButton* ChatMessageMenu::selectionCancel() const {
    return _cancel;
}

PinnedBanner* ChatMessageMenu::pinnedBanner() const {
    return _banner;
}

std::shared_ptr<MessageMenu> ChatMessageMenu::shownMenu() const {
    // _shown is weak, so a menu that was destroyed and one that was popped but is still referenced
    // elsewhere both give null.
    std::shared_ptr<MessageMenu> menu = _shown.lock();
    return menu && !menu->popped() ? menu : nullptr;
}

void ChatMessageMenu::toast(const QString& text) const {
    if (_context.toast) {
        _context.toast(text);
    }
}

ChatActionsHost ChatMessageMenu::actionsHost() {
    ChatActionsHost host;
    // Raw and possibly null, so each callback below checks it: the questions answer false or
    // nothing, while the operations that change something throw.
    ChatMessageOps* ops = _ops.get();
    host.queued = [ops](const QString& cid) { return ops && ops->queued(cid); };
    host.withdraw = [ops](const QString& cid) { return ops && ops->withdraw(cid); };
    host.collapse = [this](const Message& message) {
        // The row may have left the stream by the time its message is deleted; then there is
        // nothing to collapse.
        if (const auto section = sectionFor(message)) {
            _view.model().controller().removeAnimated(section);
        }
    };
    // This lambda and the ones like it below contain no co_await, so they are plain functions: the
    // exception leaves at the call itself, not when a returned task is awaited.
    host.deleteSent = [ops](std::vector<std::int64_t> ids, bool all) -> QCoro::Task<void> {
        if (!ops) {
            throw std::runtime_error("no chat operations");
        }
        return ops->deleteSent(std::move(ids), all);
    };
    host.pin = [ops](std::int64_t id, bool notifyAll) -> QCoro::Task<void> {
        if (!ops) {
            throw std::runtime_error("no chat operations");
        }
        return ops->pin(id, notifyAll);
    };
    host.unpin = [ops](std::int64_t id) -> QCoro::Task<void> {
        if (!ops) {
            throw std::runtime_error("no chat operations");
        }
        return ops->unpin(id);
    };
    host.heldWire = [ops](const Message& message) -> std::optional<proto::Message> {
        return ops ? ops->heldWire(message) : std::nullopt;
    };
    host.pickForwardTarget = [this]() -> QCoro::Task<std::optional<QString>> {
        if (!_hooks.pickForwardTarget) {
            // Called on the spot to get a task that ends with no choice, the same answer as a
            // picker closed without one. The lambda captures nothing, so its end before the task's
            // does no harm.
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        }
        return _hooks.pickForwardTarget();
    };
    host.enqueueOn = [ops](QString dialogId,
                           std::vector<EnqueueMessage> requests) -> QCoro::Task<void> {
        if (!ops) {
            throw std::runtime_error("no chat operations");
        }
        return ops->forwardTo(std::move(dialogId), forwardedWires(std::move(requests)));
    };
    host.openChat = [this](const QString& dialogId) {
        if (_hooks.openChat) {
            _hooks.openChat(dialogId);
        }
    };
    host.clearSelection = [this] { _view.model().selection().clear(); };
    host.toast = [this](const QString& text) { toast(text); };
    host.holdToast = [this](const QString& text) {
        // Falls back to the ordinary toast, so the text is shown either way if the context has
        // one.
        if (_hooks.holdToast) {
            _hooks.holdToast(text);
        } else {
            toast(text);
        }
    };
    return host;
}

std::shared_ptr<StreamSection> ChatMessageMenu::sectionFor(const Message& message) const {
    // Compares by the selection's key rather than by address, because callers pass copies of the
    // message. History is searched before the present list, and the first match ends the search.
    const QString key = MessageSelection::keyOf(message);
    StreamController& stream = _view.model().controller();
    for (const auto* list : {&stream.history(), &stream.present()}) {
        for (const auto& section : *list) {
            const auto* shown = dynamic_cast<const MessageSection*>(section.get());
            if (shown && MessageSelection::keyOf(shown->message()) == key) {
                return section;
            }
        }
    }
    return nullptr;
}

// ---- the menu of one message

MessageMenuFacts ChatMessageMenu::factsOf(const Message& message) {
    // Without chat operations the facts are worked out from a default context.
    return messageMenuFactsOf(message, _ops ? _ops->menuContext() : MessageMenuContext{});
}

MenuLevel ChatMessageMenu::levelOf(const Message& message) {
    // The choice decides which entries appear and in what order; messageActionLook gives only
    // their icon, words, group and shortcut.
    const MessageMenuChoice choice = messageMenu(factsOf(message));
    const QColor secondary = designColors().palette().textSecondary;
    const AppLocalizations& texts = l10n();
    MenuLevel level;
    for (const MessageAction action : choice.actions) {
        const MessageActionLook look = messageActionLook(action, texts);
        MenuAction entry;
        entry.icon = look.glyph;
        entry.label = look.label;
        entry.group = look.group;
        entry.danger = look.danger;
        entry.shortcut = look.shortcut;
        // A dangerous entry gets no colour here and is marked by its danger flag alone.
        if (!look.danger) {
            entry.color = secondary;
        }
        const auto self = vexo::weak(this);
        // Binds an action to a weak reference and a copy of the message. The menu can stay open
        // while the row or the whole chat goes away, so a tap must not reach either through a
        // plain reference.
        auto run = [self, message](auto act) {
            return [self, message, act] {
                if (self) {
                    act(*self.get(), message);
                }
            };
        };
        switch (action) {
        case MessageAction::reply:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.replyTo(msg); });
            break;
        case MessageAction::copy:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.copy(msg); });
            break;
        case MessageAction::copyLink:
            // Copying the link, pinning and unpinning dereference the id at the tap, so the choice
            // may offer them only for a message that has one.
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.copyLink(*msg.id); });
            break;
        case MessageAction::forward:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.forward({msg}); });
            break;
        case MessageAction::pin:
            entry.onTap =
                run([](ChatMessageMenu& m, const Message& msg) { m.confirmPin(*msg.id); });
            break;
        case MessageAction::unpin:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.unpin(*msg.id); });
            break;
        case MessageAction::edit:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.startEdit(msg); });
            break;
        case MessageAction::select:
            entry.onTap = run([](ChatMessageMenu& m, const Message& msg) { m.select(msg); });
            break;
        case MessageAction::deleteMessage:
            // Deleting has no tap of its own: it opens a second level that serves as the
            // confirmation. Whether deleting for everyone is offered is settled here, when the
            // menu is built.
            entry.submenu = std::make_shared<const MenuLevel>(
                deleteLevel({message}, choice.deletesForEveryone, texts.deleteThisMessage()));
            break;
        }
        level.actions.push_back(std::move(entry));
    }
    return level;
}

MenuLevel ChatMessageMenu::deleteLevel(std::vector<Message> messages, bool forEveryone,
                                       std::optional<QString> title) {
    MenuLevel level;
    level.title = std::move(title);
    const auto self = vexo::weak(this);
    // One entry for each choice. The title is optional, and deleteSelected leaves it out.
    for (const DeleteChoice choice : deleteChoices(forEveryone)) {
        MenuAction entry;
        entry.icon = DesignIcons::trash;
        entry.danger = true;
        const bool all = choice == DeleteChoice::forEveryone;
        entry.label = all ? l10n().deleteForEveryone() : l10n().deleteForMe();
        // The entry carries its own copy of the messages, so a selection that changes or is
        // cleared while the menu is open does not alter what gets deleted.
        entry.onTap = [self, messages, all] {
            if (self) {
                vexo::detach(self->_actions->deleteMessages(messages, all));
            }
        };
        level.actions.push_back(std::move(entry));
    }
    return level;
}

bool ChatMessageMenu::offers(const Message& message, MessageAction action) {
    // While messages are selected no single-message action is offered, just as open() shows no
    // menu then; a tap on a row belongs to the selection.
    if (!offered() || !_view.model().selection().isEmpty()) {
        return false;
    }
    const MessageMenuChoice choice = messageMenu(factsOf(message));
    return std::find(choice.actions.begin(), choice.actions.end(), action) != choice.actions.end();
}

void ChatMessageMenu::askDelete(const Message& message) {
    // Checked again at the moment of asking, because the caller may have read the offer earlier
    // and the message's facts can have changed since.
    if (!offers(message, MessageAction::deleteMessage)) {
        return;
    }
    // Asked with the action sheet, not awaited: its entries delete by themselves.
    const MessageMenuChoice choice = messageMenu(factsOf(message));
    _hooks.push(std::make_shared<ActionSheet>(
        deleteLevel({message}, choice.deletesForEveryone, l10n().deleteThisMessage())));
}

void ChatMessageMenu::open(MessageSection& section, QPoint globalPosition) {
    if (!offered() || !_view.model().selection().isEmpty()) {
        return;
    }
    const Message& message = section.message();
    // The key goes along so that the row of this message can ring while its menu is open.
    vexo::detach(showMenu(levelOf(message), globalPosition, MessageSelection::keyOf(message)));
}

QCoro::Task<void> ChatMessageMenu::showMenu(MenuLevel level, QPoint globalPosition,
                                            std::optional<QString> heldKey) {
    // Taken before the first suspension: after it, `this` may be gone and only the weak reference
    // can tell. The parameters are by value for the same reason, as they live on in the
    // coroutine's frame.
    const auto self = vexo::weak(this);
    // At most one menu of this object is open. The old one is popped before the new key is held,
    // so the new hold is the last word on the target.
    if (const auto open = _shown.lock(); open && !open->popped()) {
        open->pop();
    }
    auto menu = std::make_shared<MessageMenu>(std::move(level), globalPosition);
    _shown = menu;
    if (heldKey) {
        _target->hold(*heldKey);
    }
    vexo::ScreenFuture<void> closing(_hooks.push(menu));
    co_await closing;
    // Released only if the target still holds this call's key. With a menu on message A replaced
    // by one on B, the target holds B; when the wait for A ends after that, holds(A) is false and
    // B keeps its ring.
    if (self && heldKey && _target->holds(*heldKey)) {
        _target->release();
    }
}

// ---- the actions

void ChatMessageMenu::replyTo(const Message& message) {
    _view.composing().startReply(message);
}

void ChatMessageMenu::copy(const Message& message) {
    // A message without rich content leaves the clipboard as it was and shows no toast.
    if (!message.content.rich) {
        return;
    }
    // The context's clipboard takes the rich content; the system clipboard as the fallback gets
    // its plain text only.
    if (_context.clipboard) {
        _context.clipboard->copy(*message.content.rich);
    } else {
        QGuiApplication::clipboard()->setText(message.content.rich->text());
    }
    toast(l10n().messageCopiedToast());
}

void ChatMessageMenu::copyLink(std::int64_t messageId) {
    QGuiApplication::clipboard()->setText(
        messageLink(_hooks.webHost, _view.model().dialog().dialogId(), messageId));
    toast(l10n().messageLinkCopied());
}

void ChatMessageMenu::forward(std::vector<Message> messages) {
    // Nobody waits for the result here: the task reports through the host's callbacks, such as
    // toast and openChat.
    vexo::detach(_actions->forward(std::move(messages)));
}

void ChatMessageMenu::confirmPin(std::int64_t messageId) {
    vexo::detach(askPin(messageId));
}

QCoro::Task<void> ChatMessageMenu::askPin(std::int64_t messageId) {
    const auto self = vexo::weak(this);
    const AppLocalizations& texts = l10n();
    TovikDialog::Options options;
    options.body = texts.pinMessageExplanation();
    options.checkboxLabel = texts.notifyAllMembers();
    // Kept in the coroutine's frame, so the checkbox can still be read after the dialog has
    // closed.
    auto dialog = std::make_shared<TovikDialog>(texts.cancelAction(), texts.messagePinAction(),
                                                texts.pinMessageQuestion(), std::move(options));
    vexo::ScreenFuture<bool> answer(_hooks.push(dialog));
    const std::optional<bool> confirmed = co_await answer;
    // An empty answer counts as a refusal, the same as false. The check of self comes first, since
    // _actions below belongs to the object.
    if (!self || confirmed != true) {
        co_return;
    }
    co_await _actions->pin(messageId, dialog->checkboxOn());
}

void ChatMessageMenu::unpin(std::int64_t messageId) {
    vexo::detach(_actions->unpin(messageId));
}

void ChatMessageMenu::select(const Message& message) {
    // Takes the caret out of the composer's field before the selection starts; refreshSelection
    // then gives the focus to the view.
    _view.composer().field().clearFocus();
    _view.model().selection().toggle(message);
}

void ChatMessageMenu::startEdit(const Message& message) {
    _view.composing().startEdit(message);
}

// ---- selection

std::vector<Message> ChatMessageMenu::selected() const {
    std::vector<Message> messages;
    const MessageSelection& selection = _view.model().selection();
    if (selection.isEmpty()) {
        return messages;
    }
    // Walks the stream rather than the selection, so the result follows the stream's order and not
    // the order of picking: with sections A, B, C and C picked before A, it gives A, C. A selected
    // message that has no section now is left out.
    for (StreamSection* section : _view.model().controller().sections()) {
        const auto* shown = dynamic_cast<const MessageSection*>(section);
        if (shown && selection.contains(shown->message())) {
            messages.push_back(shown->message());
        }
    }
    return messages;
}

bool ChatMessageMenu::forwardsSelection() const {
    const std::vector<Message> messages = selected();
    // One message that cannot be forwarded withdraws the offer for the whole selection. An empty
    // selection gives true, which does not show because the bar is hidden then.
    return std::all_of(messages.begin(), messages.end(),
                       [](const Message& message) { return message.content.canForward(); });
}

void ChatMessageMenu::deleteSelected(QPoint globalPosition) {
    const std::vector<Message> messages = selected();
    if (messages.empty() || !_hooks.push) {
        return;
    }
    // The facts of each message go in together, because one answer has to hold for the whole
    // selection.
    std::vector<MessageMenuFacts> facts;
    for (const Message& message : messages) {
        facts.push_back(factsOf(message));
    }
    // No key is held: the menu belongs to several messages, so no single row rings.
    vexo::detach(showMenu(deleteLevel(messages, selectionDeletesForEveryone(facts)), globalPosition,
                          std::nullopt));
}

void ChatMessageMenu::refreshSelection() {
    const bool selecting = !_view.model().selection().isEmpty();
    // Passes only when selecting starts or ends. Going from one selected message to two leaves the
    // row width alone, so the stream is spared a new layout.
    if (selecting != _selecting) {
        _selecting = selecting;
        // The rows narrow (or widen) for the check circles: the stream measures them again.
        if (StreamView* stream = _view.stream()) {
            QEvent changed(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(stream, &changed);
        }
    }
    // Runs at each change, also while selecting goes on, since adding or removing one message can
    // change whether all can be forwarded.
    _bar->setForwardOffered(forwardsSelection());
    _bar->setVisible(selecting);
    _cancel->setVisible(selecting);
    _escape->setEnabled(selecting);
    if (selecting) {
        _bar->raise();
        _cancel->raise();
        // The Escape shortcut has the context WidgetWithChildrenShortcut and fires only while the
        // view or a child of it has the focus.
        _view.setFocus(Qt::OtherFocusReason);
    }
}

void ChatMessageMenu::place(QRect composerArea, int barHeight) {
    if (!_bar) {
        return;
    }
    // The bar covers at least the composer, which may have grown by several lines, and is never
    // lower than barHeight or its own size hint.
    const int height = std::max({composerArea.height(), barHeight, _bar->sizeHint().height()});
    // The bottom edge stays on the composer's and extra height grows upwards. QRect::bottom() is
    // top + height - 1, hence the + 1: an area with top 700 and height 60 has bottom 759, so a bar
    // of 80 starts at 760 - 80 = 680.
    _bar->setGeometry(composerArea.left(), composerArea.bottom() + 1 - height, composerArea.width(),
                      height);
    // The control that clears the selection sits at the right end of the navigation bar.
    const QSize cancel = _cancel->sizeHint();
    // A margin of 16 is kept on the right: in a view 400 wide, a link 60 wide starts at 400 - 16 -
    // 60 = 324.
    _cancel->setGeometry(_view.width() - 16 - cancel.width(),
                         (ChatView::kBarHeight - cancel.height()) / 2, cancel.width(),
                         cancel.height());
    if (_bar->isVisible()) {
        _bar->raise();
        _cancel->raise();
    }
}

// ---- pins

void ChatMessageMenu::refreshPins() {
    std::optional<ChatPinnedMessage> pin = _ops ? _ops->newestPin() : std::nullopt;
    if (!pin) {
        // With no pin and no banner there is nothing to undo, so repeated changes of the dialog
        // cost nothing here.
        if (_banner) {
            stopFollowingBannerEnvelope();
            _shownPinId.reset();
            _shownPinText.clear();
            _banner = nullptr;
            _view.setSlot(ChatView::Slot::banner, nullptr);
        }
        return;
    }
    const QuotedContent quote = QuotedContent::of(pin->message.content, l10n());
    // Many changes of the dialog do not touch the pin. The banner is kept while both id and quoted
    // text match; an edit of the pinned message keeps the id but changes the text, and so builds a
    // new banner.
    if (_banner && _shownPinId == pin->messageId && _shownPinText == quote.text) {
        return;
    }
    _shownPinId = pin->messageId;
    _shownPinText = quote.text;
    const std::int64_t id = pin->messageId;
    const auto self = vexo::weak(this);
    PinnedBanner::Actions actions;
    actions.onTap = [self, id] {
        if (self) {
            self->locatePin(id);
        }
    };
    actions.onLabelTap = [self] {
        if (self) {
            self->openPins();
        }
    };
    if (!_view.model().removedFromGroup().value()) {
        actions.onMenu = [self, id](QPoint global) {
            if (self) {
                self->openPinMenu(id, global);
            }
        };
    }
    // The old banner's follow ends before the new banner takes its place, as _bannerEnvelope has
    // room for one only.
    stopFollowingBannerEnvelope();
    _banner = new PinnedBanner(quote, Phrase(&AppLocalizations::viewAllPins), std::move(actions));
    _banner->setObjectName(QStringLiteral("ChatPinnedBanner"));
    if (quote.envelope && _context.envelopes.follow) {
        // A pinned envelope shows its title once its record is known, and follows the record.
        _bannerEnvelope = _context.envelopes.follow(
            quote.envelope->dialogId, quote.envelope->messageId,
            [banner = QPointer<PinnedBanner>(_banner)](ChatEnvelopeHooks::Lottery lottery) {
                if (banner) {
                    banner->setEnvelopeTitle(quotedEnvelopeTitle(lottery));
                }
            });
    }
    _view.setSlot(ChatView::Slot::banner, _banner);
}

void ChatMessageMenu::stopFollowingBannerEnvelope() {
    // The member is emptied before the call, so a second call finds nothing to stop, and so does
    // one made from within stop().
    if (auto stop = std::exchange(_bannerEnvelope, {})) {
        stop();
    }
}

void ChatMessageMenu::openPins() {
    if (!_hooks.push || !_ops) {
        return;
    }
    ChatMessageOps* ops = _ops.get();
    PinListScreen::Source source;
    source.live = [ops] { return ops->livePins(); };
    source.count = [ops] { return ops->pinCount(); };
    source.changes = _dialog.changeSources();
    const auto self = vexo::weak(this);
    // A pick in the list goes the same way as a tap on the banner, and does nothing if this object
    // has gone meanwhile.
    _hooks.push(std::make_shared<PinListScreen>(std::move(source), [self](std::int64_t id) {
        if (self) {
            self->locatePin(id);
        }
    }));
}

void ChatMessageMenu::locatePin(std::int64_t messageId) {
    // False means the message could not be located, and the user is told instead of the tap
    // passing without a trace.
    if (!_view.model().locate(messageId)) {
        toast(l10n().chatMessageNotFound());
    }
}

void ChatMessageMenu::openPinMenu(std::int64_t messageId, QPoint globalPosition) {
    if (!_hooks.push || !_ops) {
        return;
    }
    const std::optional<ChatPinnedMessage> pin = _ops->newestPin();
    const MessageMenuContext context = _ops->menuContext();
    const QColor secondary = designColors().palette().textSecondary;
    const auto self = vexo::weak(this);
    MenuLevel level;
    // The entries depend on whether the user's column may pin messages, read when the menu opens.
    for (const PinMenuEntry item : pinMenuEntries(pinsMessages(context.column))) {
        MenuAction entry;
        entry.color = secondary;
        if (item == PinMenuEntry::reply) {
            entry.icon = DesignIcons::reply;
            entry.label = l10n().messageReplyAction();
            std::optional<Message> quoted;
            // The banner's id is compared with the newest pin of this moment. If the menu was
            // asked for 12 and the newest pin is now 15, `quoted` stays empty and the reply does
            // nothing rather than quote the wrong message.
            if (pin && pin->messageId == messageId) {
                quoted = pin->message;
            }
            entry.onTap = [self, quoted] {
                if (self && quoted) {
                    self->replyTo(*quoted);
                }
            };
        } else {
            entry.icon = DesignIcons::pin;
            entry.label = l10n().unpinAction();
            entry.checked = true;
            entry.group = 1;
            // Unpinning needs the id alone, so it works on the message the banner showed even when
            // a newer pin has arrived.
            entry.onTap = [self, messageId] {
                if (self) {
                    self->unpin(messageId);
                }
            };
        }
        level.actions.push_back(std::move(entry));
    }
    vexo::detach(showMenu(std::move(level), globalPosition, std::nullopt));
}

} // namespace tovik

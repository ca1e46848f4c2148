/*
 * Ties one dialog, its view model and its view into a screen the navigator can push, activate and
 * detach. The model is made on first need from the options gathered so far, so whatever shapes the
 * opening position has to be in them before the first call to model(). Pushing starts the model,
 * activation switches it and the search keys on and off, and detaching closes it. buildPresenter
 * creates the view and the search over that model and connects them through callbacks.
 */
#include "app/pages/chat/chat_page.h"

#include "app/models/keyboard.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_search.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/toast.h"

#include <QApplication>

namespace tovik {
namespace {

constexpr double kChatToastGap = 12;

} // namespace

ChatPage::ChatPage(ChatContext context, QString dialogId,
                   std::optional<std::int64_t> initialMessageId)
    : _context(std::move(context)), _dialogId(std::move(dialogId)) {
    if (initialMessageId) {
        _options.locate =
            LocateTarget{*initialMessageId, SectionPlacement::nearest, false, std::nullopt};
    }
    _options.toast = _context.toast;
}

std::shared_ptr<ChatPage> ChatPage::linked(ChatContext context, QString dialogId, bool held,
                                           std::int64_t messageId) {
    auto page = std::make_shared<ChatPage>(std::move(context), std::move(dialogId));
    // Set right after construction, while no model exists yet: model() hands _options over once,
    // and a later change here would not reach it through that call.
    page->_options.linkedMessageMissing = !held;
    page->_options.locate = LocateTarget{messageId, SectionPlacement::center, true, std::nullopt};
    return page;
}

ChatPage::~ChatPage() {
    // The view reads the model and the dialog; its screen entry may be deleted only later.
    delete _view.data();
    // The model was built on *_dialog. Members are destroyed in reverse order of declaration, so
    // _model goes before _dialog and never outlives what it refers to.
    if (_model) {
        _model->dispose();
    }
}

ChatViewModel* ChatPage::model() {
    if (!_modelMade) {
        // Raised before the lookup, so a dialog that was not found is remembered too. Every later
        // call then returns null without asking the context again.
        _modelMade = true;
        if (_context.dialog) {
            _dialog = _context.dialog(_dialogId);
        }
        if (_dialog) {
            _model = std::make_unique<ChatViewModel>(*_dialog, _options);
        }
    }
    return _model.get();
}

void ChatPage::scrollToMessage(std::int64_t messageId) {
    if (ChatViewModel* m = model()) {
        m->scrollToMessage(messageId);
    }
}

bool ChatPage::locate(std::int64_t messageId, std::optional<QString> query) {
    ChatViewModel* m = model();
    // False also when the dialog is not held, since there is no model to search.
    return m && m->locate(messageId, std::move(query));
}

void ChatPage::locateLinked(std::int64_t messageId) {
    if (ChatViewModel* m = model()) {
        m->locateLinked(messageId);
    }
}

void ChatPage::onPush() {
    if (ChatViewModel* m = model()) {
        m->start();
    }
}

void ChatPage::onActive() {
    // Kept as a field because the search may not exist yet; buildPresenter passes the state on
    // when it makes one.
    _active = true;
    if (_search) {
        _search->setKeysActive(true);
    }
    if (ChatViewModel* m = model()) {
        m->setActive(true);
    }
    // The composer takes the keys, unless they came back to something in the chat (the message
    // whose menu just closed, say).
    QWidget* focused = QApplication::focusWidget();
    const bool focusInChat = _view && focused && _view->isAncestorOf(focused);
    // An open search keeps the focus it has, and a view that is not visible is not given any.
    if (_view && _view->isVisible() && !focusInChat && !(_search && _search->isOpen())) {
        _view->composer().field().setFocus();
    }
}

void ChatPage::onInactive() {
    _active = false;
    if (_search) {
        _search->setKeysActive(false);
    }
    if (ChatViewModel* m = model()) {
        m->setActive(false);
    }
    // The emoji panel belongs to the active chat only.
    if (_context.keyboard && _view) {
        _context.keyboard->hideEmojiKeyboard();
    }
}

void ChatPage::onDetach() {
    // Reads the field and not model(), so leaving a chat whose model was never needed does not
    // create one just to close it.
    if (_model) {
        _model->close();
    }
    if (_dialog) {
        _dialog->forgetIfRemoved();
    }
    vexo::Screen::onDetach();
}

bool ChatPage::handleBack() {
    // Each call undoes one layer. With messages selected and the search open, the first back
    // clears the selection, the second closes the search, and the third returns false so the
    // screen itself can go.
    if (_model && !_model->selection().isEmpty()) {
        _model->selection().clear();
        return true;
    }
    if (_search && _search->isOpen()) {
        _search->close();
        return true;
    }
    return false;
}

QWidget* ChatPage::buildPresenter(QWidget* parent) {
    ChatViewModel* m = model();
    // On this path _view and _search stay null, which is why the other methods test them before
    // use.
    if (!m) {
        auto* empty = new QWidget(parent); // the account no longer holds the dialog
        empty->setObjectName(QStringLiteral("ChatGone"));
        return empty;
    }
    // The bar's back control first leaves the selection or the search.
    _view = new ChatView(
        *m, *_dialog, _context,
        [this, pop = popAction()] {
            if (!handleBack() && pop) {
                pop();
            }
        },
        parent);
    // Toasts of the chat stand above its composer, never over it.
    ToastAnchor::attach(*this, *_view->bottomDock(), kChatToastGap);
    if (_view->media() && _context.cancelSend) {
        // The callback holds its own copies of the cancel function and the dialog id, so it does
        // not reach back into the page. A message without a client id is ignored, as there is
        // nothing to name the upload by.
        _view->media()->onCancelUpload = [cancel = _context.cancelSend,
                                          dialogId = _dialogId](const Message& message) {
            if (message.clientMessageId && !message.clientMessageId->isEmpty()) {
                cancel(dialogId, *message.clientMessageId);
            }
        };
    }
    ChatSearch::Settings search;
    if (_context.search) {
        search.services = _context.search(_dialogId);
    }
    search.locate = [this](std::int64_t messageId, const QString& query) {
        return locate(messageId, query);
    };
    search.toast = _context.toast;
    search.selection = &m->selection();
    // The host callbacks below keep this plain pointer; the search that owns them is a child of
    // the view.
    ChatView* view = _view;
    search.host.setLayer = [view](QWidget* layer) {
        view->setSlot(ChatView::Slot::searchBar, layer);
    };
    search.host.layer = [view] { return view->slotWidget(ChatView::Slot::searchBar); };
    search.host.showTitle = [view](bool shown) { view->showSearchTitle(shown); };
    search.host.ownUid = [view] { return view->model().ownUid(); };
    // Null while the composer is disabled, so the search is not offered a field that cannot take
    // the focus.
    search.host.composerField = [view]() -> QWidget* {
        return view->composer().isEnabled() ? &view->composer().field() : nullptr;
    };
    _search = new ChatSearch(*_view, std::move(search));
    _view->setSearchAction([this] { _search->open(); });
    // Brings a search made after onActive up to date, as that call found none to switch on.
    _search->setKeysActive(_active);
    return _view;
}

bool ChatPage::equals(const vexo::Screen& other) const {
    const auto* chat = dynamic_cast<const ChatPage*>(&other);
    // Only the dialog id counts, here and in hash(), so equal screens hash alike. A page aimed at
    // another message of the same dialog is still equal.
    return chat && chat->_dialogId == _dialogId;
}

std::size_t ChatPage::hash() const {
    return qHash(_dialogId);
}

} // namespace tovik

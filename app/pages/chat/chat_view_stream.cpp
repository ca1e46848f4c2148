/*
 * Chooses what fills the chat's body and connects its rows to the page. The body shows an error
 * panel when loading failed, a skeleton while it runs, and otherwise the message stream, which is
 * created on first need and afterwards only hidden or shown. Row settings bundle the callbacks
 * through which rows reach the model, the menus and the media. Scroll events travel the other way,
 * from the stream's position back to the model.
 */
#include "app/models/stream/section_kinds.h"
#include "app/models/x_scroll.h"
#include "app/pages/chat/chat_keys.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_skeleton.h"
#include "app/pages/chat/chat_stream_end.h"
#include "app/pages/chat/chat_view.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/scroll_to_max.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_view.h"
#include "vexo/src/async/weak.h"

namespace tovik {

// Several callbacks hold this view or its media by plain pointer, so they must not be called after
// the view is gone.
ChatRowSettings ChatView::rowSettings() {
    ChatRowSettings rows;
    rows.ownUid = _model.ownUid();
    rows.group = _dialog.header().group;
    rows.textSize = _context.textSize ? _context.textSize() : 16;
    rows.selection = &_model.selection();
    rows.locate = [this](std::int64_t id) { _model.scrollToMessage(id); };
    rows.locatePin = [this](std::int64_t id) {
        if (_messageMenu) {
            _messageMenu->locatePin(id);
        }
    };
    rows.retry = [this](MessageSection& section) {
        const std::optional<QString>& clientMessageId = section.message().clientMessageId;
        // Without a client message id there is nothing to name the message by when asking for
        // another send.
        if (!clientMessageId || _model.removedFromGroup().value()) {
            return;
        }
        // Shown as on its way again at once; the live diff follows the queue from here.
        section.status.setValue(MessageStatus::made);
        _dialog.retrySend(*clientMessageId);
    };
    rows.openLink = _context.openLink;
    rows.linkMenu = _context.linkMenu;
    rows.menu = _context.openMenu;
    rows.envelopes = _context.envelopes;
    if (rows.envelopes.open) {
        // Holds the model weakly because the question may be asked after the chat is gone; a
        // destroyed or closed model answers no.
        rows.envelopes.stillShown = [model = vexo::weak(&_model)] {
            return model && !model->closed();
        };
        // A user removed from the group opens no envelope of it.
        rows.envelopes.open = [this, open = std::move(rows.envelopes.open)](
                                  MessageSection& section, std::optional<Envelope> envelope,
                                  ChatEnvelopeHooks::StillShown stillShown) {
            if (!_model.removedFromGroup().value()) {
                open(section, std::move(envelope), std::move(stillShown));
            }
        };
    }
    // The page's own message menu serves only when the context brings none. This has to be settled
    // before the wrapper below takes the callback over.
    if (!rows.menu) {
        rows.menu = [this](MessageSection& section, QPoint at) {
            if (_messageMenu && _messageMenu->offered()) {
                _messageMenu->open(section, at);
            }
        };
    }
    // A user removed from the group has no message actions left: no menu opens.
    rows.menu = [this, open = std::move(rows.menu)](MessageSection& section, QPoint at) {
        if (open && !_model.removedFromGroup().value()) {
            open(section, at);
        }
    };
    if (_context.openProfile) {
        rows.avatarTap = [open = _context.openProfile](const Member& member) { open(member.uid); };
    }
    if (_media) {
        rows.media = [media = _media.get()](const Message& message) {
            return media->mediaFor(message);
        };
    }
    return rows;
}

// Can run on every change of the model: each part is created only if absent and dropped once its
// condition ends.
void ChatView::buildBody() {
    const std::exception_ptr error = _model.loadError();
    if (error) {
        // Exception pointers are equal only when they refer to the same exception, so the panel
        // survives repeated calls for one failure and is replaced for a new one.
        if (!_error || _shownError != error) {
            if (_error) {
                _error->deleteLater();
            }
            _error = new RpcErrorPanel(
                error, [this] { _model.retryLoadMessages(); }, this);
            _error->setReconnect(_context.reconnect);
            _error->show();
            _shownError = error;
        }
    } else if (_error) {
        _error->hide();
        // Deferred deletion lets a handler of the panel that is still running, such as its retry,
        // finish first.
        _error->deleteLater();
        _error = nullptr;
        _shownError = nullptr;
    }
    // An error takes precedence, so the skeleton and the panel are not shown together.
    if (_model.loading() && !error) {
        if (!_skeleton) {
            _skeleton = new ChatSkeleton(this);
            _skeleton->show();
        }
    } else if (_skeleton) {
        _skeleton->hide();
        _skeleton->deleteLater();
        _skeleton = nullptr;
    }
    const bool streamShown = !_model.loading() && !error;
    if (streamShown && !_stream) {
        _stream = new StreamView(_model.controller(), *_views, this);
        _stream->setObjectName(QStringLiteral("ChatStream"));
        // The composer is used without a check and so must exist before the stream is first shown.
        new MessagesTabOut(*_stream, _composer->field());
        _stream->show();
        _scrollbar = std::make_unique<StreamScrollbar>(*_stream);
        // Must exist before the scroll-to-bottom button, which is built on a reference to it.
        _streamEnd = std::make_unique<ChatStreamEnd>(_model.controller());
        setSlot(Slot::scrollToBottom, new ScrollToMax(*_streamEnd, _unread));
        followScrolling();
    }
    if (_stream) {
        _stream->setVisible(streamShown);
    }
}

void ChatView::followScrolling() {
    // A set _scrolling means the subscriptions are in place, so repeated calls do not subscribe
    // twice. With no position yet it stays unset, and a later call can try again.
    if (_scrolling || !_stream) {
        return;
    }
    XScrollPosition* position = _model.controller().position();
    if (!position) {
        return;
    }
    const auto onMove = vexo::subscribe(*position, [this] { _model.onScroll(); });
    const auto onEnd = vexo::subscribe(position->isScrolling(), [this, position] {
        // Only the change to not scrolling is passed on; the start of a scroll is ignored here.
        if (!position->isScrolling().value()) {
            _model.onScrollEnd();
        }
    });
    // One function ends both subscriptions, so they are released together.
    _scrolling = [onMove, onEnd] {
        onMove();
        onEnd();
    };
}

StreamView* ChatView::stream() const {
    return _stream;
}

ScrollToMax* ChatView::scrollToBottom() const {
    // Null when the slot is empty or holds another kind of widget.
    return dynamic_cast<ScrollToMax*>(slotWidget(Slot::scrollToBottom));
}

ChatSkeleton* ChatView::skeleton() const {
    return _skeleton;
}

RpcErrorPanel* ChatView::errorPanel() const {
    return _error;
}

} // namespace tovik

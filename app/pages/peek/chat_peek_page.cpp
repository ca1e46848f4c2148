/*
 * Builds the peek view from the page's settings and lends it the session the page owns. Without a
 * current session an empty widget stands in, and `_view` stays unset on that path.
 */
#include "app/pages/peek/chat_peek_page.h"

#include "app/pages/peek/chat_peek_view.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/toast.h"

namespace tovik {

QWidget* ChatPeekPage::buildPresenter(QWidget* parent) {
    if (!_session || !_session->current()) {
        return new QWidget(parent);
    }
    ChatPeekView::Settings settings;
    settings.title = _settings.title;
    settings.origin = _settings.origin;
    // The lambda holds its own copies of the callback and the id, so it reads nothing from the
    // page when it runs.
    settings.onOpen = [open = _settings.openChat, dialogId = _settings.dialogId] {
        if (open) {
            open(dialogId);
        }
    };
    settings.links = _settings.links;
    settings.clipboard = _settings.clipboard;
    settings.push = _settings.push;
    settings.onClosed = [self = vexo::weak(this)] {
        if (self) {
            self->pop();
        }
    };
    _view = new ChatPeekView(*_session, std::move(settings), parent);
    // Toasts of the peek stand above its composer.
    ToastAnchor::attach(*this, _view->composer(), 12);
    return _view;
}

} // namespace tovik

#include "app/pages/chat/chat_view.h"

#include "app/l10n/current_l10n.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_keys.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_mute_banner.h"
#include "app/pages/chat/chat_send_flights.h"
#include "app/pages/chat/chat_skeleton.h"
#include "app/pages/chat/chat_stream_end.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_view.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace tovik {

ChatView::ChatView(ChatViewModel& model, ChatDialog& dialog, const ChatContext& context,
                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _dialog(dialog)
    , _context(context)
    , _onBack(std::move(onBack))
    , _text(std::make_unique<ComposerTextController>()) {
    setObjectName(QStringLiteral("ChatView"));
    if (_context.media) {
        MessageMediaEnvironment environment = _context.media();
        environment.devicePixelRatio = devicePixelRatioF();
        _media = std::make_unique<ChatMedia>(_model.controller(), std::move(environment),
                                             [this] { return stream(); });
    }
    _views = std::make_unique<ChatSectionViews>(_model.controller(), rowSettings());
    buildBar();
    buildComposer();

    if (_context.connection) {
        _connection = _context.connection();
    }
    if (_connection) {
        _status = new ConnectionStatusTitle(this);
        _status->setOnReconnect([source = _connection.get()] { source->reconnectNow(); });
        _listening.addDispose(
            vexo::subscribe(_connection->connectionState(), [this] { refreshStatus(); }));
    }
    _listening.addDispose(vexo::subscribe(_model, [this] {
        _flights->land();
        refresh();
    }));
    _listening.addDispose(vexo::subscribe(_model.controller(), [this] { _flights->land(); }));
    _listening.addDispose(vexo::subscribe(_pinBannerHeight, [this] { place(); }));
    _listening.addDispose(vexo::subscribe(_model.selection(), [this] {
        _model.controller().markNeedsLayout();
        refreshHeader();
    }));
    _listening.addDispose(vexo::subscribe(currentLanguage(), [this] {
        refreshHeader();
        refreshStatus();
        // The rows word their quotes, times and marks as they are built.
        _model.controller().rebuildBuilt();
    }));
    for (vexo::Emitter* source : _dialog.changeSources()) {
        _listening.addDispose(vexo::subscribe(*source, [this] { refreshHeader(); }));
    }
    _messageMenu = std::make_unique<ChatMessageMenu>(*this, _dialog, _context);
    _views->settings().menuTarget = &_messageMenu->target();
    // The gallery's actions are a member's: a removal withdraws them, a return gives them back.
    wireGalleryActions();
    _listening.addDispose(vexo::subscribe(_model.removedFromGroup(), [this] {
        wireGalleryActions();
        // Removed: the composer gives way to the notice, and nothing of it stays up.
        if (_model.removedFromGroup().value() && _model.active()) {
            dismissKeyboard();
        }
    }));
    refresh();
}

void ChatView::dismissKeyboard() {
    if (_attachments && _attachments->mediaPanelOpen()) {
        _attachments->toggleMediaPanel();
    }
    if (_composing) {
        _composing->dismissKeyboard();
    }
}

ChatView::~ChatView() {
    if (_views) {
        _views->settings().menuTarget = nullptr;
    }
    _messageMenu.reset();
    if (_scrolling) {
        _scrolling();
    }
    _listening.dispose();
    // The composer's controller follows the composer's widgets: it stops first.
    _composing.reset();
    _attachments.reset();
    // The button follows the stream's end and the unread count; the scrollbar follows the
    // stream's position. The rows read the section views' settings and the composer reads its
    // text: they all go before the members they use.
    delete slotWidget(Slot::scrollToBottom);
    _flights.reset();
    _scrollbar.reset();
    delete _stream.data();
    delete _composerArea.data();
}

bool ChatView::inDetailPane() const {
    return DetailPane::contains(*this);
}

QWidget* ChatView::flyLayer() const {
    return _flights ? _flights->layer() : nullptr;
}

bool ChatView::flying() const {
    return _flights && _flights->flying();
}

void ChatView::refresh() {
    buildBody();
    refreshHeader();
    refreshStatus();
    place();
}

void ChatView::place() {
    const int w = width();
    const int h = height();
    const bool pane = inDetailPane();
    placeBar();

    // The bottom: the composer area, at least 56 high, over the emoji panel when it shows.
    int composerHeight = kComposerMinHeight;
    const int bottomLift = _composing ? _composing->bottomInset() : 0;
    if (_composer) {
        composerHeight = std::max(composerHeight, _composer->sizeHint().height());
        int panelHeight = 0;
        if (_attachments) {
            composerHeight = _attachments->placeInputRow(composerHeight, w, pane);
            panelHeight = _attachments->placePanel(composerHeight, w);
        }
        // The composer stands on the emoji panel at whatever height the panel has now; the
        // stream's inset stops at the panel's compact height.
        const int composerLift = _composing ? _composing->panelHeight() : 0;
        _composerArea->setGeometry(0, h - composerLift - composerHeight - panelHeight, w,
                                   composerHeight + panelHeight);
        _composer->setGeometry(0, 0, w, composerHeight);
        _composerArea->raise();
        composerHeight += panelHeight;
    }
    if (_messageMenu) {
        // While messages are selected their bar takes the composer's place.
        const bool selecting = !_model.selection().isEmpty();
        if (_composerArea) {
            _composerArea->setVisible(!selecting);
        }
        _messageMenu->place(QRect(0, h - composerHeight, w, composerHeight), composerHeight);
    }

    // The pin banner under the bar, then the mute line under it; the stream runs under both.
    int bannerHeight = placePinBanner(w);
    if (_muteBanner && !_muteBanner->isHidden()) {
        const int muteHeight = _muteBanner->bannerHeight();
        _muteBanner->setGeometry(0, kBarHeight + bannerHeight, w, muteHeight);
        _muteBanner->raise();
        bannerHeight += muteHeight;
    }

    // The body between the bar and the composer; the stream runs under the composer.
    const QRect body(0, kBarHeight, w, std::max(0, h - kBarHeight));
    const StreamPadding padding{kStreamGap + bannerHeight,
                                composerHeight + bottomLift + kStreamGap};
    if (_model.controller().padding() != padding) {
        _model.controller().setPadding(padding);
        // A located message stays in the middle while the insets move.
        _model.recentre();
    }
    if (_stream) {
        _stream->setGeometry(body);
        _stream->lower();
        followScrolling();
    }
    if (_skeleton) {
        _skeleton->setGeometry(
            body.adjusted(0, static_cast<int>(padding.top), 0, -static_cast<int>(padding.bottom)));
    }
    if (_error) {
        _error->setGeometry(body.adjusted(0, 0, 0, -composerHeight));
        _error->raise();
    }
    if (_pinBannerClip) {
        _pinBannerClip->raise();
    }
    if (_muteBanner) {
        _muteBanner->raise();
    }
    if (QWidget* search = slotWidget(Slot::searchBar)) {
        search->setGeometry(0, kBarHeight, w, std::max(0, h - kBarHeight));
        search->raise();
    }
    if (QWidget* button = slotWidget(Slot::scrollToBottom)) {
        // 16 from the right edge and 8 above the stream's bottom padding.
        const QSize hint = button->sizeHint();
        button->setGeometry(w - 16 - hint.width(),
                            h - bottomLift - composerHeight - 2 * static_cast<int>(kStreamGap) -
                                hint.height(),
                            hint.width(), hint.height());
        button->raise();
    }
    if (QWidget* layer = flyLayer()) {
        layer->setGeometry(rect());
        layer->raise();
    }
    if (_composing && _composerArea) {
        _composing->place(_composerArea->geometry());
    }
    if (_attachments) {
        _attachments->placeOverlays(kBarHeight);
    }
    placeOfficialTag();
}

void ChatView::resizeEvent(QResizeEvent*) {
    // The wide layout gives the composer its taller row and the bubbles their narrower share.
    const bool wide = isWideScreenFor(*this);
    if (_composer && wide != _views->settings().wide) {
        _views->settings().wide = wide;
        _composer->setWide(wide);
        _model.controller().markNeedsLayout();
    }
    place();
}

bool ChatView::event(QEvent* event) {
    if (event->type() == DetailPane::changedEventType()) {
        refreshHeader();
    }
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // From a text field the first Escape only lets go of the keys, to the messages; the
            // next one leaves the chat.
            QWidget* focused = QApplication::focusWidget();
            if (focused && isAncestorOf(focused) && editsText(focused)) {
                if (!_stream || !focusMessages(*_stream, Qt::OtherFocusReason)) {
                    setFocus(Qt::OtherFocusReason);
                }
            } else if (_onBack) {
                _onBack();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace tovik

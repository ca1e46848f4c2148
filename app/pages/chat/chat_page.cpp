#include "app/pages/chat/chat_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/asset.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/keyboard.h"
#include "app/models/link_state_source.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/x_scroll.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_skeleton.h"
#include "app/widgets/avatar.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_reply_pill.h"
#include "app/widgets/motion_size.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/scroll_to_max.h"
#include "app/widgets/stream/fly_box.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/tags.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Gives the keys to the messages: their tab stop, else the newest message built; false when no
// message is built.
bool focusMessages(StreamView& stream, Qt::FocusReason reason) {
    ChatMessageRow* target = nullptr;
    for (auto* row : stream.findChildren<ChatMessageRow*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isVisible()) {
            continue;
        }
        if (row->focusPolicy() == Qt::StrongFocus) {
            target = row;
            break;
        }
        if (!target || row->y() > target->y()) {
            target = row;
        }
    }
    if (!target) {
        return false;
    }
    stream.reveal(*target);
    target->setFocus(reason);
    return true;
}

bool editsText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

// Shift+Tab from the composer goes to the messages above it: their rows are built after the
// composer, so the window's own order would pass them by.
class ComposerBacktab final : public QObject {
public:
    ComposerBacktab(QWidget& field, std::function<StreamView*()> stream)
        : QObject(&field), _stream(std::move(stream)) {
        field.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
        StreamView* stream = backtab ? _stream() : nullptr;
        if (!stream) {
            return false;
        }
        return focusMessages(*stream, Qt::BacktabFocusReason);
    }

private:
    std::function<StreamView*()> _stream;
};

// Tab from a message goes on to the composer below the messages.
class MessagesTabOut final : public QObject {
public:
    MessagesTabOut(StreamView& stream, QWidget& field) : QObject(&stream), _field(&field) {
        stream.installEventFilter(this);
        for (auto* row : stream.findChildren<ChatMessageRow*>(Qt::FindDirectChildrenOnly)) {
            row->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* row =
                    qobject_cast<ChatMessageRow*>(static_cast<QChildEvent*>(event)->child())) {
                row->installEventFilter(this);
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress || !qobject_cast<ChatMessageRow*>(watched)) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier || !_field ||
            !_field->isVisible()) {
            return false;
        }
        _field->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> _field;
};

// The strip at the bottom of the chat that holds the composer (and the attach panel): the
// stream runs under it, so it paints its own opaque surface and the line along its top edge
// rather than leaving them to the chat behind the stream.
class ChatComposerArea final : public QWidget {
public:
    explicit ChatComposerArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ChatComposerArea"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& colors = designColors().palette();
        painter.fillRect(rect(), colors.surface);
        painter.fillRect(QRectF(0, 0, width(), 0.33), colors.divider);
    }
};

constexpr double kChatTitleGap = 8;
constexpr double kOfficialTagGap = 6;
constexpr double kChatBarPadding = 12;
constexpr double kChatToastGap = 12;

// The line under the bar while the group is muted for everybody: who may still speak, after the
// mute glyph, the two centred together.
class ChatMuteBanner final : public QWidget {
public:
    static constexpr double kIconSide = 12;
    static constexpr double kIconGap = 6;

    explicit ChatMuteBanner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ChatMuteBanner"));
        _text.setStyle(designText().footnote);
        _text.setMaxLines(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void showFor(bool forMe) {
        _forMe = forMe;
        _text.setText(forMe ? l10n().chatMuteAllNotice() : l10n().chatMutedAdminCanSpeak());
        update();
    }
    int bannerHeight() const { return static_cast<int>(std::ceil(_text.lineHeight() + 16)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& colors = designColors().palette();
        painter.fillRect(rect(), _forMe ? colors.fill : colors.brandSoft);
        QColor line = colors.divider;
        line.setAlphaF(line.alphaF() * 0.4);
        painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), line);
        const QColor ink = _forMe ? colors.textSecondary : colors.onBrandSoft;
        const double available = std::max(0.0, width() - 24 - kIconSide - kIconGap);
        const double textWidth = std::min(available, _text.sizeFor(available).width());
        const double left = (width() - (kIconSide + kIconGap + textWidth)) / 2;
        const double iconTop = 8 + (_text.lineHeight() - kIconSide) / 2;
        icons().paint(painter, DesignIcons::muteAll, QRectF(left, iconTop, kIconSide, kIconSide),
                      ink);
        _text.paint(painter, QRectF(left + kIconSide + kIconGap, 8, textWidth, height() - 16), ink);
    }

private:
    TextBlock _text;
    bool _forMe = false;
};

} // namespace

// ---- the view

// What the scroll-to-bottom button follows: the stream's anchor at its newest end. The stream
// notifies for many reasons; the button hears only of changes of the anchor's kind.
class ChatStreamEnd final : public ScrollToMaxTarget {
public:
    explicit ChatStreamEnd(StreamController& stream)
        : _stream(stream), _anchor(stream.anchor()), _following(vexo::subscribe(stream, [this] {
            if (_stream.anchor() != _anchor) {
                _anchor = _stream.anchor();
                _changes.notifyListeners();
            }
        })) {}
    ~ChatStreamEnd() override { _following(); }
    ChatStreamEnd(const ChatStreamEnd&) = delete;
    ChatStreamEnd& operator=(const ChatStreamEnd&) = delete;

    bool anchoredAtMax() const override { return _stream.anchor() == StreamAnchor::bottom; }
    vexo::Emitter& anchorChanges() override { return _changes; }
    void scrollToMax() override { _stream.scrollToMax(); }

private:
    StreamController& _stream;
    StreamAnchor _anchor;
    vexo::PublicEmitter _changes;
    vexo::Unsubscribe _following;
};

ChatView::ChatView(ChatViewModel& model, ChatDialog& dialog, const ChatContext& context,
                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _dialog(dialog)
    , _context(context)
    , _onBack(std::move(onBack))
    , _text(std::make_unique<ComposerTextController>()) {
    setObjectName(QStringLiteral("ChatView"));
    _title.setStyle(designText().chatTitle);
    _title.setMaxLines(1);
    _subtitle.setStyle(designText().footnote);
    _subtitle.setMaxLines(1);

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
        // A user removed from the group opens no envelope of it.
        rows.envelopes.open = [this, open = std::move(rows.envelopes.open)](
                                  MessageSection& section, std::optional<Envelope> envelope) {
            if (!_model.removedFromGroup().value()) {
                open(section, std::move(envelope));
            }
        };
    }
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
    if (_context.media) {
        MessageMediaEnvironment environment = _context.media();
        environment.devicePixelRatio = devicePixelRatioF();
        _media = std::make_unique<ChatMedia>(_model.controller(), std::move(environment),
                                             [this] { return stream(); });
        rows.media = [media = _media.get()](const Message& message) {
            return media->mediaFor(message);
        };
    }
    _views = std::make_unique<ChatSectionViews>(_model.controller(), std::move(rows));

    _back = new BackChevronControl(
        [this] {
            if (_onBack) {
                _onBack();
            }
        },
        0, this);
    _infoButton = new CircleIconButton(DesignIcons::info, &AppLocalizations::chatInfoAction, this);
    _infoButton->setObjectName(QStringLiteral("ChatInfoButton"));
    _infoButton->setOnTap([this] {
        if (const auto action = titleAction()) {
            action();
        }
    });
    _searchButton =
        new CircleIconButton(DesignIcons::search, &AppLocalizations::searchAction, this);
    _searchButton->setObjectName(QStringLiteral("ChatSearchButton"));
    _searchButton->setOnTap([this] {
        if (_searchAction) {
            _searchAction();
        }
    });

    _composing = std::make_unique<ChatComposerController>(
        _model, *_text, *this,
        ChatComposerController::Hooks{_context.composing, _context.toast, _context.keyboard,
                                      [this] { place(); },
                                      [this](const Message& local) { startFlyIn(local); }});
    Composer::Settings composer;
    composer.onSubmit = [this] { submit(); };
    composer.clipboard = _context.clipboard;
    composer.keyboard = _context.keyboard;
    composer.replyView = [follow = _context.envelopes.follow](const MessageReply& reply,
                                                              QWidget* parent) -> QWidget* {
        auto* view = new MessageReplyView(reply, false, std::nullopt, {}, parent);
        const auto& quoted = reply.content.envelope;
        if (quoted && follow) {
            // A quoted envelope shows its title once its record is known, and follows the
            // record while the strip shows it.
            vexo::disposeBy(follow(quoted->dialogId, quoted->messageId,
                                   [guarded = QPointer<MessageReplyView>(view)](
                                       ChatEnvelopeHooks::Lottery lottery) {
                                       if (guarded) {
                                           guarded->setEnvelopeTitle(quotedEnvelopeTitle(lottery));
                                       }
                                   }),
                            vexo::lifetimeOf(*view));
        }
        return view;
    };
    // The field's context menu and the link question go over the window through the router.
    if (const auto push = _context.menu.push) {
        composer.push = push;
        composer.showMenu = [push](std::shared_ptr<const MenuLevel> level, QPoint at) {
            push(std::make_shared<MessageMenu>(*level, at));
        };
    }
    _composing->configure(composer);
    _composerArea = new ChatComposerArea(this);
    _attachments = std::make_unique<ChatAttachments>(
        ChatAttachments::Host{*this, *_composerArea, _model, _dialog.changeSources(), *_text,
                              _context.attachments, _context.toast, [this] { place(); },
                              [this] {
                                  if (_onBack) {
                                      _onBack();
                                  }
                              },
                              [this](const QString& clientId) -> std::optional<QRectF> {
                                  const MessageAssetView* bubble =
                                      _media ? _media->findBubbleForClientId(clientId) : nullptr;
                                  return bubble ? bubble->shownGlobalRect() : std::nullopt;
                              }});
    _attachments->fillComposer(composer);
    shareThePanelSpace(composer);
    _composer = new Composer(*_text, std::move(composer), _composerArea);
    new ComposerBacktab(_composer->field(), [this] { return _stream.data(); });
    // The layer over the whole page where sent messages fly from the composer to the stream.
    _flyLayer = new QWidget(this);
    _flyLayer->setObjectName(QStringLiteral("ChatFlyLayer"));
    _flyLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _flyLayer->setAttribute(Qt::WA_NoSystemBackground);
    _flyLayer->show();
    _composing->attach(*_composer);
    _attachments->setComposer(_composer);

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
        landFlies();
        refresh();
    }));
    _listening.addDispose(vexo::subscribe(_model.controller(), [this] { landFlies(); }));
    _listening.addDispose(vexo::subscribe(_pinBannerHeight, [this] { place(); }));
    _listening.addDispose(vexo::subscribe(_model.selection(), [this] {
        _model.controller().markNeedsLayout();
        refreshHeader();
    }));
    _listening.addDispose(vexo::subscribe(currentLanguage(), [this] {
        refreshHeader();
        refreshStatus();
    }));
    for (vexo::Emitter* source : _dialog.changeSources()) {
        _listening.addDispose(vexo::subscribe(*source, [this] { refreshHeader(); }));
    }
    _messageMenu = std::make_unique<ChatMessageMenu>(*this, _dialog, _context);
    _views->settings().menuTarget = &_messageMenu->target();
    // The gallery's actions are a member's: a removal withdraws them, a return gives them back.
    wireGalleryActions();
    _listening.addDispose(
        vexo::subscribe(_model.removedFromGroup(), [this] { wireGalleryActions(); }));
    refresh();
}

void ChatView::wireGalleryActions() {
    if (!_media) {
        return;
    }
    _media->onReply = nullptr;
    _media->offersReply = nullptr;
    _media->onDelete = nullptr;
    _media->offersDelete = nullptr;
    _media->onEdit = nullptr;
    if (!_messageMenu->offered() || _model.removedFromGroup().value()) {
        return;
    }
    // The gallery's more sheet replies and deletes as the message menu would. A gallery opened
    // before a removal keeps its buttons: each action asks again when it is used.
    const auto menu = vexo::weak(_messageMenu.get());
    const QPointer<ChatView> self(this);
    const auto member = [self] { return self && !self->_model.removedFromGroup().value(); };
    _media->onReply = [menu, member](const Message& message) {
        if (menu && member()) {
            menu->replyTo(message);
        }
    };
    _media->offersReply = [menu](const Message& message) {
        return menu && menu->offers(message, MessageAction::reply);
    };
    _media->onDelete = [menu, member](const Message& message) {
        if (menu && member()) {
            menu->askDelete(message);
        }
    };
    _media->offersDelete = [menu](const Message& message) {
        return menu && menu->offers(message, MessageAction::deleteMessage);
    };
    _media->onEdit = [menu, self, member](const Message& message) {
        if (menu && member() && menu->offers(message, MessageAction::reply)) {
            vexo::detach(self->editMedia(message));
        }
    };
}

// Edit in the gallery: the photo or video goes through the compose page and back as a reply to
// its message, whatever the composer replies to (a closed page leaves that as it was). A file
// that is not here yet is fetched first.
QCoro::Task<void> ChatView::editMedia(Message message) {
    const QPointer<ChatView> self(this);
    const std::optional<Asset> asset = message.content.asset;
    if (!asset || !_media) {
        co_return;
    }
    const std::optional<QString> path = co_await _media->locate(message);
    if (!self || !_media || !_attachments) {
        co_return;
    }
    if (!path) {
        if (_context.toast) {
            _context.toast(l10n().couldntEditMessage());
        }
        co_return;
    }
    _media->closeGallery();
    _attachments->beginSendsThroughCompose(
        {ChatComposeItem{*path, assetFilename(*asset), asset->type == AssetType::video, false}},
        message.id);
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
    delete _flyLayer.data();
    _flies.clear();
    _scrollbar.reset();
    delete _stream.data();
    delete _composerArea.data();
}

StreamView* ChatView::stream() const {
    return _stream;
}

ScrollToMax* ChatView::scrollToBottom() const {
    return dynamic_cast<ScrollToMax*>(slotWidget(Slot::scrollToBottom));
}

ChatSkeleton* ChatView::skeleton() const {
    return _skeleton;
}

RpcErrorPanel* ChatView::errorPanel() const {
    return _error;
}

Composer& ChatView::composer() const {
    return *_composer;
}

BackChevronControl* ChatView::backControl() const {
    return _back;
}

ConnectionStatusTitle* ChatView::connectionStatus() const {
    return _status;
}

bool ChatView::inDetailPane() const {
    return DetailPane::contains(*this);
}

QWidget* ChatView::slotWidget(Slot slot) const {
    return _slots[static_cast<int>(slot)];
}

void ChatView::setSlot(Slot slot, QWidget* widget) {
    QPointer<QWidget>& held = _slots[static_cast<int>(slot)];
    if (held && held != widget) {
        held->hide();
        held->deleteLater();
    }
    held = widget;
    if (widget) {
        // A widget that hid itself (the scroll-to-bottom button at the newest end) stays hidden.
        const bool hidden =
            widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (slot == Slot::banner) {
            if (!_pinBannerClip) {
                // Cuts the banner to the height it shows while that height moves.
                _pinBannerClip = new QWidget(this);
                _pinBannerClip->setObjectName(QStringLiteral("ChatPinnedBannerClip"));
            }
            widget->setParent(_pinBannerClip);
        } else {
            widget->setParent(this);
        }
        widget->setVisible(!hidden);
    }
    place();
}

int ChatView::placePinBanner(int width) {
    QWidget* banner = slotWidget(Slot::banner);
    const int target = !banner                       ? 0
                       : banner->hasHeightForWidth() ? banner->heightForWidth(width)
                                                     : banner->sizeHint().height();
    if (target != _pinBannerTarget) {
        _pinBannerTarget = target;
        const MotionToken& token = motion().banner;
        _pinBannerHeight.animateTo(target, motionSizeDuration(token),
                                   [&token](double t) { return token.curve(t); });
    }
    const int shown = static_cast<int>(std::ceil(_pinBannerHeight.value() - 1e-6));
    if (_pinBannerClip) {
        _pinBannerClip->setGeometry(0, kBarHeight, width, shown);
        _pinBannerClip->setVisible(banner || shown > 0);
        _pinBannerClip->raise();
    }
    if (banner) {
        // At its full height, its lower edge on the clip's: it comes out from under the bar.
        banner->setGeometry(0, shown - target, width, target);
    }
    return shown;
}

void ChatView::refresh() {
    buildBody();
    refreshHeader();
    refreshStatus();
    place();
}

void ChatView::buildBody() {
    const std::exception_ptr error = _model.loadError();
    if (error) {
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
        _error->deleteLater();
        _error = nullptr;
        _shownError = nullptr;
    }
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
        new MessagesTabOut(*_stream, _composer->field());
        _stream->show();
        _scrollbar = std::make_unique<StreamScrollbar>(*_stream);
        _streamEnd = std::make_unique<ChatStreamEnd>(_model.controller());
        setSlot(Slot::scrollToBottom, new ScrollToMax(*_streamEnd, _unread));
        followScrolling();
    }
    if (_stream) {
        _stream->setVisible(streamShown);
    }
}

void ChatView::followScrolling() {
    if (_scrolling || !_stream) {
        return;
    }
    XScrollPosition* position = _model.controller().position();
    if (!position) {
        return;
    }
    const auto onMove = vexo::subscribe(*position, [this] { _model.onScroll(); });
    const auto onEnd = vexo::subscribe(position->isScrolling(), [this, position] {
        if (!position->isScrolling().value()) {
            _model.onScrollEnd();
        }
    });
    _scrolling = [onMove, onEnd] {
        onMove();
        onEnd();
    };
}

void ChatView::refreshHeader() {
    const ChatHeaderInfo header = _dialog.header();
    const AppLocalizations& texts = l10n();
    _headerIsGroup = header.group;
    const int selected = _model.selection().length();
    if (selected > 0) {
        _title.setText(texts.chatSelectedCount(selected));
    } else if (_searchTitle) {
        _title.setText(texts.searchAction());
    } else {
        _title.setText(header.title);
    }
    if (header.group) {
        _subtitle.setText(header.groupHeld ? texts.chatMembersCount(header.memberCount)
                                           : texts.chatGroupSubtitle());
    } else {
        _subtitle.setText(QString());
    }
    const double side = avatarSide();
    if (!_avatar || _avatar->settings().side != side ||
        _avatar->settings().uid != header.avatarId || _avatar->settings().name != header.title) {
        if (_avatar) {
            _avatar->deleteLater();
        }
        TovikAvatar::Settings avatar;
        avatar.side = side;
        avatar.name = header.title;
        avatar.circle = !inDetailPane();
        avatar.uid = header.avatarId;
        avatar.brandMark = header.bot;
        avatar.image = remoteImageOf(header.avatarFile);
        _avatar = new TovikAvatar(std::move(avatar), this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->show();
    }
    // An official peer's title is followed by its tag, part of the tappable title row.
    const bool official = header.official && selected == 0 && !_searchTitle;
    if (official && !_officialTag) {
        _officialTag = new OfficialTag(l10n(), this);
        _officialTag->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_officialTag) {
        _officialTag->retranslate(l10n());
        _officialTag->setVisible(official);
    }
    _back->setVisible(!inDetailPane());
    // The back chevron counts the other chats with unread messages; a chevron that ends the
    // selection or the search counts nothing.
    const std::int64_t unread = _dialog.unreadCount();
    _back->setCount(selected > 0 || _searchTitle
                        ? 0
                        : std::max(0, _dialog.unreadChats() - (unread > 0 ? 1 : 0)));
    _unread.setValue(static_cast<int>(std::clamp<std::int64_t>(unread, 0, 1'000'000)));
    _infoButton->setVisible(selected == 0 && !_searchTitle && titleAction());
    _searchButton->setVisible(selected == 0);
    if (header.muted) {
        if (!_muteBanner) {
            _muteBanner = new ChatMuteBanner(this);
        }
        static_cast<ChatMuteBanner*>(_muteBanner.data())->showFor(header.mutedForMe);
        _muteBanner->setVisible(true);
    } else if (_muteBanner) {
        _muteBanner->hide();
    }
    if (_composer) {
        _composer->setEnabled(!_model.removedFromGroup().value() && !header.mutedForMe);
        if (_attachments) {
            _attachments->refreshNotice(_model.removedFromGroup().value(), header.mutedForMe);
        }
    }
    place();
    update();
}

void ChatView::refreshStatus() {
    if (!_status || !_connection) {
        return;
    }
    const LinkState state = _connection->connectionState().value();
    _status->setColor(designColors().palette().chatSubtitle);
    _status->setState(state);
    _status->setVisible(state.phase != LinkPhase::connected);
    place();
    update();
}

QRect ChatView::composerArea() const {
    return _composerArea ? _composerArea->geometry() : QRect();
}

void ChatView::place() {
    const int w = width();
    const int h = height();
    const bool pane = inDetailPane();
    // The bar: back control, avatar, the title block.
    double x = kChatBarPadding;
    if (_back && !pane) {
        const QSize hint = _back->sizeHint();
        _back->setGeometry(static_cast<int>(x - 4), (kBarHeight - hint.height()) / 2, hint.width(),
                           hint.height());
        x += hint.width();
    }
    if (_avatar) {
        const int side = static_cast<int>(avatarSide());
        _avatar->setGeometry(static_cast<int>(x), (kBarHeight - side) / 2, side, side);
        x += side + kChatTitleGap;
    }
    if (_status && !_status->isHidden()) {
        const QSize hint = _status->sizeHint();
        const int sw = std::min(hint.width(), std::max(0, w - static_cast<int>(x) - 12));
        _status->setGeometry(static_cast<int>(x), kBarHeight - hint.height() - 2, sw,
                             hint.height());
        _status->raise();
    }

    placeBarActions();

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
        const int muteHeight = static_cast<ChatMuteBanner*>(_muteBanner.data())->bannerHeight();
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
    if (_flyLayer) {
        _flyLayer->setGeometry(rect());
        _flyLayer->raise();
    }
    if (_composing && _composerArea) {
        _composing->place(_composerArea->geometry());
    }
    if (_attachments) {
        _attachments->placeOverlays(kBarHeight);
    }
    placeOfficialTag();
}

void ChatView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    // The bar and its lower edge.
    painter.fillRect(QRectF(0, 0, width(), kBarHeight), colors.surface);
    painter.fillRect(QRectF(0, kBarHeight - 0.5, width(), 0.5), colors.divider);
    // The title block beside the avatar.
    double x = kChatBarPadding;
    if (_back && _back->isVisible()) {
        x += _back->sizeHint().width();
    }
    x += avatarSide() + kChatTitleGap;
    const double titleWidth = std::max(0.0, titleRight() - x);
    const bool statusShown = _status && !_status->isHidden();
    const bool hasSubtitle = !_subtitle.text().isEmpty() && !statusShown;
    const double titleHeight = _title.lineHeight();
    const double subtitleHeight = hasSubtitle ? _subtitle.lineHeight() : 0;
    const double top = titleBlockTop();
    _title.paint(painter,
                 QRectF(x, top, std::max(0.0, titleWidth - officialTagSpace()), titleHeight),
                 colors.textPrimary);
    if (hasSubtitle) {
        _subtitle.paint(painter, QRectF(x, top + titleHeight, titleWidth, subtitleHeight),
                        colors.chatSubtitle);
    }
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

void ChatView::showSearchTitle(bool shown) {
    if (_searchTitle != shown) {
        _searchTitle = shown;
        refreshHeader();
    }
}

void ChatView::setSearchAction(std::function<void()> action) {
    _searchAction = std::move(action);
}

CircleIconButton* ChatView::infoButton() const {
    return _infoButton;
}

CircleIconButton* ChatView::searchButton() const {
    return _searchButton;
}

std::function<void()> ChatView::titleAction() const {
    const ChatHeaderInfo header = _dialog.header();
    if (header.group) {
        if (_model.removedFromGroup().value() || !_context.openGroupDetail) {
            return {};
        }
        return [open = _context.openGroupDetail, id = _model.dialog().dialogId()] { open(id); };
    }
    if (header.peerUid > 0 && _context.openProfile) {
        return [open = _context.openProfile, uid = header.peerUid] { open(uid); };
    }
    return {};
}

// The round buttons at the bar's end: 8 apart, the last 14 from the edge (their circles
// inside a larger tap square).
void ChatView::placeBarActions() {
    const double side = CircleIconButton::tapTargetSide();
    const double margin = (side - CircleIconButton::kCircleDiameter) / 2;
    double right = width() - (inDetailPane() ? 0 : 14 - margin);
    for (CircleIconButton* button : {_searchButton.data(), _infoButton.data()}) {
        if (!button || button->isHidden()) {
            continue;
        }
        button->setGeometry(static_cast<int>(std::lround(right - side)),
                            static_cast<int>(std::lround((kBarHeight - side) / 2)),
                            static_cast<int>(side), static_cast<int>(side));
        button->raise();
        right -= side + 8 - 2 * margin;
    }
}

double ChatView::titleLeft() const {
    double x = kChatBarPadding;
    if (_back && _back->isVisible()) {
        x += _back->sizeHint().width();
    }
    return x + avatarSide() + kChatTitleGap;
}

double ChatView::titleRight() const {
    double right = width() - 16;
    for (const CircleIconButton* button : {_searchButton.data(), _infoButton.data()}) {
        if (button && !button->isHidden()) {
            right = std::min(right, static_cast<double>(button->geometry().left()));
        }
    }
    return right;
}

double ChatView::officialTagSpace() const {
    if (!_officialTag || _officialTag->isHidden()) {
        return 0;
    }
    return kOfficialTagGap + _officialTag->sizeHint().width();
}

double ChatView::titleShownWidth() const {
    const double room = std::max(0.0, titleRight() - titleLeft() - officialTagSpace());
    return std::min(_title.maxIntrinsicWidth(), room);
}

double ChatView::titleBlockTop() const {
    const bool statusShown = _status && !_status->isHidden();
    const bool hasSubtitle = !_subtitle.text().isEmpty() && !statusShown;
    const double block = _title.lineHeight() + (hasSubtitle ? _subtitle.lineHeight() : 0) +
                         (statusShown ? _status->height() : 0);
    return (kBarHeight - block) / 2;
}

void ChatView::placeOfficialTag() {
    if (!_officialTag || _officialTag->isHidden()) {
        return;
    }
    const QSize hint = _officialTag->sizeHint();
    const double left = titleLeft() + titleShownWidth() + kOfficialTagGap;
    const double top = titleBlockTop() + (_title.lineHeight() - hint.height()) / 2;
    _officialTag->setGeometry(static_cast<int>(std::lround(left)),
                              static_cast<int>(std::lround(top)), hint.width(), hint.height());
    _officialTag->raise();
}

OfficialTag* ChatView::officialTag() const {
    return _officialTag;
}

QRectF ChatView::titleRect() const {
    // The title and the tag after it make one tappable row.
    return QRectF(titleLeft(), 0, titleShownWidth() + officialTagSpace(), kBarHeight);
}

void ChatView::mousePressEvent(QMouseEvent* event) {
    _titlePressed = event->button() == Qt::LeftButton && _model.selection().isEmpty() &&
                    !_searchTitle && titleRect().contains(event->position());
    QWidget::mousePressEvent(event);
}

void ChatView::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = std::exchange(_titlePressed, false) && event->button() == Qt::LeftButton &&
                        titleRect().contains(event->position());
    if (tapped) {
        if (const auto action = titleAction()) {
            action();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// The emoji panel and the media panel take the same place by the composer: opening one
// closes the other.
void ChatView::shareThePanelSpace(Composer::Settings& composer) {
    composer.onToggleEmoji = [this, toggle = std::move(composer.onToggleEmoji)] {
        if (_attachments && _attachments->mediaPanelOpen()) {
            _attachments->toggleMediaPanel();
        }
        if (toggle) {
            toggle();
        }
    };
    composer.onToggleMediaPanel = [this, toggle = std::move(composer.onToggleMediaPanel)] {
        if (_context.keyboard && _context.keyboard->emojiShown() && _attachments &&
            !_attachments->mediaPanelOpen()) {
            _context.keyboard->hideEmojiKeyboard();
        }
        if (toggle) {
            toggle();
        }
    };
}

void ChatView::submit() {
    _composing->submit();
}

void ChatView::startFlyIn(const Message& local) {
    // Only while the stream follows its newest end, with motion, from a composer on screen.
    if (!local.clientMessageId || !_stream || !_composer || !_composer->isVisible() ||
        _model.controller().anchor() != StreamAnchor::bottom ||
        motion().scroll.duration() <= std::chrono::milliseconds(0)) {
        return;
    }
    // The input bubble around the field, where the text was typed.
    const QWidget& field = _composer->field();
    Fly fly;
    fly.source = QRectF(field.mapToGlobal(QPoint(0, 0)), field.size()).adjusted(-12, -6, 12, 6);
    fly.duration = motion().scroll.duration();
    const QString clientMessageId = *local.clientMessageId;
    fly.target = [self = QPointer<ChatView>(this), clientMessageId]() -> std::optional<QRectF> {
        if (self) {
            self->landFlies();
        }
        ChatMessageRow* row = self ? self->rowSending(clientMessageId) : nullptr;
        if (!row || !row->isVisible()) {
            return std::nullopt;
        }
        const QRectF bubble = row->bubbleRect();
        return QRectF(row->mapToGlobal(bubble.topLeft()), bubble.size());
    };
    MessageBubble::Options options;
    options.ownUid = _model.ownUid();
    options.status = MessageStatus::made;
    options.textSize = _views->settings().textSize;
    auto copy = std::make_shared<MessageBubble>(local, options);
    fly.paint = [copy](QPainter& painter, const QRectF& box, double progress) {
        copy->setFlyProgress(progress);
        copy->measure(box.width());
        copy->paint(painter, box);
    };
    auto flyIn = std::make_shared<vexo::ValueEmitter<double>>(0.0);
    _flies.push_back(PendingFly{clientMessageId, flyIn, nullptr});
    auto* box = new FlyBox(
        std::move(fly),
        [self = QPointer<ChatView>(this), clientMessageId] {
            if (self) {
                self->removeFly(clientMessageId);
            }
        },
        _flyLayer);
    _flies.back().box = box;
    landFlies();
}

void ChatView::landFlies() {
    // The section of a flying message shows its bubble only once the flight has ended.
    if (_flies.empty()) {
        return;
    }
    const auto& present = _model.controller().present();
    for (auto it = present.rbegin(); it != present.rend(); ++it) {
        auto* section = dynamic_cast<MessageSection*>(it->get());
        const std::optional<QString>& id =
            section ? section->message().clientMessageId : std::optional<QString>();
        if (!id) {
            continue;
        }
        for (const PendingFly& fly : _flies) {
            if (fly.clientMessageId == *id && section->flyIn != fly.flyIn) {
                section->flyIn = fly.flyIn;
            }
        }
    }
}

void ChatView::removeFly(const QString& clientMessageId) {
    const auto found = std::find_if(_flies.begin(), _flies.end(), [&](const PendingFly& fly) {
        return fly.clientMessageId == clientMessageId;
    });
    if (found == _flies.end()) {
        return;
    }
    found->flyIn->setValue(1.0);
    if (found->box) {
        found->box->hide();
        found->box->deleteLater();
    }
    _flies.erase(found);
    if (ChatMessageRow* row = rowSending(clientMessageId)) {
        row->update();
    }
}

ChatMessageRow* ChatView::rowSending(const QString& clientMessageId) const {
    if (!_stream) {
        return nullptr;
    }
    StreamController& stream = _model.controller();
    for (StreamSlot slot = stream.newestSlot(); slot >= stream.oldestSlot(); --slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(_stream->childOf(slot));
        if (row && row->section() && row->section()->message().clientMessageId == clientMessageId) {
            return row;
        }
    }
    return nullptr;
}

void ChatView::startReply(const MessageSection& section) {
    _composing->startReply(section);
}

void ChatView::startEdit(const MessageSection& section) {
    _composing->startEdit(section);
}

// ---- the screen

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
    page->_options.linkedMessageMissing = !held;
    page->_options.locate = LocateTarget{messageId, SectionPlacement::center, true, std::nullopt};
    return page;
}

ChatPage::~ChatPage() {
    // The view reads the model and the dialog; its screen entry may be deleted only later.
    delete _view.data();
    if (_model) {
        _model->dispose();
    }
}

ChatViewModel* ChatPage::model() {
    if (!_modelMade) {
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
    if (_model) {
        _model->close();
    }
    if (_dialog) {
        _dialog->forgetIfRemoved();
    }
    vexo::Screen::onDetach();
}

bool ChatPage::handleBack() {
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
    ChatView* view = _view;
    search.host.setLayer = [view](QWidget* layer) {
        view->setSlot(ChatView::Slot::searchBar, layer);
    };
    search.host.layer = [view] { return view->slotWidget(ChatView::Slot::searchBar); };
    search.host.showTitle = [view](bool shown) { view->showSearchTitle(shown); };
    search.host.ownUid = [view] { return view->model().ownUid(); };
    search.host.composerField = [view]() -> QWidget* {
        return view->composer().isEnabled() ? &view->composer().field() : nullptr;
    };
    _search = new ChatSearch(*_view, std::move(search));
    _view->setSearchAction([this] { _search->open(); });
    _search->setKeysActive(_active);
    return _view;
}

bool ChatPage::equals(const vexo::Screen& other) const {
    const auto* chat = dynamic_cast<const ChatPage*>(&other);
    return chat && chat->_dialogId == _dialogId;
}

std::size_t ChatPage::hash() const {
    return qHash(_dialogId);
}

} // namespace tovik

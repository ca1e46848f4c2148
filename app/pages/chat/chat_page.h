#pragma once

#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_view_model.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_message_ops.h"
#include "app/pages/chat/chat_search.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/message/assets/message_media_env.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class BackChevronControl;
class ChatComposerController;
class ChatStreamEnd;
class ChatMedia;
class ChatMessageMenu;
class ChatSkeleton;
struct ChatComposing;
class CircleIconButton;
class Composer;
class OfficialTag;
class ComposerTextController;
class ConnectionStatusSource;
class ConnectionStatusTitle;
class Keyboard;
class RichClipboard;
class RpcErrorPanel;
class ScrollToMax;
class StreamScrollbar;
class StreamView;
class TovikAvatar;

// What the chat screen is given by the application. Every member may be empty.
struct ChatContext {
    // The dialog the screen shows; null when the current account does not hold it.
    std::function<std::unique_ptr<ChatDialog>(const QString& dialogId)> dialog;
    std::function<std::unique_ptr<ConnectionStatusSource>()> connection;
    // What the error panel's retry awaits first after a time-out or an unreachable service.
    std::function<QCoro::Task<void>()> reconnect;
    std::function<void(const QString& text)> toast;
    // The message text size (16 by default).
    std::function<int()> textSize;
    RichClipboard* clipboard = nullptr;
    Keyboard* keyboard = nullptr;
    // Where the chat actions plug in: the message menu, the profile of a user, the group's
    // detail screen.
    std::function<void(MessageSection& section, QPoint globalPosition)> openMenu;
    std::function<void(std::int64_t uid)> openProfile;
    // A link in a message was tapped (its text in the message and its address), or its menu
    // asked for at a global position.
    std::function<void(const QString& visibleText, const QString& url)> openLink;
    std::function<void(const QString& url, QPoint globalPosition)> linkMenu;
    std::function<void(const QString& dialogId)> openGroupDetail;
    // What the photos, videos and files of the bubbles reach: the account's files, the safe
    // opener, the gallery (the chat adds its own scope).
    std::function<MessageMediaEnvironment()> media;
    // Cancels a queued send (the media's uploading disc, the file card's close); false while
    // the message is on the wire.
    std::function<bool(const QString& dialogId, const QString& clientMessageId)> cancelSend;
    // What the composer sends through and suggests from (plain text sends without it).
    std::function<std::unique_ptr<ChatComposing>(const QString& dialogId)> composing;
    // The message menu, the selection and the pins (used when `openMenu` is empty).
    ChatMenuHooks menu;
    // What the in-chat search of a dialog reads.
    std::function<ChatSearchServices(const QString& dialogId)> search;
    // Photos, videos and files: the media panel, paste, drops and red envelopes.
    ChatAttachmentServices attachments;
    // The envelope bubbles' records, taps and flights.
    ChatEnvelopeHooks envelopes;
};

// The chat screen's widget: the navigation bar (back, the dialog's avatar, title and subtitle,
// the connection state while it is not up), the message stream or its skeleton or the load's
// error panel, and the composer at the bottom. Slots above the stream take the pin banner,
// the search bar and the scroll-to-bottom button that other parts provide.
class ChatView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarHeight = 56;
    static constexpr int kComposerMinHeight = 56;
    static constexpr double kStreamGap = 8;

    enum class Slot { banner, searchBar, scrollToBottom };

    ChatView(ChatViewModel& model, ChatDialog& dialog, const ChatContext& context,
             std::function<void()> onBack, QWidget* parent = nullptr);
    ~ChatView() override;

    ChatViewModel& model() const { return _model; }
    StreamView* stream() const;
    // The stream's scrollbar and its scroll-to-bottom button; null while no stream shows.
    StreamScrollbar* scrollbar() const { return _scrollbar.get(); }
    ScrollToMax* scrollToBottom() const;
    // The dialog's unread messages, as the scroll-to-bottom button counts them.
    vexo::ValueEmitter<int>& unread() { return _unread; }
    ChatSkeleton* skeleton() const;
    RpcErrorPanel* errorPanel() const;
    Composer& composer() const;
    ComposerTextController& composerText() const { return *_text; }
    // Sending, suggestions and the emoji panel of the composer.
    ChatComposerController& composing() const { return *_composing; }
    // Makes the composer reply to the message of the section, or edit it (the message menu).
    void startReply(const MessageSection& section);
    void startEdit(const MessageSection& section);
    ChatSectionViews& sectionViews() const { return *_views; }
    // The layer where sent messages fly to the stream, and whether one is on its way.
    QWidget* flyLayer() const { return _flyLayer; }
    bool flying() const { return !_flies.empty(); }
    // The bubbles' media and the chat's gallery scope; null without a media environment.
    ChatMedia* media() const { return _media.get(); }
    ChatAttachments& attachments() const { return *_attachments; }
    // The composer's area at the bottom, where the selection bar and notices show too.
    QWidget* bottomDock() const { return _composerArea; }
    BackChevronControl* backControl() const;
    const QString& title() const { return _title.text(); }
    const QString& subtitle() const { return _subtitle.text(); }
    ConnectionStatusTitle* connectionStatus() const;
    // Null when the application lends no message menu.
    ChatMessageMenu* messageMenu() const { return _messageMenu.get(); }
    // Places another part's widget in a slot (replacing what was there; null empties it).
    void setSlot(Slot slot, QWidget* widget);
    QWidget* slotWidget(Slot slot) const;
    // The height the pin banner takes under the bar now: it moves to the banner's own height
    // over the banner motion whenever a banner comes, goes or changes height.
    double pinBannerShownHeight() const { return _pinBannerHeight.value(); }
    bool pinBannerMoving() const { return _pinBannerHeight.isAnimating(); }
    bool inDetailPane() const;
    QRect composerArea() const;
    // While the search is open the bar is headed "Search".
    void showSearchTitle(bool shown);
    // What the bar's Search button does.
    void setSearchAction(std::function<void()> action);
    // The bar's title row, which opens the peer's profile or the group's details when tapped.
    QRectF titleRect() const;
    // The profile or group details of the dialog; empty when there is none to open.
    std::function<void()> titleAction() const;
    CircleIconButton* infoButton() const;
    CircleIconButton* searchButton() const;
    // The "Official" tag after the title of a chat with an official account; null or hidden
    // otherwise.
    OfficialTag* officialTag() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildBody();
    // Hands the gallery the chat's reply, delete and edit while the user is a member.
    void wireGalleryActions();
    QCoro::Task<void> editMedia(Message message);
    void refreshHeader();
    void refreshStatus();
    void place();
    void submit();
    // A message just made from the composer flies to its place in the stream.
    void startFlyIn(const Message& local);
    void landFlies();
    void removeFly(const QString& clientMessageId);
    ChatMessageRow* rowSending(const QString& clientMessageId) const;
    void shareThePanelSpace(Composer::Settings& composer);
    void followScrolling();
    double avatarSide() const { return inDetailPane() ? 44 : 36; }
    void placeBarActions();
    double titleLeft() const;
    double titleRight() const;
    // The room the official tag takes after the title (its width and the gap), 0 without it.
    double officialTagSpace() const;
    // The title's painted width and the top of the title block.
    double titleShownWidth() const;
    double titleBlockTop() const;
    void placeOfficialTag();
    // Lays the pin banner out at `width`, starting its size motion when its height changed;
    // answers the height shown now.
    int placePinBanner(int width);

    ChatViewModel& _model;
    ChatDialog& _dialog;
    const ChatContext& _context;
    std::function<void()> _onBack;
    std::unique_ptr<ComposerTextController> _text;
    std::unique_ptr<ChatMedia> _media;
    std::unique_ptr<ChatSectionViews> _views;
    std::unique_ptr<ChatComposerController> _composing;
    std::unique_ptr<ConnectionStatusSource> _connection;
    std::unique_ptr<ChatAttachments> _attachments;
    QPointer<BackChevronControl> _back;
    QPointer<TovikAvatar> _avatar;
    QPointer<OfficialTag> _officialTag;
    TextBlock _title;
    TextBlock _subtitle;
    QPointer<ConnectionStatusTitle> _status;
    QPointer<StreamView> _stream;
    std::unique_ptr<StreamScrollbar> _scrollbar;
    std::unique_ptr<ChatStreamEnd> _streamEnd;
    vexo::ValueEmitter<int> _unread{0};
    QPointer<ChatSkeleton> _skeleton;
    QPointer<RpcErrorPanel> _error;
    QPointer<QWidget> _muteBanner;
    QPointer<QWidget> _composerArea;
    QPointer<Composer> _composer;
    QPointer<QWidget> _slots[3];
    // The pin banner's clip under the bar and the height it shows.
    QPointer<QWidget> _pinBannerClip;
    vexo::AnimationController _pinBannerHeight{std::chrono::milliseconds{0}, 0.0, 0.0,
                                               vexo::AnimationController::unboundedUpper};
    double _pinBannerTarget = 0;
    struct PendingFly {
        QString clientMessageId;
        std::shared_ptr<vexo::ValueEmitter<double>> flyIn;
        QPointer<QWidget> box;
    };
    QPointer<QWidget> _flyLayer;
    std::vector<PendingFly> _flies;
    vexo::Dispose _listening;
    vexo::Unsubscribe _scrolling;
    std::exception_ptr _shownError;
    bool _headerIsGroup = false;
    std::unique_ptr<ChatMessageMenu> _messageMenu;
    bool _searchTitle = false;
    bool _titlePressed = false;
    std::function<void()> _searchAction;
    QPointer<CircleIconButton> _infoButton;
    QPointer<CircleIconButton> _searchButton;
};

// The screen of one dialog ("/c/{dialogId}"): two are equal when they show the same dialog, so
// opening an open chat again brings it forward.
class ChatPage final : public vexo::Screen {
public:
    ChatPage(ChatContext context, QString dialogId,
             std::optional<std::int64_t> initialMessageId = std::nullopt);
    // Opened by a message link; `held` tells whether the linked message was held already.
    static std::shared_ptr<ChatPage> linked(ChatContext context, QString dialogId, bool held,
                                            std::int64_t messageId);
    ~ChatPage() override;

    const QString& dialogId() const { return _dialogId; }
    // Null when the current account does not hold the dialog.
    ChatViewModel* model();
    ChatView* view() const { return _view; }
    // The search mode; null until the view is built.
    ChatSearch* search() const { return _search; }

    void scrollToMessage(std::int64_t messageId);
    bool locate(std::int64_t messageId, std::optional<QString> query = std::nullopt);
    void locateLinked(std::int64_t messageId);

    void onPush() override;
    void onActive() override;
    void onInactive() override;
    void onDetach() override;
    bool handleBack() override;
    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    ChatContext _context;
    QString _dialogId;
    ChatViewModel::Options _options;
    std::unique_ptr<ChatDialog> _dialog;
    std::unique_ptr<ChatViewModel> _model;
    QPointer<ChatView> _view;
    QPointer<ChatSearch> _search; // a child of the view
    bool _modelMade = false;
    bool _active = false;
};

} // namespace tovik

#pragma once

#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_view_model.h"
#include "app/pages/chat/chat_context.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace tovik {

class BackChevronControl;
class ChatAttachments;
class ChatComposerController;
class ChatMedia;
class ChatMessageMenu;
class ChatMuteBanner;
class ChatSendFlights;
class ChatSkeleton;
class ChatStreamEnd;
class CircleIconButton;
class ComposerTextController;
class ConnectionStatusSource;
class ConnectionStatusTitle;
class OfficialTag;
class RpcErrorPanel;
class ScrollToMax;
class StreamScrollbar;
class StreamView;
class TovikAvatar;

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
    QWidget* flyLayer() const;
    bool flying() const;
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
    // Puts the keyboard away: the suggestions, the media panel and the emoji panel close and the
    // composer lets go of the keys.
    void dismissKeyboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The frame (chat_view.cpp): the parts built in order, what they follow, and the layout.
    void place();

    // The bar (chat_view_header.cpp): back, avatar, title block, connection state, the round
    // actions at its end and the mute line under it.
    void buildBar();
    void refreshHeader();
    void refreshStatus();
    void placeBar();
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

    // The stream (chat_view_stream.cpp): its rows, and the stream, its skeleton or the load's
    // error panel in the body.
    ChatRowSettings rowSettings();
    void buildBody();
    void followScrolling();

    // The composer's area (chat_view_composer.cpp).
    void buildComposer();
    void submit();
    // A message just made from the composer flies to its place in the stream.
    void startFlyIn(const Message& local);
    void shareThePanelSpace(Composer::Settings& composer);

    // The overlays above the stream (chat_view_overlays.cpp). Lays the pin banner out at
    // `width`, starting its size motion when its height changed; answers the height shown now.
    int placePinBanner(int width);

    // The gallery (chat_view_gallery.cpp): hands it the chat's reply, delete and edit while the
    // user is a member.
    void wireGalleryActions();
    QCoro::Task<void> editMedia(Message message);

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
    QPointer<ChatMuteBanner> _muteBanner;
    QPointer<QWidget> _composerArea;
    QPointer<Composer> _composer;
    QPointer<QWidget> _slots[3];
    // The pin banner's clip under the bar and the height it shows.
    QPointer<QWidget> _pinBannerClip;
    vexo::AnimationController _pinBannerHeight{std::chrono::milliseconds{0}, 0.0, 0.0,
                                               vexo::AnimationController::unboundedUpper};
    double _pinBannerTarget = 0;
    std::unique_ptr<ChatSendFlights> _flights;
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

} // namespace tovik

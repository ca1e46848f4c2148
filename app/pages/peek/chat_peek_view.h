#pragma once

#include "app/models/stream/stream_controller.h"
#include "app/pages/peek/chat_peek_session.h"
#include "app/pages/peek/peek_navigation_bar.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/async/weak.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

class ComposerTextController;
class RichClipboard;
class PeekCard;
class PeekSectionViews;

// The chat peek: a small chat over a dimmed window that grows out of a banner's rectangle into a
// tall card near the top, with the newest messages and a composer. Tapping its title opens the
// full chat; the close button, a tap outside and dragging the title bar down more than 50 px put
// it away (a shorter drag snaps back). Nothing reacts before the 400 ms opening has run.
class ChatPeekView final : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEntrance{400};
    static constexpr std::chrono::milliseconds kClosing{290};
    static constexpr std::chrono::milliseconds kSnapBack{300};
    static constexpr double kDismissDistance = 50;
    static constexpr double kNavigationBarHeight = 44;

    struct Settings {
        QString title;
        // The banner's rectangle the card grows out of, in this widget's coordinates.
        QRectF origin;
        // Opens the full chat.
        std::function<void()> onOpen;
        // The closing has run: the page pops.
        std::function<void()> onClosed;
        // What taps on the links of its messages do.
        MessageBubble::Actions links;
        // The composer's rich clipboard, and how it pushes its menu and link question.
        RichClipboard* clipboard = nullptr;
        ComposerPush push;
    };

    ChatPeekView(ChatPeekSession& session, Settings settings, QWidget* parent = nullptr);
    ~ChatPeekView() override;

    // Starts closing (once); later calls do nothing.
    void dismiss();
    bool dismissed() const { return _dismissed; }
    bool opened() const { return _in.value() >= 1.0; }
    double dragOffset() const { return _drag; }
    // The card's rectangle now (morph, closing scale and drag included).
    QRectF cardRect() const;
    // The card's rectangle once opened.
    QRectF targetRect() const;

    PeekNavigationBar& navigationBar() const { return *_bar; }
    QWidget& closeButton() const;
    Composer& composer() const { return *_composer; }
    StreamView& list() const { return *_list; }
    ComposerTextController& composerText() const { return *_text; }

    // The title bar's gestures, in this widget's coordinates.
    void titlePressed(QPointF at);
    void titleMoved(QPointF at);
    void titleReleased(QPointF at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    void refreshEntries();
    void submit();
    void settleBack();

    ChatPeekSession& _session;
    Settings _settings;
    vexo::AnimationController _in{kEntrance};
    vexo::AnimationController _out{kClosing};
    vexo::AnimationController _settle{kSnapBack};
    double _drag = 0;
    double _settleFrom = 0;
    bool _dismissed = false;
    bool _closedReported = false;
    std::optional<QPointF> _pressAt;
    QPointF _lastAt;
    bool _dragging = false;
    bool _backdropPressed = false;
    std::unique_ptr<ComposerTextController> _text;
    std::unique_ptr<PeekSectionViews> _views;
    StreamController _stream;
    QString _shownSignature;
    QPointer<PeekCard> _card;
    QPointer<PeekNavigationBar> _bar;
    QPointer<StreamView> _list;
    QPointer<Composer> _composer;
};

} // namespace tovik

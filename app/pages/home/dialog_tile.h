#pragma once

#include "app/pages/home/home_session.h"
#include "app/widgets/drop_cover.h"
#include "app/widgets/file_drop_target.h"
#include "vexo/src/drop/x_drop.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

class TovikAvatar;
class UnreadBadge;

// One chat-list row, painted: the dialog's avatar, the title, the one-line preview (led in a
// group by the sender's small avatar), the time of the last activity and the unread badge or the
// pin mark. It shows a `DialogRow` it is handed; the list hands it a new one when the dialog's
// state changed. Files dragged from the desktop onto it open its chat and are sent there, and
// resting a drag on it for a second opens the chat; a group the user was removed from takes
// no drops. It takes the keyboard focus: Enter or Space opens the chat, the arrows move to the
// neighbouring rows, and the menu key or Shift+F10 opens the row's menu; a screen reader meets
// it as one list item named by what it shows.
class DialogTile final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kAvatarSide = 52;
    static constexpr double kVerticalPadding = 11;
    static constexpr double kAvatarGap = 12;
    static constexpr double kSidePadding = 14;
    static constexpr double kHeight = kAvatarSide + 2 * kVerticalPadding;

    struct Actions {
        std::function<void()> onTap;
        // Window coordinates; none: the row has no context action.
        std::function<void(QPoint)> onMenu;
        // Files dropped on the row, after `onTap` opened the chat; none: the row takes no drops.
        std::function<void(const QList<vexo::XDropFile>& items)> onDropFiles;
        // An arrow key asks for the row `delta` places down (up when negative).
        std::function<void(int delta)> onStep;
    };

    // How long a drag rests on the row before its chat opens.
    static constexpr vexo::Duration kDropHold{1000};

    explicit DialogTile(QWidget* parent = nullptr);
    ~DialogTile() override;

    void show(const DialogRow& row, bool selected, bool pinned);
    void setActions(Actions actions);
    // The host's drags (none: the row takes no drops) and whether the list takes drops now.
    void setDrops(vexo::XDrop* drop, bool allowed);
    // The moment "today" is measured from; the clock's now by default.
    void setNow(std::function<QDateTime()> now) { _now = std::move(now); }

    const DialogRow& row() const { return _row; }
    bool selected() const { return _selected; }
    // The texts as painted, for tests.
    QString timeText() const;
    QString badgeText() const;
    bool showsPin() const;
    // What a screen reader says of the row: its title, preview, unread count and time.
    QString readerText() const;
    const Actions& actions() const { return _actions; }
    int paints() const { return _paints; }
    FileDropTarget* dropTarget() const { return _dropTarget; }
    // Shown while files hover over the row.
    DialogDropAdorner* dropAdorner() const { return _dropAdorner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void place();
    QDateTime now() const;
    void refreshDrops();
    void showDropHover(bool hovering);

    DialogRow _row;
    bool _selected = false;
    bool _pinned = false;
    bool _hovered = false;
    bool _pressed = false;
    Actions _actions;
    std::function<QDateTime()> _now;
    QPointer<TovikAvatar> _avatar;
    QPointer<TovikAvatar> _senderAvatar;
    QPointer<UnreadBadge> _badge;
    QPointer<FileDropTarget> _dropTarget;
    QPointer<DialogDropAdorner> _dropAdorner;
    bool _dropsAllowed = false;
    int _paints = 0;
};

} // namespace tovik

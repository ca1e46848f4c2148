#pragma once

#include "app/pages/home/home_session.h"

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
// state changed.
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
    };

    explicit DialogTile(QWidget* parent = nullptr);
    ~DialogTile() override;

    void show(const DialogRow& row, bool selected, bool pinned);
    void setActions(Actions actions) { _actions = std::move(actions); }
    // The moment "today" is measured from; the clock's now by default.
    void setNow(std::function<QDateTime()> now) { _now = std::move(now); }

    const DialogRow& row() const { return _row; }
    bool selected() const { return _selected; }
    // The texts as painted, for tests.
    QString timeText() const;
    QString badgeText() const;
    bool showsPin() const;
    int paints() const { return _paints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void place();
    QDateTime now() const;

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
    int _paints = 0;
};

} // namespace tovik

#pragma once

#include "vexo/src/drop/x_drop.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class PaneView;
}

namespace tovik {

class ChatListModel;
class ChatListRows;
class DialogTile;

// The virtual chat list: a scrolling column of `DialogTile`s built only for the rows in view,
// from the model's shown dialogs. A row whose dialog state changed is shown again alone; the
// list lays out again only when the model says the order or the folders changed.
class ChatListView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& dialogId)> onOpen;
        // A folder is chosen: the pin menu of a row at a window position.
        std::function<void(const QString& dialogId, QPoint at)> onMenu;
        // Files dropped on a row, once `onOpen` opened its chat.
        std::function<void(const QString& dialogId, const QList<vexo::XDropFile>& items)>
            onDropFiles;
    };

    // `drop` delivers the host's drags to the rows; none: the rows take no drops.
    ChatListView(ChatListModel& model, Actions actions, vexo::XDrop* drop = nullptr,
                 QWidget* parent = nullptr);
    ~ChatListView() override;

    void setSelectedId(const std::optional<QString>& dialogId);
    // Whether the rows take dropped files now (the list is not covered).
    void setDropsAllowed(bool allowed);
    // The row widget of a dialog while it is in view.
    DialogTile* tileOf(const QString& dialogId) const;
    int builtTiles() const;
    vexo::PaneView& scroller() const { return *_view; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<ChatListRows> _rows;
    vexo::PaneView* _view = nullptr; // a child, deleted first
};

} // namespace tovik

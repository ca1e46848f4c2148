#pragma once

#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/chat_search_model.h"
#include "app/pages/home/chat_search_pane.h"
#include "app/pages/home/chip_bar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/large_title_header.h"
#include "app/widgets/search_field.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class ChatListModel;
class HomeSession;

// The Chats tab: the large "Chats" header with the user's avatar (to the settings) and the
// search toggle, the folder chips when there are folders, and the virtual chat list or its
// empty state; while searching with a query, the search results in place of the list.
class ChatListPanel final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& dialogId)> onOpenChat;
        std::function<void(const QString& dialogId, std::int64_t messageId)> onOpenMessage;
        std::function<void()> onOpenSettings;
        // The pin menu of a row inside a folder, at a window position.
        std::function<void(const QString& dialogId, QPoint at)> onPinMenu;
        // Files dropped on a row, once its chat opened; `drop` delivers the host's drags (none:
        // the rows take no drops).
        std::function<void(const QString& dialogId, const QList<vexo::XDropFile>& items)>
            onDropFiles;
        vexo::XDrop* drop = nullptr;
    };

    ChatListPanel(HomeSession& session, Actions actions, BackgroundRunner runner,
                  QWidget* parent = nullptr);
    ~ChatListPanel() override;

    ChatListModel& model() const { return *_model; }
    ChatSearchModel& searchModel() const { return *_search; }
    ChatListView& list() const { return *_list; }
    ChipBar& chips() const { return *_chips; }
    LargeTitleHeader& header() const { return *_header; }
    CircleIconButton& searchToggle() const { return *_searchToggle; }
    SearchField* searchField() const { return _searchField; }
    ChatSearchPane* searchPane() const { return _searchPane; }
    EmptyState* emptyState() const { return _empty; }
    bool searching() const { return _searching; }

    void setSelectedId(const std::optional<QString>& dialogId);
    void setSearching(bool searching);
    // Whether the rows take dropped files now.
    void setDropsAllowed(bool allowed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshOwnAvatar();
    void place();
    void queryChanged(const QString& query);

    HomeSession& _session;
    Actions _actions;
    std::unique_ptr<ChatListModel> _model;
    std::unique_ptr<ChatSearchModel> _search;
    QPointer<LargeTitleHeader> _header;
    QPointer<CircleIconButton> _searchToggle;
    QPointer<SearchField> _searchField;
    QPointer<ChipBar> _chips;
    QPointer<ChatListView> _list;
    QPointer<EmptyState> _empty;
    QPointer<ChatSearchPane> _searchPane;
    std::optional<std::int64_t> _shownOwnUid;
    bool _searching = false;
};

} // namespace tovik

#pragma once

#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_search_model.h"
#include "app/pages/home/home_nav.h"
#include "app/pages/home/home_panes.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/empty_state.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_shell.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class ConnectionStatusSource;
class ConnectionStatusTitle;
class HomeSession;
class HomeViewModel;
} // namespace tovik

namespace vexo {
class XRouter;
} // namespace vexo

namespace tovik {

// What a tab panel gets of the home: where its detail screens go, how it opens a chat, and
// which screen shows as its tab's detail now (`shownChanges` notifies when that changes; it and
// `shownDetail` are empty for a home that hosts nothing).
struct HomePanelLink {
    std::function<void(vexo::ScreenPtr)> selectDetail;
    std::function<void(const QString& dialogId)> openChat;
    vexo::Emitter* shownChanges = nullptr;
    std::function<const vexo::Screen*()> shownDetail;
};

// What the home screen is given by the application: the account it shows, how it opens a
// chat, and the panels of the other tabs. Every member may be empty (a home without an
// account shows an empty list).
struct HomeContext {
    // Made when the screen is shown.
    std::function<std::unique_ptr<HomeSession>()> session;
    std::function<std::unique_ptr<ConnectionStatusSource>()> connection;
    // Opens the chat of a dialog, at a message when one is given.
    std::function<void(const QString& dialogId, std::optional<std::int64_t> messageId)> openChat;
    // The pin menu of a chat inside the chosen folder, at the press point on the screen: `pin`
    // is what the entry does.
    std::function<void(QPoint at, bool pin, std::function<void()> run)> showPinMenu;
    std::function<void(const QString& text)> toast;
    // The Contacts and Settings tabs' panels; a placeholder naming the tab without them.
    std::function<QWidget*(QWidget* parent, const HomePanelLink& link)> contactsPanel;
    std::function<QWidget*(QWidget* parent, const HomePanelLink& link)> settingsPanel;
    BackgroundRunner runner;
    // The dialog of a chat screen; the home hosts such screens as the Chats tab's root.
    HomePanes::ChatOf chatOf;
    // The host's drags, asked when the chat list is built; none: its rows take no drops.
    std::function<vexo::XDrop*()> drop;
    // Sends the files dropped on a chat-list row to that chat (which the row opened).
    std::function<void(const QString& dialogId, const QList<vexo::XDropFile>& items)>
        sendDroppedFiles;
};

// What the home screen's widget is given by the screen hosting the panes; without it the
// widget keeps the tab itself and hosts nothing.
struct HomeShellLink {
    HomePanes* panes = nullptr;
    std::function<void(int tab)> selectTab;
    std::function<void(bool wide)> layOut;
    std::function<void(vexo::ScreenPtr)> selectDetail;
    std::function<void()> signedOut;
    // Whether a screen is stacked over the whole window; `coverChanges` notifies when that may
    // have changed.
    std::function<bool()> covered;
    vexo::Emitter* coverChanges = nullptr;
};

// The home screen's widget: the current tab's panel above the bottom navigation; on wide
// windows that column is 340 wide, followed by a 1 px divider and the detail area (which shows
// what the tab has open, or a line saying what to pick). The layouts switch live as the
// window is resized across the wide threshold.
class HomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kListColumnWidth = 340;
    static constexpr int kDividerWidth = 1;

    HomeView(HomeContext context, QWidget* parent = nullptr);
    HomeView(HomeContext context, HomeShellLink shell, QWidget* parent = nullptr);
    ~HomeView() override;

    HomeViewModel& model() const { return *_model; }
    HomeSession* session() const { return _session.get(); }
    bool wide() const { return _wide; }
    TovikBottomNav& nav() const { return *_nav; }
    ChatListPanel* chatList() const { return _chats; }
    QWidget* tabPanel() const { return _panel; }
    EmptyState* detailPlaceholder() const { return _detail; }
    QRect detailArea() const;
    void selectTab(int tab);
    // The chat shown as open beside the list.
    void setOpenDialog(const std::optional<QString>& dialogId);
    // Whether the chat list's rows take dropped files: on wide windows, or while no page lies
    // over the list, and never while a screen is stacked over the whole window.
    bool dropsAllowed() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void buildPanel();
    void place();
    void refreshStatus();
    void refreshDrops();
    void openChat(const QString& dialogId, std::optional<std::int64_t> messageId);
    void pinMenu(const QString& dialogId, QPoint at);
    int currentTab() const;
    void panesChanged();
    void modelChanged();
    HomePanelLink panelLink();

    HomeContext _context;
    HomeShellLink _shell;
    std::unique_ptr<HomeSession> _session;
    std::unique_ptr<HomeViewModel> _model;
    QPointer<QWidget> _panel;
    std::vector<QPointer<QWidget>> _retired;
    QPointer<ChatListPanel> _chats;
    int _panelTab = -1;
    QPointer<TovikBottomNav> _nav;
    QPointer<BottomBar> _bar;
    QPointer<EmptyState> _detail;
    QPointer<ConnectionStatusTitle> _status;
    std::optional<QString> _openDialog;
    bool _wide = false;
    bool _layOutQueued = false;
};

// The screen of the route "/": equal to any other home screen. It is also the shell of the
// screens opened from its tabs: a chat becomes the Chats tab's root, a detail screen of the
// Contacts or Settings tab that tab's root on wide windows, and stacked-pane screens lie over
// a root in the detail area. The router mounts them; `place` puts them beside the list.
class HomePage final : public vexo::Screen, public vexo::ScreenShell {
public:
    explicit HomePage(HomeContext context = {});
    ~HomePage() override;

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;
    HomeView* view() const { return _view; }
    HomePanes& panes() { return _panes; }

    // The topmost shown hosted screen handles the back action, or is popped.
    bool handleBack() override;

    std::vector<vexo::ScreenPtr> pages() override { return _panes.pages(); }
    std::vector<vexo::ScreenPtr> hosted() override { return _panes.hosted(); }
    bool accept(const vexo::ScreenPtr& screen) override;
    void didHost(const vexo::ScreenPtr& screen) override;
    void show(const vexo::ScreenPtr& screen) override { _panes.show(screen); }
    void remove(const vexo::ScreenPtr& screen) override { _panes.remove(screen); }
    bool isBeside() const override { return _panes.beside(); }
    std::optional<QRect> place(const vexo::Screen& screen, const QRect& area) const override {
        return _panes.place(screen, area);
    }
    void dress(const vexo::Screen& screen, QWidget& entry) const override;

    void selectTab(int tab);
    void layOut(bool wide);
    // Opens a detail screen of the current tab: on wide windows it replaces the tab's root
    // once every stacked pane over it agreed to leave; on narrow ones it is pushed.
    QCoro::Task<void> selectDetail(vexo::ScreenPtr screen);
    // Closes what covers the chat list (asking stacked panes first) and selects the Chats tab;
    // false when a pane refused.
    QCoro::Task<bool> showChats();

private:
    vexo::XRouter* router() const;
    // The view switches the panes' layout a turn after a resize (never in the middle of one); a
    // screen that arrives in that turn (a chat opened from a link or a notification as the
    // window comes up) takes the layout the window has now. True when the layout changed.
    bool catchUpLayout();

    HomeContext _context;
    HomePanes _panes;
    QPointer<HomeView> _view;
};

} // namespace tovik

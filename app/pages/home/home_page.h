#pragma once

#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_search_model.h"
#include "app/pages/home/home_nav.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/empty_state.h"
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

class ConnectionStatusSource;
class ConnectionStatusTitle;
class HomeSession;
class HomeViewModel;

// What the home screen is given by the application: the account it shows, how it opens a
// chat, and the panels of the other tabs. Every member may be empty (a home without an
// account shows an empty list).
struct HomeContext {
    // Made when the screen is shown.
    std::function<std::unique_ptr<HomeSession>()> session;
    std::function<std::unique_ptr<ConnectionStatusSource>()> connection;
    // Opens the chat of a dialog, at a message when one is given.
    std::function<void(const QString& dialogId, std::optional<std::int64_t> messageId)> openChat;
    // The pin menu of a chat inside the chosen folder: `pin` is what the entry does.
    std::function<void(QPoint at, bool pin, std::function<void()> run)> showPinMenu;
    std::function<void(const QString& text)> toast;
    // The Contacts and Settings tabs' panels; a placeholder naming the tab without them.
    std::function<QWidget*(QWidget* parent)> contactsPanel;
    std::function<QWidget*(QWidget* parent)> settingsPanel;
    BackgroundRunner runner;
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void buildPanel();
    void place();
    void refreshStatus();
    void openChat(const QString& dialogId, std::optional<std::int64_t> messageId);
    void pinMenu(const QString& dialogId, QPoint at);

    HomeContext _context;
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
};

// The screen of the route "/": equal to any other home screen.
class HomePage final : public vexo::Screen {
public:
    explicit HomePage(HomeContext context = {}) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;
    HomeView* view() const { return _view; }

private:
    HomeContext _context;
    QPointer<HomeView> _view;
};

} // namespace tovik

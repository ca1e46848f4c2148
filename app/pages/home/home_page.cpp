/*
 * Builds the home screen: a widget with the current tab's panel above a bottom bar, and a page
 * that hosts chats and detail screens around it. HomeView owns the session, the model and the
 * panel; model, pane and language changes lead to refresh, which swaps the panel if the tab
 * differs and then lays everything out. HomePage passes the view closures in a HomeShellLink and
 * keeps the tab in HomePanes, so a tab click goes from view to page to panes and returns to the
 * view as a notification. A switch between wide and narrow reaches the panes one event-loop turn
 * after the resize.
 */
#include "app/pages/home/home_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/home_nav.h"
#include "app/pages/home/home_session.h"
#include "app/pages/home/home_view_model.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/toast.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>
#include <typeinfo>

namespace tovik {
namespace {

// A tab whose panel is not plugged in: its name in the middle.
class HomeTabPlaceholder final : public QWidget {
public:
    HomeTabPlaceholder(Phrase title, QWidget* parent) : QWidget(parent), _title(std::move(title)) {
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }),
                        vexo::lifetimeOf(*this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& colors = designColors().palette();
        painter.fillRect(rect(), colors.scaffold);
        painter.setFont(designText().title.font());
        painter.setPen(colors.textSecondary);
        painter.drawText(rect(), Qt::AlignCenter, _title.in(l10n()));
    }

private:
    Phrase _title;
};

std::unique_ptr<HomeSession> homeSessionFrom(const HomeContext& context) {
    return context.session ? context.session() : nullptr;
}

} // namespace

HomeView::HomeView(HomeContext context, QWidget* parent)
    : HomeView(std::move(context), HomeShellLink{}, parent) {}

// Members are initialised in the order they are declared: the session is made from the stored
// _context, as the parameter is already moved from, and the model follows because it takes the
// session's raw pointer. Destruction runs in reverse, so the model goes before the session.
HomeView::HomeView(HomeContext context, HomeShellLink shell, QWidget* parent)
    : QWidget(parent)
    , _context(std::move(context))
    , _shell(std::move(shell))
    , _session(homeSessionFrom(_context))
    , _model(std::make_unique<HomeViewModel>(_context.connection ? _context.connection() : nullptr,
                                             _session.get())) {
    setObjectName(QStringLiteral("HomeView"));
    // The order of the items matters: the index handed to this callback goes on to selectTab
    // unchanged and is compared with the tab constants.
    _nav = new TovikBottomNav({{DesignIcons::chats, &AppLocalizations::chatsTab},
                               {DesignIcons::contacts, &AppLocalizations::contactsTab},
                               {DesignIcons::settings, &AppLocalizations::settingsTab}},
                              [this](int tab) { selectTab(tab); });
    _nav->setObjectName(QStringLiteral("BottomNav"));
    _bar = new BottomBar(_nav, std::nullopt, std::nullopt, this);
    if (_model->hasStatus()) {
        // While the connection is not up, its state stands in place of the list's title.
        _status = new ConnectionStatusTitle(this);
        _status->setObjectName(QStringLiteral("ConnectionStatusTitle"));
        _status->setOnReconnect([model = _model.get()] { model->reconnectNow(); });
    }
    vexo::disposeBy(vexo::subscribe(*_model, [this] { modelChanged(); }), vexo::lifetimeOf(*this));
    if (_shell.panes) {
        vexo::disposeBy(vexo::subscribe(*_shell.panes, [this] { panesChanged(); }),
                        vexo::lifetimeOf(*this));
        _openDialog = _shell.panes->openDialog();
    }
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    if (_shell.coverChanges) {
        vexo::disposeBy(vexo::subscribe(*_shell.coverChanges, [this] { refreshDrops(); }),
                        vexo::lifetimeOf(*this));
    }
    refresh();
}

HomeView::~HomeView() {
    vexo::lifetimeOf(*this).dispose();
    // Panels read the session: they go before it.
    for (const auto& retired : _retired) {
        // A panel whose deferred deletion has already run left a null QPointer, and deleting null
        // does nothing. Leaving the rest to QWidget's own child cleanup would be too late, as the
        // members, the session among them, are destroyed before it.
        delete retired;
    }
    delete _panel;
}

void HomeView::selectTab(int tab) {
    if (_shell.selectTab) {
        _shell.selectTab(tab);
    } else {
        _model->selectTab(tab);
    }
}

int HomeView::currentTab() const {
    return _shell.panes ? _shell.panes->tab() : _model->tab();
}

void HomeView::modelChanged() {
    // This runs on each model change while the session has no user, so signedOut must bear
    // repeated calls. HomePage's does: resetToChats does nothing once the tab is Chats.
    if (_shell.signedOut && _session && !_session->ownUser()) {
        _shell.signedOut(); // after a logout the home opens on the chats again
    }
    refresh();
}

void HomeView::panesChanged() {
    setOpenDialog(_shell.panes->openDialog());
    refresh();
}

HomePanelLink HomeView::panelLink() {
    HomePanelLink link;
    link.selectDetail = _shell.selectDetail;
    link.openChat = [this](const QString& dialogId) { openChat(dialogId, std::nullopt); };
    if (_shell.panes) {
        link.shownChanges = _shell.panes;
        // The tab is captured by value, so the panel asks about its own tab even after another is
        // chosen; buildPanel must therefore set _panelTab before calling panelLink. The pointer is
        // borrowed from the panes, and null when the root is popped or hidden.
        link.shownDetail = [panes = _shell.panes, tab = _panelTab]() -> const vexo::Screen* {
            return panes->shown(tab).get();
        };
    }
    return link;
}

void HomeView::setOpenDialog(const std::optional<QString>& dialogId) {
    // Remembered in the narrow layout too, where no row is marked, so that place can mark the row
    // when the window turns wide.
    _openDialog = dialogId;
    if (_chats) {
        _chats->setSelectedId(_wide ? dialogId : std::nullopt);
    }
}

QRect HomeView::detailArea() const {
    if (!_wide) {
        return {};
    }
    // In a wide window of 1000 px the area starts at 340 + 1 = 341 and is 1000 - 341 = 659 wide.
    const int left = kListColumnWidth + kDividerWidth;
    return {left, 0, std::max(0, width() - left), height()};
}

void HomeView::openChat(const QString& dialogId, std::optional<std::int64_t> messageId) {
    if (!_shell.panes) {
        setOpenDialog(dialogId); // with panes, the hosted chat says which dialog is open
    }
    if (_context.openChat) {
        _context.openChat(dialogId, messageId);
    }
}

void HomeView::pinMenu(const QString& dialogId, QPoint at) {
    if (!_chats || !_context.showPinMenu) {
        return;
    }
    const bool pin = !_chats->model().pinnedInFolder(dialogId);
    // The menu may still be open when a tab switch has deleted the list, so its action holds a
    // QPointer and does nothing in that case.
    QPointer<ChatListPanel> chats = _chats;
    // The rows give the press point in the window; the menu opens at it on the screen.
    _context.showPinMenu(window()->mapToGlobal(at), pin, [chats, dialogId] {
        if (chats) {
            chats->model().togglePin(dialogId);
        }
    });
}

void HomeView::buildPanel() {
    const int tab = currentTab();
    if (tab == _panelTab && _panel) {
        return;
    }
    if (_panel) {
        // The old panel may be handling the click that switched the tab: it goes later.
        _panel->hide();
        _panel->deleteLater();
        _retired.emplace_back(_panel);
        // The old list lives on until its deferred deletion, so _chats would not become null by
        // itself, and refreshStatus and refreshDrops would go on treating it as the current list.
        _chats.clear();
        _panel = nullptr;
    }
    _panelTab = tab;
    if (tab == HomeViewModel::chats && _session) {
        ChatListPanel::Actions actions;
        actions.onOpenChat = [this](const QString& id) { openChat(id, std::nullopt); };
        actions.onOpenMessage = [this](const QString& id, std::int64_t message) {
            openChat(id, message);
        };
        actions.onOpenSettings = [this] { selectTab(HomeViewModel::settings); };
        actions.onPinMenu = [this](const QString& id, QPoint at) { pinMenu(id, at); };
        actions.onDropFiles = [send = _context.sendDroppedFiles](
                                  const QString& id, const QList<vexo::XDropFile>& items) {
            if (send) {
                send(id, items);
            }
        };
        actions.drop = _context.drop ? _context.drop() : nullptr;
        _chats = new ChatListPanel(*_session, std::move(actions),
                                   _context.runner ? _context.runner : threadPoolRunner(), this);
        vexo::disposeBy(vexo::subscribe(_chats->model(),
                                        [this] {
                                            if (_context.toast && _chats &&
                                                _chats->model().pinFailure() !=
                                                    ChatListModel::PinFailure::none) {
                                                const bool pin = _chats->model().pinFailure() ==
                                                                 ChatListModel::PinFailure::pin;
                                                // Cleared before the toast, so that a further change
                                                // of the model does not report the same failure
                                                // again; the kind is read first for that reason.
                                                _chats->model().clearPinFailure();
                                                _context.toast(pin ? l10n().couldntPin()
                                                                   : l10n().couldntUnpin());
                                            }
                                        }),
                        vexo::lifetimeOf(*_chats));
        _chats->setSelectedId(_wide ? _openDialog : std::nullopt);
        _panel = _chats;
    } else if (tab == HomeViewModel::contacts && _context.contactsPanel) {
        _panel = _context.contactsPanel(this, panelLink());
    } else if (tab == HomeViewModel::settings && _context.settingsPanel) {
        _panel = _context.settingsPanel(this, panelLink());
    }
    if (_panel == nullptr) {
        const Phrase title = tab == HomeViewModel::contacts ? Phrase(&AppLocalizations::contactsTab)
                             : tab == HomeViewModel::settings
                                 ? Phrase(&AppLocalizations::settingsTab)
                                 : Phrase(&AppLocalizations::chatsTab);
        _panel = new HomeTabPlaceholder(title, this);
    }
    // A widget added to an already visible parent stays hidden until it is shown. It also goes on
    // top of its siblings, so the bar has to be raised over it again.
    _panel->show();
    _bar->raise();
}

void HomeView::refresh() {
    // Comes first, because place at the end gives a new panel its geometry and refreshStatus
    // depends on whether a chat list exists.
    buildPanel();
    const int tab = currentTab();
    _nav->setIndex(tab);
    _nav->setBadge(HomeViewModel::chats, _model->unreadDialogs());
    EmptyState::Settings settings{tab == HomeViewModel::contacts   ? DesignIcons::contacts
                                  : tab == HomeViewModel::settings ? DesignIcons::settings
                                                                   : DesignIcons::chats,
                                  tab == HomeViewModel::contacts   ? l10n().selectContactToView()
                                  : tab == HomeViewModel::settings ? l10n().selectSettingToView()
                                                                   : l10n().selectChatToStart(),
                                  std::nullopt, std::nullopt, false};
    if (!_detail) {
        _detail = new EmptyState(std::move(settings), this);
        _detail->setObjectName(QStringLiteral("DetailPlaceholder"));
    } else {
        _detail->setSettings(std::move(settings));
    }
    place();
}

bool HomeView::dropsAllowed() const {
    // With a chat open and nothing over the window, a narrow home refuses drops because topPage is
    // that chat, while a wide one takes them beside it.
    if (_shell.covered && _shell.covered()) {
        return false;
    }
    return _wide || !_shell.panes || _shell.panes->topPage() == nullptr;
}

void HomeView::refreshDrops() {
    if (_chats) {
        _chats->setDropsAllowed(dropsAllowed());
    }
}

void HomeView::refreshStatus() {
    if (!_status) {
        return;
    }
    _status->setColor(designColors().palette().textSecondary);
    _status->setState(_model->linkState());
    // The status replaces the title in the chat list's header, so it needs that list; on other
    // tabs it stays hidden. Exactly one of the two shows.
    const bool shown = _model->statusShown() && _chats;
    _status->setVisible(shown);
    if (_chats) {
        _chats->header().setTitleShown(!shown);
    }
    const int column = _wide ? kListColumnWidth : width();
    const QSize hint = _status->sizeHint();
    // The width is capped at the column less 120 px. In the 340 px column a hint of 300 is cut to
    // 220 and starts at (340 - 220) / 2 = 60; a hint of 150 keeps its width and starts at 95.
    const int w = std::min(hint.width(), std::max(0, column - 120));
    _status->setGeometry((column - w) / 2,
                         static_cast<int>((LargeTitleHeader::kHeight - hint.height()) / 2), w,
                         hint.height());
    _status->raise();
}

void HomeView::resizeEvent(QResizeEvent*) {
    place();
    update();
}

void HomeView::place() {
    const bool wide = layout::isWideScreen(QSizeF(size()));
    if (wide != _wide) {
        _wide = wide;
        update(); // the divider and the detail area come or go
        _nav->setWide(wide);
        _bar->setFlat(wide);
        if (_chats) {
            _chats->setSelectedId(wide ? _openDialog : std::nullopt);
        }
    }
    const int column = _wide ? kListColumnWidth : width();
    const int barHeight = _bar->sizeHint().height();
    if (_panel) {
        _panel->setGeometry(0, 0, column, std::max(0, height() - barHeight));
    }
    _bar->setGeometry(0, height() - barHeight, column, barHeight);
    // Compared with the panes and not with the old _wide, since the two can differ until the
    // queued call has run. The flag keeps a series of resizes to one queued call. A shell that
    // sets layOut must set panes too.
    if (_shell.layOut && wide != _shell.panes->beside() && !_layOutQueued) {
        // The hosted screens move between the panes and the full window once this frame is
        // done, never in the middle of a resize.
        _layOutQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _layOutQueued = false;
                // Measured again, because a window that crossed the threshold and came back within
                // the same turn matches the panes by now and needs no switch.
                const bool now = layout::isWideScreen(QSizeF(size()));
                if (now != _shell.panes->beside()) {
                    _shell.layOut(now);
                }
            },
            Qt::QueuedConnection);
    }
    // The placeholder stands in the detail area while the tab has nothing open there.
    const bool detailOpen =
        _shell.panes && _shell.panes->beside() && _shell.panes->shown(currentTab()) != nullptr;
    // Between a resize to wide and the queued switch, _wide is already true while beside() is
    // still false, so the placeholder shows for that turn even with a chat open.
    _detail->setVisible(_wide && !detailOpen);
    if (_wide) {
        _detail->setGeometry(detailArea());
    }
    refreshStatus();
    refreshDrops();
}

void HomeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    if (_wide) {
        painter.fillRect(QRect(kListColumnWidth, 0, kDividerWidth, height()), colors.divider);
        painter.fillRect(detailArea(), colors.surface);
    }
}

// chatOf is read from the member because the parameter is already moved from, so _context has to
// stay declared before _panes.
HomePage::HomePage(HomeContext context) : _context(std::move(context)), _panes(_context.chatOf) {}

HomePage::~HomePage() = default;

QWidget* HomePage::buildPresenter(QWidget* parent) {
    // The closures are stored in the widget, so each looks the page up through a weak handle and
    // does nothing harmful once the page is gone.
    const auto self = vexo::weak(this);
    HomeShellLink shell;
    shell.panes = &_panes;
    shell.selectTab = [self](int tab) {
        if (auto* home = self.get()) {
            home->selectTab(tab);
        }
    };
    shell.layOut = [self](bool wide) {
        if (auto* home = self.get()) {
            home->layOut(wide);
        }
    };
    shell.selectDetail = [self](vexo::ScreenPtr screen) {
        if (auto* home = self.get()) {
            home->selectDetail(std::move(screen));
        }
    };
    shell.signedOut = [self] {
        if (auto* home = self.get()) {
            home->_panes.resetToChats();
        }
    };
    shell.covered = [self] {
        auto* home = self.get();
        vexo::XRouter* host = home ? home->router() : nullptr;
        if (!host) {
            return false;
        }
        const auto& stacked = host->stack().elements();
        return std::any_of(stacked.begin(), stacked.end(),
                           [](const vexo::ScreenPtr& screen) { return !screen->popped(); });
    };
    if (vexo::XRouter* host = router()) {
        shell.coverChanges = &host->stack();
    }
    _view = new HomeView(_context, std::move(shell), parent);
    // Toasts of the home stand above its bottom navigation.
    ToastAnchor::attach(*this, _view->nav(), 16);
    return _view;
}

vexo::XRouter* HomePage::router() const {
    return dynamic_cast<vexo::XRouter*>(parentHost());
}

// Switches the panes without calling pagesChanged: selectDetail makes that call itself, while
// accept leaves the update to the router.
bool HomePage::catchUpLayout() {
    return _view && _view->wide() != _panes.beside() && _panes.layOut(_view->wide());
}

bool HomePage::accept(const vexo::ScreenPtr& screen) {
    catchUpLayout(); // the router rebuilds the whole stack after this
    return _panes.accept(screen);
}

// accept only sets the replaced screens aside; popping them waits for this call, when the new root
// has been hosted.
void HomePage::didHost(const vexo::ScreenPtr&) {
    _panes.retireReplaced();
}

void HomePage::dress(const vexo::Screen& screen, QWidget& entry) const {
    const auto frame = _panes.detailFrame(screen);
    DetailPane::markEntry(entry,
                          frame ? std::optional(DetailPane::Mark{frame->maxWidth, frame->stacked})
                                : std::nullopt);
}

bool HomePage::handleBack() {
    // With a root and panes A and B shown over it, B gets the action and is popped if it does not
    // handle it. With nothing open, false leaves the action to the caller.
    const vexo::ScreenPtr top = _panes.topPage();
    if (!top) {
        return false;
    }
    if (!top->handleBack()) {
        top->pop();
    }
    return true;
}

void HomePage::selectTab(int tab) {
    _panes.select(tab);
    pagesChanged();
}

void HomePage::layOut(bool wide) {
    if (_panes.layOut(wide)) {
        pagesChanged();
    }
}

QCoro::Task<void> HomePage::selectDetail(vexo::ScreenPtr screen) {
    // The page may be destroyed while a pane is deciding, so self is tested after each wait before
    // any member is used.
    const auto self = vexo::weak(this);
    if (catchUpLayout()) {
        pagesChanged();
    }
    if (_panes.beside()) {
        // This copy holds its screens, so the loop stays valid if the panes change during a wait.
        // The topmost pane is asked first, and one refusal ends the call before anything is
        // replaced.
        const auto stacked = _panes.stacked(_panes.tab());
        for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
            auto* pane = dynamic_cast<vexo::PaneStacked*>(it->get());
            if (!pane) {
                continue;
            }
            const bool mayLeave = co_await pane->mayLeave();
            if (!self || !mayLeave) {
                co_return;
            }
        }
    }
    vexo::XRouter* host = router();
    if (!host) {
        co_return;
    }
    // accept recognises the detail by this pointer during push, so it is taken before the move and
    // cleared right after. beside() is asked again because the layout may have changed during the
    // waits; when narrow, no mark is set and accept does not treat the screen as a tab's detail.
    _panes.setPendingDetail(_panes.beside() ? screen.get() : nullptr);
    host->push(std::move(screen));
    _panes.setPendingDetail(nullptr);
}

QCoro::Task<bool> HomePage::showChats() {
    const auto self = vexo::weak(this);
    // Filled from the top down: with X and Y on the router's stack and A and B stacked in the tab,
    // it holds Y, X, B, A.
    std::vector<vexo::ScreenPtr> covering;
    if (vexo::XRouter* host = router()) {
        const auto& stacked = host->stack().elements();
        for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
            if (!(*it)->popped()) {
                covering.push_back(*it);
            }
        }
    }
    const auto panes = _panes.stacked(_panes.tab());
    covering.insert(covering.end(), panes.rbegin(), panes.rend());
    // All panes are asked before any screen is popped, so a refusal leaves everything open. The
    // vector keeps the screens alive over the waits.
    for (const auto& screen : covering) {
        if (auto* pane = dynamic_cast<vexo::PaneStacked*>(screen.get())) {
            const bool mayLeave = co_await pane->mayLeave();
            if (!self) {
                co_return false;
            }
            if (!mayLeave) {
                co_return false;
            }
        }
    }
    for (const auto& screen : covering) {
        screen->pop();
    }
    selectTab(HomePanes::chats);
    co_return true;
}

// The type alone decides, whatever context the pages hold; hash is taken from the type too, so
// equal pages have equal hashes.
bool HomePage::equals(const vexo::Screen& other) const {
    return typeid(other) == typeid(*this);
}

std::size_t HomePage::hash() const {
    return typeid(*this).hash_code();
}

} // namespace tovik

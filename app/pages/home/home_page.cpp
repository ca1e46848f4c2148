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
#include "app/pages/home/placeholder_pages.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/empty_state.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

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
    : QWidget(parent)
    , _context(std::move(context))
    , _session(homeSessionFrom(_context))
    , _model(std::make_unique<HomeViewModel>(_context.connection ? _context.connection() : nullptr,
                                             _session.get())) {
    setObjectName(QStringLiteral("HomeView"));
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
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

HomeView::~HomeView() {
    vexo::lifetimeOf(*this).dispose();
    // Panels read the session: they go before it.
    for (const auto& retired : _retired) {
        delete retired;
    }
    delete _panel;
}

void HomeView::selectTab(int tab) {
    _model->selectTab(tab);
}

void HomeView::setOpenDialog(const std::optional<QString>& dialogId) {
    _openDialog = dialogId;
    if (_chats) {
        _chats->setSelectedId(_wide ? dialogId : std::nullopt);
    }
}

QRect HomeView::detailArea() const {
    if (!_wide) {
        return {};
    }
    const int left = kListColumnWidth + kDividerWidth;
    return {left, 0, std::max(0, width() - left), height()};
}

void HomeView::openChat(const QString& dialogId, std::optional<std::int64_t> messageId) {
    setOpenDialog(dialogId);
    if (_context.openChat) {
        _context.openChat(dialogId, messageId);
    }
}

void HomeView::pinMenu(const QString& dialogId, QPoint at) {
    if (!_chats || !_context.showPinMenu) {
        return;
    }
    const bool pin = !_chats->model().pinnedInFolder(dialogId);
    QPointer<ChatListPanel> chats = _chats;
    _context.showPinMenu(at, pin, [chats, dialogId] {
        if (chats) {
            chats->model().togglePin(dialogId);
        }
    });
}

void HomeView::buildPanel() {
    const int tab = _model->tab();
    if (tab == _panelTab && _panel) {
        return;
    }
    if (_panel) {
        // The old panel may be handling the click that switched the tab: it goes later.
        _panel->hide();
        _panel->deleteLater();
        _retired.emplace_back(_panel);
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
        _chats = new ChatListPanel(*_session, std::move(actions),
                                   _context.runner ? _context.runner : threadPoolRunner(), this);
        vexo::disposeBy(vexo::subscribe(_chats->model(),
                                        [this] {
                                            if (_context.toast && _chats &&
                                                _chats->model().pinFailure() !=
                                                    ChatListModel::PinFailure::none) {
                                                const bool pin = _chats->model().pinFailure() ==
                                                                 ChatListModel::PinFailure::pin;
                                                _chats->model().clearPinFailure();
                                                _context.toast(pin ? l10n().couldntPin()
                                                                   : l10n().couldntUnpin());
                                            }
                                        }),
                        vexo::lifetimeOf(*_chats));
        _chats->setSelectedId(_wide ? _openDialog : std::nullopt);
        _panel = _chats;
    } else if (tab == HomeViewModel::contacts && _context.contactsPanel) {
        _panel = _context.contactsPanel(this);
    } else if (tab == HomeViewModel::settings && _context.settingsPanel) {
        _panel = _context.settingsPanel(this);
    }
    if (_panel == nullptr) {
        const Phrase title = tab == HomeViewModel::contacts ? Phrase(&AppLocalizations::contactsTab)
                             : tab == HomeViewModel::settings
                                 ? Phrase(&AppLocalizations::settingsTab)
                                 : Phrase(&AppLocalizations::chatsTab);
        _panel = new HomeTabPlaceholder(title, this);
    }
    _panel->show();
    _bar->raise();
}

void HomeView::refresh() {
    buildPanel();
    _nav->setIndex(_model->tab());
    _nav->setBadge(HomeViewModel::chats, _model->unreadDialogs());
    const int tab = _model->tab();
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

void HomeView::refreshStatus() {
    if (!_status) {
        return;
    }
    _status->setColor(designColors().palette().textSecondary);
    _status->setState(_model->linkState());
    const bool shown = _model->statusShown() && _chats;
    _status->setVisible(shown);
    if (_chats) {
        _chats->header().setTitleShown(!shown);
    }
    const int column = _wide ? kListColumnWidth : width();
    const QSize hint = _status->sizeHint();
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
    _detail->setVisible(_wide);
    if (_wide) {
        _detail->setGeometry(detailArea());
    }
    refreshStatus();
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

QWidget* HomePage::buildPresenter(QWidget* parent) {
    _view = new HomeView(_context, parent);
    return _view;
}

bool HomePage::equals(const vexo::Screen& other) const {
    return typeid(other) == typeid(*this);
}

std::size_t HomePage::hash() const {
    return typeid(*this).hash_code();
}

} // namespace tovik

/*
 * Puts together the Chats tab and keeps its parts in step with two models it owns, one for the
 * list and one for the search. Notices from the list model and the language lead to `refresh()`,
 * which picks the list or the empty state, while session changes only reach the avatar. Typing in
 * the search field goes through `queryChanged()`, which feeds the search model and creates or
 * deletes the results pane. Each of these paths except the avatar's ends in `place()`, which sets
 * the geometry by hand, as the panel has no layout object.
 */
#include "app/pages/home/chat_list_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/phrase.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/chat_search_pane.h"
#include "app/pages/home/chip_bar.h"
#include "app/pages/home/home_session.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/large_title_header.h"
#include "app/widgets/search_field.h"
#include "vexo/src/ui/lifetime.h"

#include <QLineEdit>
#include <QPainter>

namespace tovik {

ChatListPanel::ChatListPanel(HomeSession& session, Actions actions, BackgroundRunner runner,
                             QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _actions(std::move(actions))
    , _model(std::make_unique<ChatListModel>(session))
    , _search(std::make_unique<ChatSearchModel>(session, std::move(runner))) {
    setObjectName(QStringLiteral("ChatListPanel"));
    _header = new LargeTitleHeader(&AppLocalizations::chatsTab, this);
    _searchToggle = new CircleIconButton(DesignIcons::search, &AppLocalizations::searchAction);
    _searchToggle->setObjectName(QStringLiteral("SearchToggle"));
    _searchToggle->setCircleFill(CircleIconButtonFill::surface);
    _searchToggle->setOnTap([this] { setSearching(!_searching); });
    _header->setActions({_searchToggle});

    _chips = new ChipBar([this](int index) { _model->selectChip(index); }, this);
    _chips->setObjectName(QStringLiteral("ChipBar"));
    // The first two handlers are wrappers that test `_actions` when called, so the rows find them
    // set in any case. `onDropFiles` is handed over as it is: left empty, it stays empty, and the
    // rows then install no drop handler.
    _list = new ChatListView(*_model,
                             ChatListView::Actions{[this](const QString& id) {
                                                       if (_actions.onOpenChat) {
                                                           _actions.onOpenChat(id);
                                                       }
                                                   },
                                                   [this](const QString& id, QPoint at) {
                                                       if (_actions.onPinMenu) {
                                                           _actions.onPinMenu(id, at);
                                                       }
                                                   },
                                                   _actions.onDropFiles},
                             _actions.drop, this);
    _list->setObjectName(QStringLiteral("ChatList"));

    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_session.changes(), [this] { refreshOwnAvatar(); }),
                    vexo::lifetimeOf(*this));
    // Chip labels and the empty state's text are fetched as plain strings in `refresh()`, so a
    // language change has to run it again.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refreshOwnAvatar();
    refresh();
}

ChatListPanel::~ChatListPanel() {
    // Subscriptions end first, so no notice can call `refresh()` or `refreshOwnAvatar()` on a
    // half-destroyed panel. The pane and the list hold references to `_search` and `_model`; left
    // to the QWidget destructor, they would be deleted after those members were already gone.
    vexo::lifetimeOf(*this).dispose();
    // The widgets that read the models go first.
    delete _searchPane;
    delete _list;
}

void ChatListPanel::setSelectedId(const std::optional<QString>& dialogId) {
    _list->setSelectedId(dialogId);
}

void ChatListPanel::setDropsAllowed(bool allowed) {
    _list->setDropsAllowed(allowed);
}

void ChatListPanel::refreshOwnAvatar() {
    const auto own = _session.ownUser();
    const std::optional<std::int64_t> uid = own ? std::optional(own->uid) : std::nullopt;
    // Session changes that leave the uid and the name alone stop here, so the avatar widget is not
    // rebuilt for each of them. Without a user the `!own` test ends the condition before
    // `own->nickname` is read. The cast holds because this method is the one place here that sets
    // the leading widget, and it sets a HeaderAvatar or null.
    if (uid == _shownOwnUid &&
        (!own || !_header->leading() ||
         static_cast<HeaderAvatar*>(_header->leading())->avatar().settings().name ==
             own->nickname)) {
        return;
    }
    _shownOwnUid = uid;
    if (!own) {
        _header->setLeading(nullptr);
        return;
    }
    _header->setLeading(new HeaderAvatar(
        own->nickname, own->uid, remoteImageOf(own->avatarFile),
        [this] {
            if (_actions.onOpenSettings) {
                _actions.onOpenSettings();
            }
        },
        &AppLocalizations::settingsTab));
}

void ChatListPanel::setSearching(bool searching) {
    if (searching == _searching) {
        return;
    }
    // Set before `queryChanged()` runs below, since that method reads the flag to decide whether a
    // results pane may exist.
    _searching = searching;
    _searchToggle->setIcon(searching ? DesignIcons::close : DesignIcons::search);
    _searchToggle->setTooltip(searching ? Phrase(&AppLocalizations::close)
                                        : Phrase(&AppLocalizations::searchAction));
    if (searching) {
        SearchField::Settings settings;
        settings.hint = &AppLocalizations::searchAction;
        settings.autofocus = true;
        // The toggle, which now shows the close icon, ends the search and empties the query.
        settings.showClearButton = false;
        settings.onChanged = [this](const QString& text) { queryChanged(text); };
        _searchField = new SearchField(std::move(settings));
        _searchField->setObjectName(QStringLiteral("ChatSearchField"));
        _header->setMiddle(_searchField);
        _searchField->input().setFocus();
    } else {
        _header->setMiddle(nullptr);
        // With `_searching` already false, the empty query clears the search model and deletes the
        // results pane if there is one.
        queryChanged(QString());
    }
    refresh();
}

void ChatListPanel::queryChanged(const QString& query) {
    // The model gets the query before the pane is built, so a new pane starts on the current
    // results. The pane lives only while searching with a non-empty query: "a" creates it, "ab"
    // keeps the same one, and clearing the field deletes it.
    _search->setQuery(query);
    const bool showResults = _searching && !query.isEmpty();
    if (showResults && !_searchPane) {
        _searchPane = new ChatSearchPane(
            *_search,
            ChatSearchPane::Actions{[this](const QString& id) {
                                        if (_actions.onOpenChat) {
                                            _actions.onOpenChat(id);
                                        }
                                    },
                                    [this](const QString& id, std::int64_t message) {
                                        if (_actions.onOpenMessage) {
                                            _actions.onOpenMessage(id, message);
                                        }
                                    }},
            this);
        _searchPane->setObjectName(QStringLiteral("ChatSearchPane"));
        // A child created after its parent was shown stays hidden until it is shown explicitly.
        _searchPane->show();
    } else if (!showResults && _searchPane) {
        // `_searchPane` is a QPointer and turns null here, so `place()` skips it and the next
        // query builds a new pane.
        delete _searchPane;
    }
    place();
}

// Brings the chips and the body in line with the model. The list and the empty state share one
// area, and exactly one of them is left showing.
void ChatListPanel::refresh() {
    _chips->setVisible(_model->hasFolders());
    if (_model->hasFolders()) {
        _chips->setChips(_model->chipLabels(l10n()), _model->chipIndex(), _model->dottedChips());
    }
    const ChatListModel::Empty empty = _model->empty();
    if (empty == ChatListModel::Empty::none) {
        if (_empty) {
            _empty->hide();
        }
        _list->show();
    } else {
        const bool inFolder = empty == ChatListModel::Empty::noChatsInFolder;
        EmptyState::Settings settings{inFolder ? DesignIcons::folder : DesignIcons::chats,
                                      inFolder ? l10n().noChatsInFolder() : l10n().noChatsYet(),
                                      std::nullopt, std::nullopt, false};
        // Built the first time the list is empty, then kept and given new settings, because the
        // icon and text differ between an empty folder and no chats at all.
        if (!_empty) {
            _empty = new EmptyState(std::move(settings), this);
            _empty->setObjectName(QStringLiteral("ChatListEmpty"));
        } else {
            _empty->setSettings(std::move(settings));
        }
        _empty->show();
        _list->hide();
    }
    // The chips may have appeared or gone, which moves the top of the body.
    place();
}

void ChatListPanel::resizeEvent(QResizeEvent*) {
    place();
}

void ChatListPanel::place() {
    const int headerHeight = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), headerHeight);
    int top = headerHeight;
    // `isHidden()` tells whether the chips themselves were hidden. `isVisible()` would also be
    // false while the panel is not yet on screen, and the chips would then get no room.
    if (!_chips->isHidden()) {
        const int chipsHeight = _chips->sizeHint().height();
        _chips->setGeometry(0, top, width(), chipsHeight);
        top += chipsHeight;
    }
    // With a header of 60, chips of 40 and a panel 600 high, the body starts at 100 and is 500
    // high. A panel shorter than its header gets a height of 0, not a negative one.
    const QRect body(0, top, width(), std::max(0, height() - top));
    _list->setGeometry(body);
    if (_empty) {
        _empty->setGeometry(body);
    }
    if (_searchPane) {
        // The results start right under the header and cover the chips too: in a panel 600 high
        // with a header of 60 they take 540. They are raised because the chips and the list are
        // siblings in the same place.
        _searchPane->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
        _searchPane->raise();
    }
}

void ChatListPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), designColors().palette().scaffold);
}

} // namespace tovik

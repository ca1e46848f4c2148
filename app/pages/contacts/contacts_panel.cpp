/*
 * Joins the contacts model, the scrolling rows and the large header into one widget, and carries
 * calls between them and the owner. A tap on a row goes to the model, which calls back through the
 * two functions given to it here and so reaches the owner's actions. In the other direction, a
 * model notification or a language, palette or style change marks the rows for rebuilding. The
 * rows keep references to the model and to the actions, so both members are declared before the
 * rows and are destroyed after them.
 */
#include "app/pages/contacts/contacts_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/contacts/contacts_rows.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/search_field.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPainter>

#include <utility>

namespace tovik {

ContactsPanel::ContactsPanel(std::unique_ptr<ContactsSession> session, Actions actions,
                             QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("ContactsPanel"));
    _model = std::make_unique<ContactsViewModel>(
        std::move(session), ContactsViewModel::Actions{[this](ContactsDetail detail) {
                                                           // The model sees a function that is set, so an
                                                           // action the owner left empty has to be caught here
                                                           // and not there.
                                                           if (_actions.showDetail) {
                                                               _actions.showDetail(detail);
                                                           }
                                                       },
                                                       [this](const QString& dialogId) {
                                                           if (_actions.openChat) {
                                                               _actions.openChat(dialogId);
                                                           }
                                                       }});
    // The member is passed, not the parameter, which has been moved from and would be gone after
    // the constructor.
    _rows = std::make_unique<ContactsRows>(*_model, _actions);
    _view = new vexo::PaneView(_rows.get(), this);
    _view->setObjectName(QStringLiteral("ContactsList"));
    new DesktopScrollbar(*_view);
    _header = new LargeTitleHeader(&AppLocalizations::contactsTab, this);
    _addFriend = new CircleIconButton(DesignIcons::personAdd, &AppLocalizations::addFriendAction);
    _addFriend->setObjectName(QStringLiteral("AddFriend"));
    _addFriend->setCircleFill(CircleIconButtonFill::surface);
    _addFriend->setOnTap([this] {
        if (_actions.addFriend) {
            _actions.addFriend();
        }
    });
    _header->setActions({_addFriend});
    vexo::disposeBy(vexo::subscribe(*_model, [this] { _rows->reshowAll(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { _rows->reshowAll(); }),
                    vexo::lifetimeOf(*this));
}

ContactsPanel::~ContactsPanel() {
    // The subscriptions call into the rows, so they end first; the view goes next, while the rows
    // it draws on still exist. Left to the QWidget base, the view would be deleted only after the
    // members.
    vexo::lifetimeOf(*this).dispose();
    // The pane outlives its view.
    delete _view;
}

SearchField* ContactsPanel::searchField() const {
    return _rows->searchField();
}

void ContactsPanel::setShownDetail(std::optional<ContactsDetail> shown) {
    _model->setShown(shown);
}

void ContactsPanel::layOutNow() {
    _rows->flushLayoutSync();
}

ListCard* ContactsPanel::contactRow(std::int64_t uid) const {
    return _rows->contactRow(uid);
}

ListCard* ContactsPanel::groupRow(std::int64_t gid) const {
    return _rows->groupRow(gid);
}

QWidget* ContactsPanel::createGroupButton() const {
    return _rows->boxOfKind(ContactsRows::Kind::createGroup);
}

QWidget* ContactsPanel::emptyState() const {
    return _rows->boxOfKind(ContactsRows::Kind::noContacts);
}

QString ContactsPanel::contactsHeaderText() const {
    return _rows->headerText(ContactsRows::Kind::contactsHeader);
}

QString ContactsPanel::groupsHeaderText() const {
    return _rows->headerText(ContactsRows::Kind::groupsHeader);
}

void ContactsPanel::resizeEvent(QResizeEvent*) {
    // The list scrolls under the header.
    _view->setGeometry(rect());
    _header->setGeometry(0, 0, width(), static_cast<int>(LargeTitleHeader::kHeight));
    // Both children cover the top strip, and the header has to be the upper one there to stay
    // visible and take the clicks.
    _header->raise();
}

void ContactsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), designColors().palette().scaffold);
}

bool ContactsPanel::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _rows->reshowAll();
    }
    return QWidget::event(event);
}

} // namespace tovik

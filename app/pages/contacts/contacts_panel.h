#pragma once

#include "app/pages/contacts/contacts_view_model.h"
#include "app/widgets/buttons.h"
#include "app/widgets/large_title_header.h"
#include "vexo/src/anim/pane.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

class ContactsRows;
class ListCard;
class SearchField;

// The root of the Contacts tab: the "Contacts" header with the add-friend action, and one
// scrolling list of the search field, "Create Group" (staff accounts only), the contacts and
// the groups with their member counts. Rows are built only while they are in view, so a roster
// of thousands costs what the visible rows cost.
class ContactsPanel final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        // A contact's profile or a group's detail page (beside the panel on wide windows).
        std::function<void(ContactsDetail)> showDetail;
        std::function<void(const QString& dialogId)> openChat;
        std::function<void()> addFriend;
        std::function<void()> createGroup;
    };

    ContactsPanel(std::unique_ptr<ContactsSession> session, Actions actions,
                  QWidget* parent = nullptr);
    ~ContactsPanel() override;

    ContactsViewModel& model() const { return *_model; }
    LargeTitleHeader& header() const { return *_header; }
    CircleIconButton& addFriendButton() const { return *_addFriend; }
    vexo::PaneView& list() const { return *_view; }
    // The search field once the list has been laid out.
    SearchField* searchField() const;
    // The parts of the list while they are in view; null otherwise.
    ListCard* contactRow(std::int64_t uid) const;
    ListCard* groupRow(std::int64_t gid) const;
    QWidget* createGroupButton() const;
    QWidget* emptyState() const;
    // The section headers as painted (upper case).
    QString contactsHeaderText() const;
    QString groupsHeaderText() const;
    // The screen shown beside the panel now, as the home screen tells it; its row is marked on
    // wide windows.
    void setShownDetail(std::optional<ContactsDetail> shown);
    // Lays the list out now (tests and pictures measure right after a change).
    void layOutNow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Actions _actions;
    std::unique_ptr<ContactsViewModel> _model;
    std::unique_ptr<ContactsRows> _rows;
    QPointer<LargeTitleHeader> _header;
    QPointer<CircleIconButton> _addFriend;
    vexo::PaneView* _view = nullptr; // a child, deleted before the rows
};

} // namespace tovik

#pragma once

#include "app/pages/contacts/contacts_panel.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/list_card.h"
#include "vexo/src/anim/pane.h"

#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovik {

class SearchField;

// The list's items, in order: the search field, "Create Group", the contacts header, the empty
// state or the contacts, the groups header and the groups. Each has a fixed height, so the rows
// in view are found by binary search over the tops.
class ContactsRows final : public vexo::Pane {
public:
    enum class Kind {
        search,
        createGroup,
        contactsHeader,
        noContacts,
        contact,
        groupsHeader,
        group
    };

    struct Item {
        Kind kind;
        std::size_t index = 0; // into the model's contacts or groups
        double top = 0;
        double height = 0;
    };

    ContactsRows(ContactsViewModel& model, ContactsPanel::Actions& actions)
        : _model(model), _actions(actions) {}

    void reshowAll();

    SearchField* searchField() const { return _search; }

    QWidget* itemBuilder(Slot slot, QWidget* existing) override;
    void performLayout() override;

    // The row widget of a contact or group while it is in view.
    ListCard* contactRow(std::int64_t uid) const { return rowOf(Kind::contact, uid); }
    ListCard* groupRow(std::int64_t gid) const { return rowOf(Kind::group, gid); }
    QWidget* boxOfKind(Kind kind) const;
    // The text a section header paints (upper case), while it is in view; empty otherwise.
    QString headerText(Kind kind) const;

private:
    using Key = std::pair<Kind, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::int64_t>()(key.second * 8 + static_cast<std::int64_t>(key.first));
        }
    };

    ListCard* rowOf(Kind kind, std::int64_t id) const;
    Slot slotOf(const Key& key);
    double rowHeight();
    void listItems(double width);

    static ListCard::Settings cardSettings(std::int64_t id, QString title, QString subtitle);
    static EmptyState::Settings emptySettings();

    QWidget* makeSearch();
    QWidget* makeCreateGroup();
    QWidget* makeEmpty();
    QWidget* makeContact(const ContactEntry& contact);
    QWidget* makeGroup(const GroupEntry& group);

    ContactsViewModel& _model;
    ContactsPanel::Actions& _actions;
    std::vector<Item> _items;
    std::vector<Slot> _slotOfItem;
    std::unordered_map<Slot, std::size_t> _itemOfSlot;
    std::unordered_map<Key, Slot, KeyHash> _slotOfKey;
    Slot _nextSlot = 0;
    std::optional<double> _rowHeight;
    std::optional<double> _buttonHeight;
    // The width it was measured for, and the height.
    std::optional<std::pair<int, int>> _emptyHeight;
    QPointer<SearchField> _search;
    bool _reshowAll = false;
    // The items are listed again only after a change or at another width, not on every scroll.
    bool _itemsStale = true;
    double _itemsWidth = -1;
};

} // namespace tovik

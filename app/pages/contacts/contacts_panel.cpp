#include "app/pages/contacts/contacts_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/large_title_header.h"
#include "app/widgets/list_card.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace tovik {
namespace {

constexpr double kContactsAvatarSide = 44;
constexpr double kContactsRowPadding = 8;
constexpr double kContactsAvatarGap = 10;
constexpr double kContactsSide = 14;
constexpr double kContactsSearchPadding = 10;
constexpr double kContactsButtonPadding = 4;
constexpr double kContactsEmptyPadding = 16;
constexpr double kContactsHeaderTop = 10;
constexpr double kContactsHeaderBottom = 4;
constexpr double kContactsBottomRoom = 8;

// A section's title in upper case (scripts without case stay as they are), in the secondary
// colour.
class ContactsSectionHeader final : public QWidget {
public:
    explicit ContactsSectionHeader(QString title)
        : _title(title.toUpper(), designText().sectionHeader) {
        _title.setMaxLines(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static double height() {
        return kContactsHeaderTop +
               TextBlock(QStringLiteral("C"), designText().sectionHeader).lineHeight() +
               kContactsHeaderBottom;
    }
    QString text() const { return _title.text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        _title.paint(painter,
                     QRectF(kContactsSide, kContactsHeaderTop, width() - 2 * kContactsSide,
                            _title.lineHeight()),
                     designColors().palette().textSecondary);
    }

private:
    TextBlock _title;
};

} // namespace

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

    void reshowAll() {
        _reshowAll = true;
        _itemsStale = true;
        // Texts and looks may have changed: measure again.
        _rowHeight.reset();
        _buttonHeight.reset();
        _emptyHeight.reset();
        markNeedsLayout();
    }

    SearchField* searchField() const { return _search; }

    QWidget* itemBuilder(Slot slot, QWidget* existing) override {
        const auto found = _itemOfSlot.find(slot);
        if (found == _itemOfSlot.end()) {
            return existing;
        }
        const Item& item = _items[found->second];
        if (existing && !_reshowAll && item.kind != Kind::noContacts) {
            return existing;
        }
        switch (item.kind) {
        case Kind::search:
            return existing ? existing : makeSearch();
        case Kind::createGroup:
            return existing ? existing : makeCreateGroup();
        case Kind::contactsHeader:
            return new ContactsSectionHeader(
                l10n().contactsSection(static_cast<int>(_model.contacts().size())));
        case Kind::groupsHeader:
            return new ContactsSectionHeader(
                l10n().groupsSection(static_cast<int>(_model.groups().size())));
        case Kind::noContacts:
            return existing && !_reshowAll ? existing : makeEmpty();
        case Kind::contact:
            return makeContact(_model.contacts()[item.index]);
        case Kind::group:
            return makeGroup(_model.groups()[item.index]);
        }
        return existing;
    }

    void performLayout() override {
        const double width = size().width();
        if (_itemsStale || width != _itemsWidth) {
            listItems(width);
            _itemsStale = false;
            _itemsWidth = width;
        }
        vexo::PaneView& pane = *view();
        vexo::ScrollPosition& position = pane.position();
        const double viewport = size().height();
        const double content = _items.empty() ? 0 : _items.back().top + _items.back().height;
        position.applyViewportDimension(viewport);
        position.applyContentDimensions(0, std::max(0.0, content + kContactsBottomRoom - viewport));
        const double top = position.pixels();
        const auto first =
            std::upper_bound(_items.begin(), _items.end(), top, [](double at, const Item& item) {
                return at < item.top + item.height;
            });
        std::set<Slot> wanted;
        const auto place = [&](std::size_t index) {
            const Item& item = _items[index];
            const Slot slot = _slotOfItem[index];
            wanted.insert(slot);
            QWidget* box = buildChild(slot);
            if (!box) {
                return;
            }
            QRectF frame(0, item.top - top, width, item.height);
            if (item.kind == Kind::search) {
                frame.adjust(kContactsSide, kContactsSearchPadding, -kContactsSide,
                             -kContactsSearchPadding);
            } else if (item.kind == Kind::createGroup) {
                frame.adjust(kContactsSide, kContactsButtonPadding, -kContactsSide,
                             -kContactsButtonPadding);
            } else if (item.kind == Kind::noContacts) {
                frame.adjust(kContactsEmptyPadding, kContactsEmptyPadding, -kContactsEmptyPadding,
                             -kContactsEmptyPadding);
            }
            box->setGeometry(frame.toRect());
            box->show();
        };
        // The search field stays built out of view, so it keeps its text and focus.
        place(0);
        for (auto it = first; it != _items.end() && it->top < top + viewport; ++it) {
            const auto index = static_cast<std::size_t>(it - _items.begin());
            if (index != 0) {
                place(index);
            }
        }
        std::vector<Slot> leaving;
        for (const auto& [slot, box] : boxes()) {
            if (!wanted.contains(slot)) {
                leaving.push_back(slot);
            }
        }
        for (Slot slot : leaving) {
            invokeLayoutRemove(slot);
        }
        _reshowAll = false;
    }

    // The row widget of a contact or group while it is in view.
    ListCard* contactRow(std::int64_t uid) const { return rowOf(Kind::contact, uid); }
    ListCard* groupRow(std::int64_t gid) const { return rowOf(Kind::group, gid); }
    QWidget* boxOfKind(Kind kind) const {
        const auto slot = _slotOfKey.find({kind, 0});
        return slot == _slotOfKey.end() ? nullptr : boxOf(slot->second);
    }

private:
    using Key = std::pair<Kind, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::int64_t>()(key.second * 8 + static_cast<std::int64_t>(key.first));
        }
    };

    ListCard* rowOf(Kind kind, std::int64_t id) const {
        const auto slot = _slotOfKey.find({kind, id});
        return slot == _slotOfKey.end() ? nullptr : qobject_cast<ListCard*>(boxOf(slot->second));
    }

    Slot slotOf(const Key& key) {
        const auto found = _slotOfKey.find(key);
        if (found != _slotOfKey.end()) {
            return found->second;
        }
        const Slot slot = _nextSlot++;
        _slotOfKey.emplace(key, slot);
        return slot;
    }

    double rowHeight() {
        if (!_rowHeight) {
            // Measured on one row, so larger text makes every row taller alike.
            ListCard probe(cardSettings(0, QStringLiteral("Ag"), QStringLiteral("Ag")));
            _rowHeight = std::max<double>(probe.sizeHint().height(),
                                          kContactsAvatarSide + 2 * kContactsRowPadding);
        }
        return *_rowHeight;
    }

    void listItems(double width) {
        _items.clear();
        _slotOfItem.clear();
        _itemOfSlot.clear();
        const std::size_t count = _model.contacts().size() + _model.groups().size() + 6;
        _items.reserve(count);
        _slotOfItem.reserve(count);
        double top = LargeTitleHeader::kHeight;
        const auto add = [&](Kind kind, double height, std::int64_t id = 0, std::size_t index = 0) {
            _items.push_back({kind, index, top, height});
            const Slot slot = slotOf({kind, id});
            _slotOfItem.push_back(slot);
            _itemOfSlot[slot] = _items.size() - 1;
            top += height;
        };
        const double searchHeight =
            _search ? _search->sizeHint().height() : SearchField::kNarrowHeight;
        add(Kind::search, searchHeight + 2 * kContactsSearchPadding);
        if (_model.staff()) {
            if (!_buttonHeight) {
                SecondaryButton probe(&AppLocalizations::createGroupAction);
                _buttonHeight = probe.sizeHint().height();
            }
            add(Kind::createGroup, *_buttonHeight + 2 * kContactsButtonPadding);
        }
        const double headerHeight = ContactsSectionHeader::height();
        add(Kind::contactsHeader, headerHeight);
        if (_model.contacts().empty()) {
            const int inner = std::max(0, static_cast<int>(width - 2 * kContactsEmptyPadding));
            if (!_emptyHeight || _emptyHeight->first != inner) {
                EmptyState probe(emptySettings());
                _emptyHeight = std::pair(inner, probe.heightForWidth(inner));
            }
            add(Kind::noContacts, _emptyHeight->second + 2 * kContactsEmptyPadding);
        }
        const double row = rowHeight();
        for (std::size_t i = 0; i < _model.contacts().size(); ++i) {
            add(Kind::contact, row, _model.contacts()[i].uid, i);
        }
        add(Kind::groupsHeader, headerHeight);
        for (std::size_t i = 0; i < _model.groups().size(); ++i) {
            add(Kind::group, row, _model.groups()[i].gid, i);
        }
    }

    static ListCard::Settings cardSettings(std::int64_t id, QString title, QString subtitle) {
        ListCard::Settings settings;
        settings.uid = id;
        settings.avatarSide = kContactsAvatarSide;
        settings.title = std::move(title);
        settings.subtitle = std::move(subtitle);
        settings.subtitleStyle = designText().footnote;
        settings.verticalPadding = kContactsRowPadding;
        settings.avatarGap = kContactsAvatarGap;
        settings.divider = true;
        return settings;
    }

    static EmptyState::Settings emptySettings() {
        return {.glyph = DesignIcons::contacts, .title = l10n().noContactsYet()};
    }

    QWidget* makeSearch() {
        SearchField::Settings settings;
        settings.hint = &AppLocalizations::searchContactsHint;
        settings.onChanged = [model = &_model](const QString& text) { model->setQuery(text); };
        _search = new SearchField(std::move(settings));
        _search->setObjectName(QStringLiteral("ContactsSearch"));
        return _search;
    }

    QWidget* makeCreateGroup() {
        auto* button = new SecondaryButton(&AppLocalizations::createGroupAction);
        button->setIcon(DesignIcons::groupAdd);
        button->setObjectName(QStringLiteral("CreateGroup"));
        button->setOnTap([actions = &_actions] {
            if (actions->createGroup) {
                actions->createGroup();
            }
        });
        return button;
    }

    QWidget* makeEmpty() {
        auto* empty = new EmptyState(emptySettings());
        empty->setObjectName(QStringLiteral("NoContacts"));
        return empty;
    }

    QWidget* makeContact(const ContactEntry& contact) {
        ListCard::Settings settings =
            cardSettings(contact.uid, contact.nickname, l10n().idLine(contact.uid));
        settings.official = contact.official;
        settings.avatarBrandMark = contact.bot;
        settings.avatarFile = contact.avatarFile;
        settings.selected = _model.contactSelected(contact.uid, isWideScreenFor(*view()));
        settings.onTap = [model = &_model, uid = contact.uid, view = QPointer(view())] {
            model->tapContact(uid, view && isWideScreenFor(*view));
        };
        return new ListCard(std::move(settings));
    }

    QWidget* makeGroup(const GroupEntry& group) {
        const std::optional<int> members = _model.memberCount(group.gid);
        ListCard::Settings settings =
            cardSettings(group.gid, group.name,
                         members && *members > 0 ? l10n().groupMemberCount(*members) : QString());
        settings.avatarFile = group.avatarFile;
        const bool wide = isWideScreenFor(*view());
        settings.selected = _model.groupSelected(group.gid, wide);
        settings.onTap = [model = &_model, gid = group.gid, view = QPointer(view())] {
            model->tapGroup(gid, view && isWideScreenFor(*view));
        };
        return new ListCard(std::move(settings));
    }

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

ContactsPanel::ContactsPanel(std::unique_ptr<ContactsSession> session, Actions actions,
                             QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("ContactsPanel"));
    _model = std::make_unique<ContactsViewModel>(
        std::move(session), ContactsViewModel::Actions{[this](ContactsDetail detail) {
                                                           if (_actions.showDetail) {
                                                               _actions.showDetail(detail);
                                                           }
                                                       },
                                                       [this](const QString& dialogId) {
                                                           if (_actions.openChat) {
                                                               _actions.openChat(dialogId);
                                                           }
                                                       }});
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
    const auto* header =
        dynamic_cast<ContactsSectionHeader*>(_rows->boxOfKind(ContactsRows::Kind::contactsHeader));
    return header ? header->text() : QString();
}

QString ContactsPanel::groupsHeaderText() const {
    const auto* header =
        dynamic_cast<ContactsSectionHeader*>(_rows->boxOfKind(ContactsRows::Kind::groupsHeader));
    return header ? header->text() : QString();
}

void ContactsPanel::resizeEvent(QResizeEvent*) {
    // The list scrolls under the header.
    _view->setGeometry(rect());
    _header->setGeometry(0, 0, width(), static_cast<int>(LargeTitleHeader::kHeight));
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

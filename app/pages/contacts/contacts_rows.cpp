/*
 * Lays out the contacts list and makes a widget for an item when it comes into view. A change sets
 * flags through reshowAll; the next performLayout then lists the items afresh with their tops and
 * heights, finds the ones in view, and places their boxes, which itemBuilder keeps or makes from
 * the model. Items are tied to boxes by slots that follow the kind and id, not the position, so a
 * box stays with its contact when rows above it come or go. A plain scroll reuses the item list
 * and the boxes that are still in view.
 */
#include "app/pages/contacts/contacts_rows.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/large_title_header.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/scroll_position.h"

#include <QPainter>

#include <algorithm>
#include <set>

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
        // The height below allows for one line, so a long title must not wrap.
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

void ContactsRows::reshowAll() {
    // This flag makes itemBuilder replace the boxes, the next one renews the item list. Several
    // calls before a layout cost one rebuild.
    _reshowAll = true;
    _itemsStale = true;
    // Texts and looks may have changed: measure again.
    _rowHeight.reset();
    _buttonHeight.reset();
    _emptyHeight.reset();
    markNeedsLayout();
}

QWidget* ContactsRows::itemBuilder(Slot slot, QWidget* existing) {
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
        // Kept through a full rebuild too: a changed query rebuilds the rows, and a new field
        // would lose the text and the focus while the user types.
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
        // The index fits the model's present lists because a change marks the items stale, and
        // performLayout lists them again before it builds.
        return makeContact(_model.contacts()[item.index]);
    case Kind::group:
        return makeGroup(_model.groups()[item.index]);
    }
    return existing;
}

void ContactsRows::performLayout() {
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
    // The range is what does not fit in the viewport: content to 1000 in a viewport of 600 scrolls
    // by 1000 + 8 - 600 = 408, and a short list by 0.
    position.applyContentDimensions(0, std::max(0.0, content + kContactsBottomRoom - viewport));
    const double top = position.pixels();
    // Finds the first item whose bottom lies below the top edge, which works because the items
    // adjoin in ascending order. With bottoms at 160 and 220 and an offset of 160, the first is
    // skipped: 160 < 160 is false.
    const auto first =
        std::upper_bound(_items.begin(), _items.end(), top,
                         [](double at, const Item& item) { return at < item.top + item.height; });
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
            // The paddings were added to the height in listItems and are taken off again here, so
            // the two places must change together. At a width of 320 the field gets 320 - 2 * 14 =
            // 292.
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
    // Collected first, so that boxes() is not changed while it is being walked.
    std::vector<Slot> leaving;
    for (const auto& [slot, box] : boxes()) {
        if (!wanted.contains(slot)) {
            leaving.push_back(slot);
        }
    }
    for (Slot slot : leaving) {
        invokeLayoutRemove(slot);
    }
    // Cleared last, since itemBuilder reads it for the boxes of this pass.
    _reshowAll = false;
}

QWidget* ContactsRows::boxOfKind(Kind kind) const {
    const auto slot = _slotOfKey.find({kind, 0});
    return slot == _slotOfKey.end() ? nullptr : boxOf(slot->second);
}

ListCard* ContactsRows::rowOf(Kind kind, std::int64_t id) const {
    const auto slot = _slotOfKey.find({kind, id});
    return slot == _slotOfKey.end() ? nullptr : qobject_cast<ListCard*>(boxOf(slot->second));
}

// A key keeps its slot for as long as the rows live, even while a search hides the item. In a
// staff account's first list the search field gets 0, the button 1, the header 2 and the first
// contact 3; filtered out and back, that contact has 3 again.
ContactsRows::Slot ContactsRows::slotOf(const Key& key) {
    const auto found = _slotOfKey.find(key);
    if (found != _slotOfKey.end()) {
        return found->second;
    }
    const Slot slot = _nextSlot++;
    _slotOfKey.emplace(key, slot);
    return slot;
}

double ContactsRows::rowHeight() {
    if (!_rowHeight) {
        // Measured on one row, so larger text makes every row taller alike.
        ListCard probe(cardSettings(0, QStringLiteral("Ag"), QStringLiteral("Ag")));
        // The avatar with its padding sets the least height: 44 + 2 * 8 = 60, even if the text
        // needs less.
        _rowHeight = std::max<double>(probe.sizeHint().height(),
                                      kContactsAvatarSide + 2 * kContactsRowPadding);
    }
    return *_rowHeight;
}

void ContactsRows::listItems(double width) {
    _items.clear();
    _slotOfItem.clear();
    _itemOfSlot.clear();
    const std::size_t count = _model.contacts().size() + _model.groups().size() + 6;
    _items.reserve(count);
    _slotOfItem.reserve(count);
    // The view reaches up behind the header, so the first item starts below it when the list is
    // not scrolled.
    double top = LargeTitleHeader::kHeight;
    const auto add = [&](Kind kind, double height, std::int64_t id = 0, std::size_t index = 0) {
        _items.push_back({kind, index, top, height});
        const Slot slot = slotOf({kind, id});
        _slotOfItem.push_back(slot);
        // Ids have to be unique within a kind: two items with one id would share a slot, and the
        // later would take it over.
        _itemOfSlot[slot] = _items.size() - 1;
        top += height;
    };
    // The first listing comes before the field is built, so a constant serves as its height until
    // a later listing.
    const double searchHeight = _search ? _search->sizeHint().height() : SearchField::kNarrowHeight;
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

// Also used by the probe in rowHeight, so the measured card and the real ones share padding and
// styles. The probe has a subtitle, and a group whose count is unknown gets the same height.
ListCard::Settings ContactsRows::cardSettings(std::int64_t id, QString title, QString subtitle) {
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

EmptyState::Settings ContactsRows::emptySettings() {
    return {.glyph = DesignIcons::contacts, .title = l10n().noContactsYet()};
}

QWidget* ContactsRows::makeSearch() {
    SearchField::Settings settings;
    settings.hint = &AppLocalizations::searchContactsHint;
    settings.onChanged = [model = &_model](const QString& text) { model->setQuery(text); };
    _search = new SearchField(std::move(settings));
    _search->setObjectName(QStringLiteral("ContactsSearch"));
    return _search;
}

QWidget* ContactsRows::makeCreateGroup() {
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

QWidget* ContactsRows::makeEmpty() {
    auto* empty = new EmptyState(emptySettings());
    empty->setObjectName(QStringLiteral("NoContacts"));
    return empty;
}

QWidget* ContactsRows::makeContact(const ContactEntry& contact) {
    ListCard::Settings settings =
        cardSettings(contact.uid, contact.nickname, l10n().idLine(contact.uid));
    settings.official = contact.official;
    settings.avatarBrandMark = contact.bot;
    settings.avatarFile = contact.avatarFile;
    settings.selected = _model.contactSelected(contact.uid, isWideScreenFor(*view()));
    // The width is asked at the tap, as the window may have been resized since the row was built,
    // and a resize alone does not rebuild it.
    settings.onTap = [model = &_model, uid = contact.uid, view = QPointer(view())] {
        model->tapContact(uid, view && isWideScreenFor(*view));
    };
    return new ListCard(std::move(settings));
}

QWidget* ContactsRows::makeGroup(const GroupEntry& group) {
    // An unknown count and a count of 0 both leave the subtitle empty.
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

QString ContactsRows::headerText(Kind kind) const {
    // The header class has no Q_OBJECT, so qobject_cast cannot be used on it.
    const auto* header = dynamic_cast<ContactsSectionHeader*>(boxOfKind(kind));
    return header ? header->text() : QString();
}

} // namespace tovik

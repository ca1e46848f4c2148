/*
 * Lets the user pick contacts and add them to a group. The view builds the search field, the
 * list's slot and the footer once; rebuild then replaces the list in that slot and refreshes the
 * Add button from the view model. Taps and typing change only the model. The screen creates both
 * and pops with the result the model reports.
 */
#include "app/pages/groups/add_members_page.h"

#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/group_page_parts.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/search_field.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"

#include <QVBoxLayout>

namespace tovik {
namespace {

// The modal size of the add-members form on wide windows.
constexpr QSizeF kAddMembersFormSize{400, 600};

} // namespace

// The base is initialised before _model, so *model is still valid when it is passed on. Moving the
// pointer changes the owner but not the object's address, so a reference to the model stays good.
AddMembersView::AddMembersView(std::unique_ptr<AddMembersViewModel> model,
                               std::function<void()> onBack, QWidget* parent)
    : ScaffoldedView({.title = &AppLocalizations::addMembersTitle, .onBack = onBack}, *model,
                     parent)
    , _model(std::move(model)) {
    auto* top = new QWidget;
    auto* rows = new QVBoxLayout(top);
    // The inset is applied here for search and list together; the scroll body is therefore built
    // with belowHeader off.
    rows->setContentsMargins(0, int(PageScaffold::topInset()), 0, 0);
    rows->setSpacing(0);
    auto* search =
        new SearchField({.hint = &AppLocalizations::searchContactsHint,
                         .onChanged = [this](const QString& text) { _model->setQuery(text); }});
    search->setObjectName(QStringLiteral("add-members-search"));
    auto* searchBox = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(14, 8, 14, 8);
    searchLayout->addWidget(search);
    _search = searchBox;
    rows->addWidget(searchBox);
    // This slot stays and takes the remaining height. Only its content is swapped, so the search
    // field keeps its text and focus while the list changes.
    auto* listSlot = new QWidget;
    auto* listLayout = new QVBoxLayout(listSlot);
    listLayout->setContentsMargins(0, 0, 0, 0);
    _listSlot = listSlot;
    rows->addWidget(listSlot, 1);
    auto* cancel = new SecondaryButton(&AppLocalizations::cancelAction);
    cancel->setOnTap(std::move(onBack));
    auto* add = new PrimaryButton(&AppLocalizations::addPersonAction);
    add->setObjectName(QStringLiteral("add-members-confirm"));
    // The task runs on by itself; rebuild shows the model's busy state on the button.
    add->setOnTap([this] { vexo::detach(_model->add()); });
    _addButton = add;
    scaffold().setBody(bodyWithFooter(top, formButtonRow(cancel, add)));
    // Comes last because rebuild uses the search box, the slot and the button without checking
    // them for null.
    rebuild();
}

AddMembersView::~AddMembersView() = default;

void AddMembersView::rebuild() {
    if (!showScaffold(_model->shown())) {
        return;
    }
    const auto candidates = _model->candidates();
    // Goes by all candidates, not the visible ones: hiding the field when a query matches nothing
    // would leave no way to clear it.
    _search->setVisible(!candidates.empty());
    auto* list = new QWidget;
    followThemePalette(*list, {{QPalette::Window, themeColor::scaffold}});
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto visible = _model->visibleCandidates();
    // Two cases end here: no candidates at all, or a query that matches none of them. The title
    // tells them apart.
    if (visible.empty()) {
        rows->addWidget(new EmptyState(
            {.glyph = DesignIcons::personMissing,
             .title = candidates.empty() ? l10n().noMoreContactsToAdd() : l10n().noResults()}));
    }
    for (const proto::User& user : visible) {
        // The tap callback keeps the id by value, because the user it came from is gone when this
        // method returns.
        const std::int64_t uid = user.uid();
        rows->addWidget(
            contactChoiceRow(user, _model->isSelected(uid), [this, uid] { _model->toggle(uid); }));
    }
    rows->addStretch(1);
    // Choosing a contact rebuilds the list; it stays where the user scrolled it.
    const double scrolled = _scroll ? _scroll->offset() : 0.0;
    // Deleted at once, so the slot's layout never holds two bodies. On the first run the pointer
    // is null and this does nothing.
    delete _scroll.data();
    _scroll = new PageScrollBody(list, {.maxWidth = QWIDGETSIZE_MAX, .belowHeader = false});
    _listSlot->layout()->addWidget(_scroll);
    // The layout may size the new body only later; it needs its real height now for the old offset
    // to be applied.
    _scroll->setGeometry(_listSlot->rect());
    _scroll->setOffset(scrolled);
    auto* add = static_cast<PrimaryButton*>(_addButton.data());
    const int chosen = static_cast<int>(_model->selected().size());
    add->setLabel(chosen == 0 ? Phrase(&AppLocalizations::addPersonAction)
                              : Phrase([chosen](const AppLocalizations& texts) {
                                    // With three contacts chosen, countedLabel gets 3. The count
                                    // is captured by value, so the function can be called after
                                    // rebuild has returned.
                                    return texts.countedLabel(texts.addPersonAction(), chosen);
                                }));
    add->setEnabled(chosen > 0);
    add->setBusy(_model->busy());
}

QWidget* AddMembersScreen::buildPresenter(QWidget* parent) {
    // Carries the model's outcome into the screen's result; Back and Cancel use popAction instead.
    auto close = [this](bool added) { pop(added); };
    _view = new AddMembersView(std::make_unique<AddMembersViewModel>(
                                   _context.account(), _gid, _existing, close, _context.tell),
                               popAction());
    return framed(_view, kAddMembersFormSize, parent);
}

} // namespace tovik

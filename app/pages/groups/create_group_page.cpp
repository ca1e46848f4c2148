/*
 * Builds the form that names a new group and picks its first members, and opens it as a screen.
 * The constructor lays out the fixed widgets once; `rebuild` then copies the view model's state
 * into them and replaces the contact rows. Typing in the search field and tapping a contact change
 * the view model, which notifies its listeners, while Enter in the name field and the confirm
 * button both lead to `create`. The typed name lives only in the field and is read at the moment
 * of submitting.
 */
#include "app/pages/groups/create_group_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/group_page_parts.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The modal size of the form on wide windows.
constexpr QSizeF kCreateGroupFormSize{400, 600};

} // namespace

// The base takes `*model` before the pointer is moved into `_model`; the move leaves the object
// where it is, so that reference stays valid. `onBack` is copied into the scaffold because the
// cancel button still needs it further down, where it is moved.
CreateGroupView::CreateGroupView(std::unique_ptr<CreateGroupViewModel> model,
                                 std::function<void()> onBack, QWidget* parent)
    : ScaffoldedView({.title = &AppLocalizations::createGroupTitle, .onBack = onBack}, *model,
                     parent)
    , _model(std::move(model)) {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(14, 8, 14, 16);
    rows->setSpacing(10);
    _name = new TovikTextField({.hint = &AppLocalizations::groupNameHint,
                                .onSurface = true,
                                .onSubmitted = [this](const QString&) { create(); }});
    _name->setObjectName(QStringLiteral("create-group-name"));
    rows->addWidget(_name);
    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setObjectName(QStringLiteral("create-group-error"));
    rows->addWidget(_error);
    auto* header = new QWidget;
    auto* headerRows = new QVBoxLayout(header);
    headerRows->setContentsMargins(0, 0, 0, 0);
    headerRows->setSpacing(8);
    headerRows->addWidget(new TextLabel(&AppLocalizations::selectMembersToAdd,
                                        designText().sectionHeader,
                                        [] { return designColors().palette().textSecondary; }));
    auto* search =
        new SearchField({.hint = &AppLocalizations::searchContactsHint,
                         .onChanged = [this](const QString& text) { _model->setQuery(text); }});
    search->setObjectName(QStringLiteral("create-group-search"));
    headerRows->addWidget(search);
    // The header holds both the caption and the search field, so hiding this one widget hides
    // both.
    _membersHeader = header;
    rows->addWidget(header);
    auto* contactRows = new QWidget;
    auto* contactLayout = new QVBoxLayout(contactRows);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->setSpacing(0);
    // Kept so that `rebuild` can empty and refill this layout without touching the search field,
    // which would otherwise lose its text and focus.
    _contactRows = contactRows;
    rows->addWidget(contactRows);
    rows->addStretch(1);

    auto* cancel = new SecondaryButton(&AppLocalizations::cancelAction);
    cancel->setOnTap(std::move(onBack));
    _create = new PrimaryButton(&AppLocalizations::createGroupConfirm);
    _create->setObjectName(QStringLiteral("create-group-confirm"));
    _create->setOnTap([this] { create(); });
    scaffold().setBody(bodyWithFooter(groupScrollBody(column), formButtonRow(cancel, _create)));
    // Fills in the state-dependent parts, so it has to come after the widgets it writes to exist.
    rebuild();
}

CreateGroupView::~CreateGroupView() = default;

void CreateGroupView::create() {
    // The coroutine takes the name by value, so later edits to the field don't change the request
    // under way.
    vexo::detach(_model->create(_name->text()));
}

void CreateGroupView::rebuild() {
    if (!showScaffold(_model->shown())) {
        return;
    }
    // The fault is worded here in the current language and handed over as finished text; without a
    // fault the line is emptied and hidden.
    const auto fault = _model->fault();
    _error->setText(fault ? Phrase(groupFormFaultText(*fault, _model->failure(), l10n()))
                          : Phrase(QString()));
    _error->setVisible(fault.has_value());
    // Asks for all contacts, not the filtered ones: a query that matches nobody must leave the
    // search field on screen so that it can be changed.
    _membersHeader->setVisible(!_model->contacts().empty());
    QLayout* layout = _contactRows->layout();
    // `takeAt` hands over the layout item but not its widget, so both are deleted. The widget goes
    // first because it is reached through the item.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const proto::User& user : _model->visibleContacts()) {
        // `user` refers into a temporary list that ends with the loop, so the tap handler keeps a
        // copy of the uid.
        const std::int64_t uid = user.uid();
        layout->addWidget(
            contactChoiceRow(user, _model->isSelected(uid), [this, uid] { _model->toggle(uid); }));
    }
    // Counts everyone chosen, including contacts the filter hides now. With none chosen the label
    // is the plain confirm text; with 3 it is that text passed through `countedLabel` with 3.
    const int chosen = static_cast<int>(_model->selected().size());
    _create->setLabel(chosen == 0
                          ? Phrase(&AppLocalizations::createGroupConfirm)
                          : Phrase([chosen](const AppLocalizations& texts) {
                                return texts.countedLabel(texts.createGroupConfirm(), chosen);
                            }));
    _create->setBusy(_model->creating());
}

QWidget* CreateGroupScreen::buildPresenter(QWidget* parent) {
    _view = new CreateGroupView(
        std::make_unique<CreateGroupViewModel>(_context.account(), _context.openChat, popAction()),
        popAction());
    return framed(_view, kCreateGroupFormSize, parent);
}

} // namespace tovik

/*
 * Shows a single-field form for renaming a group and connects it to its view model. Enter and the
 * save button both call `save`, which passes on the field's current text. Model notifications and
 * language changes come back through `refresh`, which updates only the error line and the button's
 * busy state, so text being typed is left alone.
 */
#include "app/pages/groups/edit_group_name_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/group_page_parts.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The modal size of the form on wide windows.
constexpr QSizeF kEditGroupNameFormSize{420, 320};

} // namespace

EditGroupNameView::EditGroupNameView(std::unique_ptr<EditGroupNameViewModel> model,
                                     const QString& name, std::function<void()> onBack,
                                     QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    // The scaffold is a plain child with no layout around it; `resizeEvent` gives it its size.
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::editGroupNameTitle, .onBack = std::move(onBack)}, this);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(14, 20, 14, 0);
    rows->setSpacing(10);
    _name = new TovikTextField({.label = &AppLocalizations::groupNameLabel,
                                .hint = &AppLocalizations::groupNameHint,
                                .maxLength = EditGroupNameViewModel::kGroupNameMax,
                                .onSurface = true,
                                .autofocus = true,
                                .onSubmitted = [this](const QString&) { save(); }});
    _name->setObjectName(QStringLiteral("group-name-field"));
    _name->setText(name);
    // Puts the cursor behind the last character, so typing continues the existing name.
    _name->input().setCursorPosition(int(name.size()));
    rows->addWidget(_name);
    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setObjectName(QStringLiteral("group-name-error"));
    rows->addWidget(_error);
    rows->addSpacing(10);
    _save = new PrimaryButton(&AppLocalizations::saveAction);
    _save->setObjectName(QStringLiteral("group-name-save"));
    _save->setOnTap([this] { save(); });
    rows->addWidget(_save);
    _scaffold->setBody(groupScrollBody(column, 480));
    // Both subscriptions are tied to the view's lifetime, because their callbacks use `this`.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    // The error is set as finished text in one language, so it has to be worded again when the
    // language changes.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    // Sets the starting state: with no fault yet, the error line is hidden.
    refresh();
}

EditGroupNameView::~EditGroupNameView() = default;

void EditGroupNameView::save() {
    // The name is copied into the coroutine, which may still be running after the field has
    // changed or gone.
    vexo::detach(_model->save(_name->text()));
}

void EditGroupNameView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

void EditGroupNameView::refresh() {
    const auto fault = _model->fault();
    _error->setText(fault ? Phrase(groupFormFaultText(*fault, _model->failure(), l10n()))
                          : Phrase(QString()));
    _error->setVisible(fault.has_value());
    _save->setBusy(_model->saving());
}

// The field starts with the name from the group copy this page was given, whereas the view model
// compares against the group the account holds at the time of saving.
QWidget* EditGroupNamePage::buildPresenter(QWidget* parent) {
    _view = new EditGroupNameView(
        std::make_unique<EditGroupNameViewModel>(_context.account(), _group.gid(), popAction()),
        _group.name(), popAction());
    return framed(_view, kEditGroupNameFormSize, parent);
}

} // namespace tovik

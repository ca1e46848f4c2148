/*
 * Declares the rename form and the screen that opens it. The screen keeps the context and a copy
 * of the group until `buildPresenter` creates the view, and the view then owns its view model and
 * watches its widgets through guarded pointers.
 */
#pragma once

#include "app/pages/groups/edit_group_name_view_model.h"
#include "app/pages/groups/groups_account.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovik {

// One field with the group's name and "Save".
class EditGroupNameView final : public QWidget {
    Q_OBJECT

public:
    EditGroupNameView(std::unique_ptr<EditGroupNameViewModel> model, const QString& name,
                      std::function<void()> onBack, QWidget* parent = nullptr);
    ~EditGroupNameView() override;

    // This accessor and the ones below dereference without a check, so they may be used only while
    // the view's widgets exist.
    EditGroupNameViewModel& model() const { return *_model; }
    TovikTextField& nameField() const { return *_name; }
    PrimaryButton& saveButton() const { return *_save; }
    TextLabel& errorLine() const { return *_error; }
    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::unique_ptr<EditGroupNameViewModel> _model;
    // These pointers don't own the widgets and turn null by themselves when Qt deletes them.
    QPointer<PageScaffold> _scaffold;
    QPointer<TovikTextField> _name;
    QPointer<TextLabel> _error;
    QPointer<PrimaryButton> _save;
};

// A full page on narrow windows and a 420 × 320 modal on wide ones.
class EditGroupNamePage final : public ModalFormScreen<> {
public:
    EditGroupNamePage(GroupsContext context, proto::Group group)
        : _context(std::move(context)), _group(std::move(group)) {}

    EditGroupNameView* view() const { return _view; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    GroupsContext _context;
    // A copy, so the page doesn't depend on the caller's group staying alive.
    proto::Group _group;
    // Null until `buildPresenter` has run, and again once the view is destroyed.
    QPointer<EditGroupNameView> _view;
};

} // namespace tovik

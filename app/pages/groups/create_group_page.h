#pragma once

#include "app/pages/groups/create_group_view_model.h"
#include "app/pages/groups/groups_account.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/scaffolded_view.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovik {

// Creates a group chat from a name and chosen contacts; on success it closes and the new
// group's chat opens.
class CreateGroupView final : public ScaffoldedView {
    Q_OBJECT

public:
    CreateGroupView(std::unique_ptr<CreateGroupViewModel> model, std::function<void()> onBack,
                    QWidget* parent = nullptr);
    ~CreateGroupView() override;

    CreateGroupViewModel& model() const { return *_model; }
    TovikTextField& nameField() const { return *_name; }
    PrimaryButton& createButton() const { return *_create; }
    TextLabel& errorLine() const { return *_error; }
    void create();

private:
    void rebuild() override;

    std::unique_ptr<CreateGroupViewModel> _model;
    QPointer<TovikTextField> _name;
    QPointer<TextLabel> _error;
    QPointer<QWidget> _membersHeader;
    QPointer<QWidget> _contactRows;
    QPointer<PrimaryButton> _create;
};

// A full page on narrow windows and a 400-wide modal on wide ones.
class CreateGroupScreen final : public ModalFormScreen<> {
public:
    explicit CreateGroupScreen(GroupsContext context) : _context(std::move(context)) {}

    CreateGroupView* view() const { return _view; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    GroupsContext _context;
    QPointer<CreateGroupView> _view;
};

} // namespace tovik

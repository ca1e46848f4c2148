#pragma once

#include "app/pages/groups/group_members_view_model.h"
#include "app/pages/groups/groups_account.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/scaffolded_view.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <set>

namespace tovik {

// Picks contacts who are not members yet; its result is true once they were added.
class AddMembersView final : public ScaffoldedView {
    Q_OBJECT

public:
    AddMembersView(std::unique_ptr<AddMembersViewModel> model, std::function<void()> onBack,
                   QWidget* parent = nullptr);
    ~AddMembersView() override;

    AddMembersViewModel& model() const { return *_model; }

private:
    void rebuild() override;

    std::unique_ptr<AddMembersViewModel> _model;
    QPointer<QWidget> _search;
    QPointer<QWidget> _listSlot;
    QPointer<PageScrollBody> _scroll;
    QPointer<QWidget> _addButton;
};

// A full page on narrow windows and a 400-wide modal on wide ones; its result is true once
// members were added.
class AddMembersScreen final : public ModalFormScreen<vexo::ResultScreen<bool>> {
public:
    AddMembersScreen(GroupsContext context, std::int64_t gid, std::set<std::int64_t> existing)
        : _context(std::move(context)), _gid(gid), _existing(std::move(existing)) {}

    AddMembersView* view() const { return _view; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    GroupsContext _context;
    std::int64_t _gid;
    std::set<std::int64_t> _existing;
    QPointer<AddMembersView> _view;
};

} // namespace tovik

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

// The member list of a group with role marks; administrators add members from its header and
// open a member's actions with a long press (or a secondary click) on the row.
class GroupMembersView final : public ScaffoldedView {
    Q_OBJECT

public:
    GroupMembersView(std::unique_ptr<GroupMembersViewModel> model, GroupsContext context,
                     std::function<void()> onBack, QWidget* parent = nullptr);
    ~GroupMembersView() override;

    GroupMembersViewModel& model() const { return *_model; }
    // The row of a member ("member-row-<uid>").
    QWidget* row(std::int64_t uid) const;

    void showMemberActions(std::int64_t uid);
    void openAddMembers();

private:
    void rebuild() override;
    void confirmRemove(const GroupMemberShown& member);

    std::unique_ptr<GroupMembersViewModel> _model;
    GroupsContext _context;
    QPointer<PageScrollBody> _scroll;
};

class GroupMemberPage final : public vexo::Screen {
public:
    GroupMemberPage(GroupsContext context, std::int64_t gid)
        : gid(gid), _context(std::move(context)) {}

    // The application closes the member pages of a group that is gone.
    const std::int64_t gid;
    GroupMembersView* view() const { return _view; }

    QWidget* buildPresenter(QWidget* parent) override;

private:
    GroupsContext _context;
    QPointer<GroupMembersView> _view;
};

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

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

} // namespace tovik

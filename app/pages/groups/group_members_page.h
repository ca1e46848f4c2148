#pragma once

#include "app/pages/groups/group_members_view_model.h"
#include "app/pages/groups/groups_account.h"
#include "app/widgets/page_scaffold.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <set>

class QScrollArea;

namespace tovik {

// The member list of a group with role marks; administrators add members from its header and
// open a member's actions with a long press (or a secondary click) on the row.
class GroupMembersView final : public QWidget {
    Q_OBJECT

public:
    GroupMembersView(std::unique_ptr<GroupMembersViewModel> model, GroupsContext context,
                     std::function<void()> onBack, QWidget* parent = nullptr);
    ~GroupMembersView() override;

    GroupMembersViewModel& model() const { return *_model; }
    PageScaffold& scaffold() const { return *_scaffold; }
    // The row of a member ("member-row-<uid>").
    QWidget* row(std::int64_t uid) const;

    void showMemberActions(std::int64_t uid);
    void openAddMembers();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void confirmRemove(const GroupMemberShown& member);

    std::unique_ptr<GroupMembersViewModel> _model;
    GroupsContext _context;
    QPointer<PageScaffold> _scaffold;
    QPointer<QScrollArea> _scroll;
    bool _rebuildQueued = false;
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
class AddMembersView final : public QWidget {
    Q_OBJECT

public:
    AddMembersView(std::unique_ptr<AddMembersViewModel> model, std::function<void()> onBack,
                   QWidget* parent = nullptr);
    ~AddMembersView() override;

    AddMembersViewModel& model() const { return *_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    std::unique_ptr<AddMembersViewModel> _model;
    QPointer<PageScaffold> _scaffold;
    QPointer<QWidget> _search;
    QPointer<QScrollArea> _scroll;
    QPointer<QWidget> _addButton;
    bool _rebuildQueued = false;
};

class AddMembersScreen final : public vexo::ResultScreen<bool> {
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

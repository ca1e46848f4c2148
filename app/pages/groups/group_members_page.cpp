/*
 * Shows a group's members as rows and runs the administrators' actions on them. Each rebuild()
 * reads the model and creates a new body: an error panel, a notice that the list is hidden, a
 * skeleton or the rows. A row's menu leads to showMemberActions(), whose sheet changes a role
 * directly or asks before removing. Removing and adding both wait for the result of a pushed
 * screen and then call the model. Work that can finish after the view is gone holds it through a
 * QPointer and tests that first.
 */
#include "app/pages/groups/group_members_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/add_members_page.h"
#include "app/pages/groups/group_page_parts.h"
#include "app/pages/groups/group_skeletons.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/list_card.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/tags.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_future.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

// A normal member gets no tag, hence null. The first RoleTag argument tells owner from
// administrator: true for the owner, false for an administrator.
QWidget* memberRoleTrailing(const GroupMemberShown& member) {
    if (member.role == proto::GroupMemberRole::normal) {
        return nullptr;
    }
    return new RoleTag(member.role == proto::GroupMemberRole::owner, l10n());
}

} // namespace

// The base class is constructed before _model, so *model is still valid when passed to it; the
// pointer is moved only afterwards.
GroupMembersView::GroupMembersView(std::unique_ptr<GroupMembersViewModel> model,
                                   GroupsContext context, std::function<void()> onBack,
                                   QWidget* parent)
    : ScaffoldedView({.title = &AppLocalizations::groupMembersLabel, .onBack = std::move(onBack)},
                     *model, parent)
    , _model(std::move(model))
    , _context(std::move(context)) {
    // The button is made once and sits in the header, outside the body that rebuild() replaces. It
    // needs its object name before the first rebuild(), which finds it by that name to show or
    // hide it.
    auto* add = new CircleIconButton(DesignIcons::personAdd, &AppLocalizations::addMembersTitle);
    add->setObjectName(QStringLiteral("members-add"));
    add->setOnTap([this] { openAddMembers(); });
    scaffold().header().setAction(add);
    // The base constructor cannot reach this class's override, so the first build starts here,
    // once _model is set.
    rebuild();
}

GroupMembersView::~GroupMembersView() = default;

// Null when no such row is on the page, which includes the times when the error panel, the hidden
// notice or the skeleton stands in for the list.
QWidget* GroupMembersView::row(std::int64_t uid) const {
    return findChild<QWidget*>(QStringLiteral("member-row-%1").arg(uid));
}

void GroupMembersView::rebuild() {
    if (!showScaffold(_model->shown())) {
        return;
    }
    // Read again on each rebuild, so the title and the add button follow a viewer who gains or
    // loses administrator rights while the page is open.
    const bool admin = _model->isAdmin();
    scaffold().header().setTitle(admin ? &AppLocalizations::memberManagementTitle
                                       : &AppLocalizations::groupMembersLabel);
    if (QWidget* add = findChild<QWidget*>(QStringLiteral("members-add"))) {
        add->setVisible(admin);
    }
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The order of the branches matters: a failed load wins over the other states, and rows are
    // built only when none of them applies.
    if (_model->roster().access() == RosterAccess::failed) {
        auto* panel =
            new RpcErrorPanel(_model->roster().failure(), [this] { _model->roster().load(); });
        panel->setReconnect(_context.reconnect);
        rows->addWidget(panel);
    } else if (_model->membersHidden() == true) {
        // membersHidden() is optional, and comparing it with true lets the undecided state pass on
        // to the checks below instead of claiming that the list is hidden.
        auto* hidden = new EmptyState({.glyph = DesignIcons::eyeOff,
                                       .title = l10n().adminsHidMemberList(),
                                       .message = l10n().contactAgentForHelp()});
        hidden->setObjectName(QStringLiteral("members-hidden"));
        rows->addWidget(hidden);
    } else if (_model->placeholder()) {
        Skeleton* waiting = memberRowsSkeleton();
        waiting->setObjectName(QStringLiteral("members-placeholder"));
        rows->addWidget(waiting);
    } else {
        for (const GroupMemberShown& member : _model->rows()) {
            // The menu callback outlives the temporary list that member refers to, so it captures
            // a copy of the uid and looks the member up again when it runs.
            const std::int64_t uid = member.uid;
            const bool manage = _model->canManage(member);
            auto* card = new ListCard(
                {.uid = uid,
                 .avatarSide = 40,
                 .title = member.name,
                 .official = member.official,
                 .bot = member.bot,
                 .avatarFile = member.user ? proto::avatarFile(*member.user) : std::nullopt,
                 .trailing = memberRoleTrailing(member),
                 .onMenu = manage ? std::function<void(QPoint)>(
                                        [this, uid](QPoint) { showMemberActions(uid); })
                                  : std::function<void(QPoint)>()});
            card->setObjectName(QStringLiteral("member-row-%1").arg(uid));
            rows->addWidget(card);
        }
    }
    rows->addStretch(1);
    // A rebuild (a role changed, a member left) keeps the list where the user scrolled it.
    const double scrolled = _scroll ? _scroll->offset() : 0.0;
    // The old offset has to be read before _scroll is pointed at the new body. On the first build
    // there is no old body and the offset is 0.
    _scroll = groupScrollBody(column);
    scaffold().setBody(_scroll);
    _scroll->setOffset(scrolled);
}

void GroupMembersView::showMemberActions(std::int64_t uid) {
    // The rows are read afresh because the member may have left or changed role since the row was
    // drawn; in that case no sheet opens.
    const auto rowsNow = _model->rows();
    const auto found = std::find_if(rowsNow.begin(), rowsNow.end(),
                                    [uid](const auto& member) { return member.uid == uid; });
    if (found == rowsNow.end() || !_model->canManage(*found) || !_context.push) {
        return;
    }
    // Copied out of the local list, since the sheet's entries run after this method has returned.
    const GroupMemberShown member = *found;
    const QPointer<GroupMembersView> self(this);
    MenuLevel level;
    for (const GroupMemberAction action : _model->actionsFor(member)) {
        MenuAction entry;
        switch (action) {
        case GroupMemberAction::setAdmin:
            entry.icon = DesignIcons::admin;
            entry.label = l10n().setAdminAction();
            entry.onTap = [self, uid] {
                if (self) {
                    vexo::detach(self->_model->setRole(uid, proto::GroupMemberRole::admin));
                }
            };
            break;
        case GroupMemberAction::cancelAdmin:
            entry.icon = DesignIcons::admin;
            entry.label = l10n().cancelAdminAction();
            entry.onTap = [self, uid] {
                if (self) {
                    vexo::detach(self->_model->setRole(uid, proto::GroupMemberRole::normal));
                }
            };
            break;
        case GroupMemberAction::remove:
            entry.icon = DesignIcons::personRemove;
            entry.label = l10n().removeFromGroupAction();
            entry.danger = true;
            // Removal captures the whole member rather than the uid, because the question shown by
            // confirmRemove() needs the name.
            entry.onTap = [self, member] {
                if (self) {
                    self->confirmRemove(member);
                }
            };
            break;
        }
        level.actions.push_back(std::move(entry));
    }
    _context.push(std::make_shared<ActionSheet>(std::move(level)));
}

// Uses _context.push without a test: it is reached only from the sheet, which showMemberActions()
// opens after checking push.
void GroupMembersView::confirmRemove(const GroupMemberShown& member) {
    const AppLocalizations& texts = l10n();
    auto dialog = std::make_shared<TovikDialog>(texts.cancelAction(), texts.removeMemberAction(),
                                                texts.removeMemberQuestion(member.name),
                                                TovikDialog::Options{.danger = true});
    // The lambda captures nothing and takes its values as parameters, which the coroutine frame
    // keeps. Captures would belong to the lambda object, which is gone when this method returns,
    // while the coroutine may still be waiting.
    auto ask = [](QPointer<GroupMembersView> view, vexo::ScreenResult answered,
                  std::int64_t uid) -> QCoro::Task<void> {
        const std::optional<bool> answer = co_await vexo::ScreenFuture<bool>(std::move(answered));
        // Only an explicit yes removes the member; false or an empty answer leaves the group as it
        // is. The view is tested after the wait because it may have closed meanwhile.
        if (answer == true && view) {
            co_await view->_model->remove(uid);
        }
    };
    vexo::detach(
        ask(QPointer<GroupMembersView>(this), _context.push(std::move(dialog)), member.uid));
}

void GroupMembersView::openAddMembers() {
    if (!_context.push || !_model->isAdmin()) {
        return;
    }
    // Parameters instead of captures, for the same reason as in confirmRemove(). memberUids() is a
    // snapshot taken at opening, which lets the new screen leave out people already in the group.
    auto wait = [](QPointer<GroupMembersView> view,
                   vexo::ScreenResult closed) -> QCoro::Task<void> {
        const std::optional<bool> added = co_await vexo::ScreenFuture<bool>(std::move(closed));
        // The adding was done by the other screen, so a true result only calls for a reload of
        // this list.
        if (added == true && view) {
            co_await view->_model->refreshAfterAdding();
        }
    };
    vexo::detach(wait(QPointer<GroupMembersView>(this),
                      _context.push(std::make_shared<AddMembersScreen>(_context, _model->gid(),
                                                                       _model->memberUids()))));
}

// _view only observes the widget, so view() turns null once the widget is destroyed.
QWidget* GroupMemberPage::buildPresenter(QWidget* parent) {
    _view = new GroupMembersView(
        std::make_unique<GroupMembersViewModel>(_context.account(), gid, _context.tell), _context,
        popAction(), parent);
    return _view;
}

} // namespace tovik

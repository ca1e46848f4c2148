/*
 * Shows a group's details: picture, name, id, a preview of its members, settings for admins and
 * the row for leaving or disbanding. `rebuild` creates the whole body anew from the view model's
 * state, keeping the scroll position, while the loading line lies outside the body and lasts
 * across rebuilds. Taps either call the view model directly or push another screen through the
 * context. Flows that wait for a screen, a dialog or the picture picker run as detached coroutines
 * that hold the view through a `QPointer` and check it after each wait.
 */
#include "app/pages/groups/group_detail_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/edit_group_name_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/groups/group_page_parts.h"
#include "app/pages/groups/group_skeletons.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/pressable.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_future.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kGroupHeaderAvatar = 100;
constexpr int kGroupSideInset = 14;

// Gives the synchronous `toggleHistory` the task shape a switch binding expects. It never
// suspends, so `model` isn't used after the call has returned.
QCoro::Task<void> flipGroupHistory(GroupDetailViewModel* model, bool show) {
    model->toggleHistory(show);
    co_return;
}

TextLabel* groupLine(Phrase text, const TextStyle& style, std::function<QColor()> color) {
    auto* label = new TextLabel(std::move(text), style, std::move(color));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// The base is initialised first and binds to `*model`; moving the pointer into `_model` afterwards
// doesn't move the object itself.
GroupDetailView::GroupDetailView(std::unique_ptr<GroupDetailViewModel> model, GroupsContext context,
                                 std::function<void()> onBack, QWidget* parent)
    : ScaffoldedView({.title = &AppLocalizations::groupDetailsTitle, .onBack = std::move(onBack)},
                     *model, parent)
    , _model(std::move(model))
    , _context(std::move(context)) {
    // Created running while the first load is under way: it shows at once, without fading in.
    _loadingLine = new TopLoadingLine(_model->roster().loading(), this);
    _loadingLine->setObjectName(QStringLiteral("group-loading-line"));
    // Comes after the loading line is created, because `rebuild` also switches and places it.
    rebuild();
}

// The loading line isn't in a layout, so its width has to follow the view by hand.
void GroupDetailView::resizeEvent(QResizeEvent* event) {
    ScaffoldedView::resizeEvent(event);
    placeLoadingLine();
}

void GroupDetailView::placeLoadingLine() {
    if (!_loadingLine) {
        return;
    }
    // Along the top edge of the body, just under the header, over whatever scrolls there.
    const PageHeader& header = scaffold().header();
    // The header's bottom edge in this view's coordinates. If the header starts at y 0 and is 56
    // high, the line sits at 56.
    const int top = header.mapTo(this, QPoint(0, header.height())).y();
    _loadingLine->setGeometry(0, top, width(), static_cast<int>(TopLoadingLine::kHeight));
    // Widgets added later are stacked on top, so after a new body is set the line has to be lifted
    // above it again.
    _loadingLine->raise();
}

GroupDetailView::~GroupDetailView() = default;

// Discards the old body and builds a new one, so pointers into the body, such as `_scroll` and
// `_editableAvatar`, are replaced on each full pass. Nothing in the rows may hold state that has
// to outlast a rebuild.
void GroupDetailView::rebuild() {
    // Done before the early return below, so the line follows the roster's loading state even when
    // the body isn't built.
    if (_loadingLine) {
        _loadingLine->setActive(_model->roster().loading());
    }
    if (!showScaffold(_model->shown())) {
        return;
    }
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(buildHeader());
    auto* idRow =
        new KeyValueRow(&AppLocalizations::groupIdLabel, QString::number(_model->gid()), true,
                        KeyValueAction{.icon = DesignIcons::copy,
                                       .label = &AppLocalizations::copyAction,
                                       .onTap = [this] { _model->copyGroupId(); }});
    idRow->setObjectName(QStringLiteral("group-id"));
    auto* idGroup = new SettingsGroup(std::nullopt, std::nullopt, {idRow});
    auto* idBox = new QWidget;
    auto* idLayout = new QVBoxLayout(idBox);
    idLayout->setContentsMargins(kGroupSideInset, 0, kGroupSideInset, 8);
    idLayout->addWidget(idGroup);
    rows->addWidget(idBox);
    rows->addWidget(buildMemberArea());
    // Only admins get this section; everyone else goes from the members straight to the exit row.
    if (_model->isAdmin()) {
        rows->addWidget(buildAdminSettings());
    }
    rows->addWidget(buildExitRow());
    rows->addStretch(1);

    // The offset has to be read while the old scroll body is still in place and is applied to the
    // new one after `setBody`. Otherwise the page would jump to the top with every change. On the
    // first build there is no old body and the offset is 0.
    const double scrolled = _scroll ? _scroll->offset() : 0.0;
    _scroll = groupScrollBody(column);
    scaffold().setBody(_scroll);
    _column = column;
    _scroll->setOffset(scrolled);
    // Has to follow `setBody`, as the new body may cover the line.
    placeLoadingLine();
}

QWidget* GroupDetailView::buildHeader() {
    const proto::Group& group = _model->group();
    auto* header = new QWidget;
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(kGroupSideInset, 24, kGroupSideInset, 24);
    rows->setSpacing(0);
    ImageProviderPtr image;
    // A picture chosen but not yet stored wins over the group's saved one, so the new picture is
    // visible while it is being saved.
    if (_model->pendingAvatar()) {
        image = std::make_shared<InlineImageProvider>(*_model->pendingAvatar());
    } else {
        image = remoteImageOf(proto::avatarFile(group));
    }
    auto* avatar = new TovikAvatar(
        {.side = kGroupHeaderAvatar, .name = group.name(), .uid = group.gid(), .image = image});
    // Cleared first because a viewer who is no longer admin gets a plain avatar; the pointer must
    // not keep naming the one from the previous header.
    _editableAvatar = nullptr;
    if (_model->isAdmin()) {
        // Its badge says it can change; while a new picture is saved it shows under a veil with
        // a spinner and takes no taps.
        auto* editable = new EditableAvatar(kGroupHeaderAvatar, avatar, [this] { pickAvatar(); });
        editable->setObjectName(QStringLiteral("group-avatar-edit"));
        editable->setBusy(_model->avatarBusy());
        _editableAvatar = editable;
        rows->addWidget(editable, 0, Qt::AlignHCenter);
    } else {
        rows->addWidget(avatar, 0, Qt::AlignHCenter);
    }
    rows->addSpacing(12);
    auto* name = groupLine(group.name(), designText().title,
                           [] { return designColors().palette().textPrimary; });
    name->setObjectName(QStringLiteral("group-name"));
    rows->addWidget(name);
    rows->addSpacing(4);
    Phrase count;
    // The size isn't known after a failed load or during the placeholder, so the line stays empty
    // instead of showing 0.
    if (_model->roster().access() == RosterAccess::failed || _model->placeholder()) {
        count = QString();
    } else if (_model->membersHidden() == true) {
        count = &AppLocalizations::memberListHidden;
    } else {
        const int members = static_cast<int>(_model->roster().members().size());
        // Captures the number but looks the word up from the texts it is given, so the same phrase
        // works in any language. With 12 members it gives "12", a space and the members label.
        count = Phrase([members](const AppLocalizations& texts) {
            return QStringLiteral("%1 %2").arg(members).arg(texts.groupMembersLabel());
        });
    }
    auto* countLine = groupLine(count, designText().footnote,
                                [] { return designColors().palette().textSecondary; });
    countLine->setObjectName(QStringLiteral("group-count"));
    rows->addWidget(countLine);
    return header;
}

// Picks one of several states, and the order matters: a failed load comes first, then the
// placeholder, then the hidden list, and the real list only when none of these applies. The
// header's count line tests the same conditions, so a new state has to be added in both places.
QWidget* GroupDetailView::buildMemberArea() {
    if (_model->roster().access() == RosterAccess::failed) {
        // The panel's retry loads the roster again through the view model.
        auto* panel =
            new RpcErrorPanel(_model->roster().failure(), [this] { _model->roster().load(); });
        panel->setObjectName(QStringLiteral("group-roster-error"));
        panel->setReconnect(_context.reconnect);
        return panel;
    }
    if (_model->placeholder()) {
        Skeleton* skeleton = memberGridSkeleton();
        skeleton->setObjectName(QStringLiteral("group-roster-placeholder"));
        return skeleton;
    }
    if (_model->membersHidden() == true) {
        auto* hidden = new EmptyState({.glyph = DesignIcons::eyeOff,
                                       .title = l10n().adminsHidMemberList(),
                                       .message = l10n().contactAgentForHelp()});
        hidden->setObjectName(QStringLiteral("group-members-hidden"));
        return hidden;
    }
    auto* area = new QWidget;
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(kGroupSideInset, 8, kGroupSideInset, 16);
    rows->setSpacing(12);

    auto* headerRow = new Pressable;
    headerRow->setObjectName(QStringLiteral("group-members-header"));
    auto* headerContent = new QWidget;
    auto* headerLayout = new QHBoxLayout(headerContent);
    headerLayout->setContentsMargins(0, 6, 0, 6);
    headerLayout->setSpacing(8);
    // The size of the whole roster, not of the preview below: with 40 members and a handful of
    // tiles the header still says 40.
    const int count = static_cast<int>(_model->roster().members().size());
    headerLayout->addWidget(new TextLabel(
        Phrase([count](const AppLocalizations& texts) {
            return texts.countedLabel(texts.groupMembersLabel(), count);
        }),
        designText().sectionHeader, [] { return designColors().palette().textPrimary; }));
    if (groupDetailOffers(_model->viewer()).onlyAdminVisibleTag) {
        auto* tag = new Tag(l10n().onlyAdminVisible(), TagTone::accent);
        tag->setObjectName(QStringLiteral("group-only-admin-visible"));
        headerLayout->addWidget(tag);
    }
    headerLayout->addStretch(1);
    headerRow->setContent(headerContent);
    headerRow->setOnTap([this] { openMemberManagement(); });
    rows->addWidget(headerRow);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    for (const GroupMemberShown& member : _model->previewMembers()) {
        // The handler outlives the loop and so keeps the uid, not a reference to `member`.
        const std::int64_t uid = member.uid;
        tiles->addWidget(memberTileOf(member, [this, uid] { _model->onMemberTap(uid); }));
    }
    // The extra tile appears only if the preview reports a remainder, and it opens the same screen
    // as the header row.
    if (const auto more = _model->preview().more) {
        tiles->addWidget(moreMembersTile(*more, [this] { openMemberManagement(); }));
    }
    tiles->addStretch(1);
    rows->addLayout(tiles);
    return area;
}

// Switches show the group's values as they are at build time, and flipping one starts the matching
// view model task. The bindings hold a plain pointer to the model owned by this view, so they must
// not be used beyond the view's life.
QWidget* GroupDetailView::buildAdminSettings() {
    const proto::Group& group = _model->group();
    GroupDetailViewModel* model = _model.get();
    auto* nameRow = new SettingsRow(
        {.icon = DesignIcons::edit, .title = &AppLocalizations::groupNameLabel, .onTap = [this] {
             if (_context.push) {
                 // The group is read at the time of the tap, so the rename form starts with the
                 // current name rather than the one from when the row was built.
                 _context.push(std::make_shared<EditGroupNamePage>(_context, _model->group()));
             }
         }});
    nameRow->setObjectName(QStringLiteral("group-rename"));
    auto* muteRow = new SettingsRow(
        {.switchBinding =
             SwitchBinding{group.muteAll(),
                           [model](bool value) { return model->toggleMuteAll(value); }},
         .icon = DesignIcons::muteAll,
         .title = &AppLocalizations::muteAllTitle,
         .subtitle = &AppLocalizations::muteAllNote});
    muteRow->setObjectName(QStringLiteral("group-mute-all"));
    auto* hideRow = new SettingsRow(
        {.switchBinding =
             SwitchBinding{group.hideMembers(),
                           [model](bool value) { return model->toggleHideMembers(value); }},
         .icon = DesignIcons::eyeOff,
         .title = &AppLocalizations::hideMemberListTitle,
         .subtitle = &AppLocalizations::hideMemberListNote});
    hideRow->setObjectName(QStringLiteral("group-hide-members"));
    // Read once so that the switch, the subtitle and the footer below agree with each other.
    const bool historyShown = _model->historyShown();
    auto* historyRow = new SettingsRow(
        {.switchBinding =
             SwitchBinding{historyShown,
                           [model](bool show) { return flipGroupHistory(model, show); }},
         .title = &AppLocalizations::newMemberHistoryTitle,
         .subtitle = historyShown ? &AppLocalizations::newMemberHistoryOn
                                  : &AppLocalizations::newMemberHistoryOff});
    historyRow->setObjectName(QStringLiteral("group-history"));

    auto* section = new QWidget;
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(kGroupSideInset, 12, kGroupSideInset, 12);
    rows->setSpacing(12);
    rows->addWidget(new SettingsGroup(&AppLocalizations::adminSettingsHeader, std::nullopt,
                                      {nameRow, muteRow, hideRow}));
    rows->addWidget(new SettingsGroup(std::nullopt,
                                      historyShown ? &AppLocalizations::newMemberHistoryOnFooter
                                                   : &AppLocalizations::newMemberHistoryOffFooter,
                                      {historyRow}));
    return section;
}

// An owner is offered disbanding and everyone else leaving. `confirmExit` asks for the role again
// when tapped instead of relying on this row's wording.
QWidget* GroupDetailView::buildExitRow() {
    const bool disband = _model->isOwner();
    auto* row = new SettingsActionRow(
        DesignIcons::logout,
        disband ? &AppLocalizations::disbandGroupAction : &AppLocalizations::leaveGroupAction,
        [this] { confirmExit(); }, true);
    row->setObjectName(QStringLiteral("group-exit"));
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(kGroupSideInset, 12, kGroupSideInset, 12);
    rows->addWidget(new SettingsGroup(std::nullopt, std::nullopt, {row}));
    return box;
}

// Opens the full member screen and reloads the roster when it closes, so changes made there show
// up in the preview and the count. Without a `push` action the tap does nothing.
void GroupDetailView::openMemberManagement() {
    if (!_context.push) {
        return;
    }
    const QPointer<GroupDetailView> self(this);
    // The lambda captures nothing and gets its state as parameters on purpose. Parameters are
    // copied into the coroutine frame, while captures would live in the lambda object, which is
    // gone once this method returns and the coroutine is still waiting.
    auto waitForMembers = [](QPointer<GroupDetailView> view,
                             vexo::ScreenResult closed) -> QCoro::Task<void> {
        co_await vexo::ScreenFuture<void>(std::move(closed));
        // The details page may have been closed in the meantime; the guarded pointer is then null
        // and the reload is skipped.
        if (view) {
            co_await view->_model->roster().reload();
        }
    };
    vexo::detach(waitForMembers(
        self, _context.push(std::make_shared<GroupMemberPage>(_context, _model->gid()))));
}

// Asks for confirmation in a dialog and leaves or disbands only after a yes.
void GroupDetailView::confirmExit() {
    if (!_context.push) {
        return;
    }
    // Decided once and passed along, so the action taken is the one the dialog described, even if
    // ownership changes while it is open.
    const bool disband = _model->isOwner();
    const AppLocalizations& texts = l10n();
    auto dialog = std::make_shared<TovikDialog>(
        texts.cancelAction(), disband ? texts.disbandGroupAction() : texts.leaveGroupAction(),
        disband ? texts.disbandGroupQuestion() : texts.leaveGroupQuestion(),
        TovikDialog::Options{.body = disband ? texts.disbandGroupBody() : texts.leaveGroupBody(),
                             .danger = true});
    auto ask = [](QPointer<GroupDetailView> view, vexo::ScreenResult answered,
                  bool disband) -> QCoro::Task<void> {
        const std::optional<bool> answer = co_await vexo::ScreenFuture<bool>(std::move(answered));
        // The answer is optional: a dialog closed without a choice gives no value, which counts as
        // no, just like an explicit false.
        if (answer == true && view) {
            co_await view->_model->exit(disband);
        }
    };
    vexo::detach(ask(QPointer<GroupDetailView>(this), _context.push(std::move(dialog)), disband));
}

EditableAvatar* GroupDetailView::editableAvatar() const {
    return _editableAvatar;
}

// Where the picture sits on the screen, in global coordinates, or nothing if there is no visible
// editable avatar. Only the corner is mapped and the size is kept: a 100 by 100 picture whose
// corner maps to (300, 120) gives the rectangle (300, 120, 100, 100).
std::optional<QRectF> GroupDetailView::avatarLanding() const {
    // The header is built again as the page changes: the avatar is looked up when asked.
    EditableAvatar* avatar = _editableAvatar;
    if (!avatar || !avatar->isVisible()) {
        return std::nullopt;
    }
    const QRectF visual = avatar->visualRect();
    return QRectF(avatar->mapToGlobal(visual.topLeft()), visual.size());
}

// Lets the user pick a picture and hands it to the view model. It does nothing without a picker or
// while an earlier picture is still being saved.
void GroupDetailView::pickAvatar() {
    if (!_context.pickAvatar || _model->avatarBusy()) {
        return;
    }
    // The picker is passed by value so that it stays alive in the coroutine frame while the
    // picking runs, even if the view and its context are gone.
    auto pick = [](QPointer<GroupDetailView> view,
                   decltype(GroupsContext::pickAvatar) picker) -> QCoro::Task<void> {
        std::optional<QByteArray> image;
        try {
            // The picker gets a function instead of a fixed rectangle, since the header may be
            // rebuilt or the view closed while the user is choosing. Each call looks up the
            // present avatar and gives nothing once the view is gone.
            auto picking = picker([view]() -> std::optional<QRectF> {
                return view ? view->avatarLanding() : std::nullopt;
            });
            // Starting the picker and awaiting it share one `try`, so a refusal is caught whether
            // it is thrown right away or later. Other exceptions are not handled here.
            image = co_await std::move(picking);
        } catch (const GroupAvatarRefused&) {
            if (view && view->_context.tell) {
                view->_context.tell(&AppLocalizations::couldntSave);
            }
            co_return;
        }
        // No image means that nothing was picked, and the group's picture stays as it is.
        if (image && view) {
            co_await view->_model->updateAvatar(*image);
        }
    };
    vexo::detach(pick(QPointer<GroupDetailView>(this), _context.pickAvatar));
}

// Hands the view model the context's actions it needs, plus this screen's own pop action for
// closing. The view is given `parent` directly, without the modal frame that the create and rename
// forms use.
QWidget* GroupDetailPage::buildPresenter(QWidget* parent) {
    GroupDetailViewModel::Actions actions;
    actions.close = popAction();
    actions.closeChat = _context.closeChat;
    actions.openProfile = _context.openProfile;
    actions.tell = _context.tell;
    actions.copyText = _context.copyText;
    // The view gets its own copy of the context, which it needs for pushing screens, picking a
    // picture and reconnecting.
    _view = new GroupDetailView(
        std::make_unique<GroupDetailViewModel>(_context.account(), _group, std::move(actions)),
        _context, popAction(), parent);
    return _view;
}

} // namespace tovik

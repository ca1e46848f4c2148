#pragma once

#include "app/pages/groups/group_detail_view_model.h"
#include "app/pages/groups/groups_account.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/scaffolded_view.h"
#include "app/widgets/top_loading_line.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

namespace tovik {

class EditableAvatar;

// The details of one group chat: its avatar, name and member count, its id with a copy button,
// the member preview (or why it is hidden), the administrators' settings and the row that
// leaves the group or, for its owner, disbands it. Shows nothing once the account was signed
// out.
class GroupDetailView final : public ScaffoldedView {
    Q_OBJECT

public:
    GroupDetailView(std::unique_ptr<GroupDetailViewModel> model, GroupsContext context,
                    std::function<void()> onBack, QWidget* parent = nullptr);
    ~GroupDetailView() override;

    GroupDetailViewModel& model() const { return *_model; }
    // Finds a part of the page by its object name ("group-exit", "group-mute-all", ...).
    template <typename T = QWidget> T* part(const QString& name) const {
        return findChild<T*>(name);
    }

    void openMemberManagement();
    void confirmExit();
    void pickAvatar();
    // The header's avatar while the viewer may change it; null otherwise.
    EditableAvatar* editableAvatar() const;
    // The line under the header that runs while the members load the first time.
    TopLoadingLine& loadingLine() const { return *_loadingLine; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild() override;
    void placeLoadingLine();
    QWidget* buildHeader();
    QWidget* buildMemberArea();
    QWidget* buildAdminSettings();
    QWidget* buildExitRow();
    // Where a new picture lands as the framing page closes: the header's avatar on screen.
    std::optional<QRectF> avatarLanding() const;

    std::unique_ptr<GroupDetailViewModel> _model;
    GroupsContext _context;
    QPointer<PageScrollBody> _scroll;
    QPointer<QWidget> _column;
    QPointer<TopLoadingLine> _loadingLine;
    // The header's avatar of the latest build, while the viewer may change it.
    QPointer<EditableAvatar> _editableAvatar;
};

class GroupDetailPage final : public vexo::Screen {
public:
    GroupDetailPage(GroupsContext context, proto::Group group)
        : _context(std::move(context)), _group(std::move(group)) {}

    // The group the page shows: the application closes the pages of a group that is gone.
    std::int64_t gid() const { return _group.gid(); }
    GroupDetailView* view() const { return _view; }

    QWidget* buildPresenter(QWidget* parent) override;

private:
    GroupsContext _context;
    proto::Group _group;
    QPointer<GroupDetailView> _view;
};

} // namespace tovik

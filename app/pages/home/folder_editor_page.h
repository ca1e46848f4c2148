#pragma once

#include "app/pages/home/folder_editor_model.h"
#include "app/pages/home/folder_screens.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_future.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tovik {

// The editor's form: the name, the failure line of the last save, the include and exclude
// sections with a pill per chat type and chat (a tap removes it) and their "Add Chats" rows,
// the note on exclusions and, for an existing folder, "Delete folder" with its failure line.
class FolderEditorView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> back;
        std::function<void()> save;
        std::function<void()> remove;
        std::function<void(bool include)> addChats;
    };

    FolderEditorView(FolderEditorModel& model, HomeSession& session, Actions actions,
                     QWidget* parent = nullptr);
    ~FolderEditorView() override;

    PageScaffold& scaffold() const { return *_scaffold; }
    HeaderAction& saveAction() const { return *_save; }
    TovikTextField& nameField() const { return *_name; }
    TextLabel& saveError() const { return *_saveError; }
    TextLabel* deleteError() const { return _deleteError; }
    SettingsActionRow* deleteRow() const { return _delete; }
    // The section of the include (true) or exclude rule: its pills, then its group.
    QWidget* section(bool include) const { return include ? _include : _exclude; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildSections();
    QWidget* buildSection(bool include);

    FolderEditorModel& _model;
    HomeSession& _session;
    Actions _actions;
    QPointer<PageScaffold> _scaffold;
    QPointer<HeaderAction> _save;
    QPointer<TovikTextField> _name;
    QPointer<TextLabel> _saveError;
    QPointer<TextLabel> _deleteError;
    QPointer<SettingsActionRow> _delete;
    QVBoxLayout* _sections = nullptr;
    QPointer<QWidget> _include;
    QPointer<QWidget> _exclude;
};

// Creates a folder (without one) or edits one: saved only through "Save"; while the form
// differs from the folder, back and the home's request to close it ask "Leave without
// saving?" first, one question at a time.
class FolderEditorPage final : public vexo::Screen, public vexo::PaneStacked {
public:
    FolderEditorPage(FolderScreensContext context, std::optional<ChatFolder> folder = {});
    ~FolderEditorPage() override;

    QWidget* buildPresenter(QWidget* parent) override;
    bool handleBack() override;
    bool canSwipeBack() const override;
    QCoro::Task<bool> mayLeave() override;

    FolderEditorModel* model() const { return _model.get(); }
    FolderEditorView* view() const { return _view; }

private:
    QCoro::Task<void> leave();
    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    QCoro::Task<void> addChats(bool include);
    void modelChanged();

    FolderScreensContext _context;
    std::unique_ptr<HomeSession> _session;
    std::unique_ptr<FolderEditorModel> _model;
    QPointer<FolderEditorView> _view;
    bool _publishedSwipe = true;
    std::optional<vexo::ScreenFuture<bool>> _leaveQuestion;
};

} // namespace tovik

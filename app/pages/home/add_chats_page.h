#pragma once

#include "app/pages/home/add_chats_model.h"
#include "app/pages/home/folder_screens.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/search_field.h"
#include "app/widgets/settings_rows.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QVBoxLayout;

namespace tovik {

// The picker's page: the search field, the chat types the rule offers and the dialogs the
// search leaves, each with a check mark; "Done" hands the rule back.
class AddChatsView final : public QWidget {
    Q_OBJECT

public:
    AddChatsView(AddChatsModel& model, HomeSession& session, std::function<void()> onBack,
                 std::function<void()> onDone, QWidget* parent = nullptr);
    ~AddChatsView() override;

    SearchField& search() const { return *_search; }
    SettingsGroup* typesGroup() const { return _types; }
    SettingsGroup* chatsGroup() const { return _chats; }
    // The row of a listed dialog, by id; null when the search left it out.
    QWidget* chatRow(const QString& dialogId) const;
    QWidget* typeRow(ChatType type) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    AddChatsModel& _model;
    HomeSession& _session;
    QPointer<PageScaffold> _scaffold;
    QPointer<SearchField> _search;
    QVBoxLayout* _groups = nullptr;
    QPointer<SettingsGroup> _types;
    QPointer<SettingsGroup> _chats;
    QPointer<QWidget> _chatsSpace;
    std::map<QString, QPointer<QWidget>> _chatRows;
    std::map<ChatType, QPointer<QWidget>> _typeRows;
};

// Picks the chat types and chats of one rule of the folder editor. Its result is the rule when
// the user taps "Done", nothing when the user goes back (the editor keeps its rule).
class AddChatsPage final : public vexo::ResultScreen<FolderRule>, public vexo::PaneStacked {
public:
    AddChatsPage(FolderScreensContext context, bool include, FolderRule rule);
    ~AddChatsPage() override;

    QWidget* buildPresenter(QWidget* parent) override;
    AddChatsModel& model() { return _model; }
    AddChatsView* view() const { return _view; }

private:
    FolderScreensContext _context;
    std::unique_ptr<HomeSession> _session;
    AddChatsModel _model;
    QPointer<AddChatsView> _view;
};

} // namespace tovik

#pragma once

#include "app/pages/home/folder_screens.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>
#include <vector>

namespace tovik {

class SettingsGroup;
class SettingsRow;

// The list of chat folders: "Create folder", then the built-in "All" and one row per folder,
// oldest first; a row opens the folder's editor. Rebuilt whenever the account's folders change.
class ChatFoldersView final : public QWidget {
    Q_OBJECT

public:
    ChatFoldersView(HomeSession& session, std::function<void()> onBack,
                    std::function<void()> onCreate, std::function<void(const ChatFolder&)> onEdit,
                    QWidget* parent = nullptr);
    ~ChatFoldersView() override;

    QWidget& createRow() const { return *_create; }
    // The rows of the folders group: "All" first, then the folders.
    const std::vector<QPointer<SettingsRow>>& folderRows() const { return _rows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    HomeSession& _session;
    std::function<void(const ChatFolder&)> _onEdit;
    QWidget* _scaffold;
    QWidget* _column;
    QPointer<QWidget> _create;
    QPointer<SettingsGroup> _group;
    std::vector<QPointer<SettingsRow>> _rows;
};

// Opened from the settings panel's "Chat Folders" row.
class ChatFoldersPage final : public vexo::Screen {
public:
    explicit ChatFoldersPage(FolderScreensContext context);
    ~ChatFoldersPage() override;

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(ChatFoldersPage).hash_code(); }

    ChatFoldersView* view() const { return _view; }

private:
    void openEditor(std::optional<ChatFolder> folder);

    FolderScreensContext _context;
    std::unique_ptr<HomeSession> _session;
    QPointer<ChatFoldersView> _view;
};

} // namespace tovik

#pragma once

#include "app/core/folders/chat_folder.h"
#include "app/pages/home/home_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovik {

// The folder editor without its widgets: the name and working copies of the two rules of a
// new or existing folder, whether anything changed, and the save. A save that fails for any
// reason clears the busy state and keeps the edits, so the user can try again.
class FolderEditorModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    enum class Failure { none, save, remove };
    using Clock = std::function<std::int64_t()>;

    // `folder` absent: a new folder. `now` gives the creation time in milliseconds.
    FolderEditorModel(HomeSession& session, std::optional<ChatFolder> folder, Clock now);
    ~FolderEditorModel() override;

    bool isNew() const { return !_folder; }
    const QString& name() const { return _name; }
    void setName(const QString& name);
    const FolderRule& include() const { return _include; }
    const FolderRule& exclude() const { return _exclude; }
    void setRule(bool include, FolderRule rule);
    void removeType(bool include, ChatType type);
    void removeDialog(bool include, const QString& dialogId);

    // The trimmed name is not empty.
    bool valid() const;
    // The name or either rule differs from the folder's (ids compared as sets).
    bool changed() const;
    bool busy() const { return _busy; }
    Failure failure() const { return _failure; }
    bool canSave() const { return valid() && !_busy; }

    // True once the folder is stored; the editor then closes. A new folder is selected.
    QCoro::Task<bool> save();
    // Deletes the existing folder; true once it is gone. A failure of any kind is kept as
    // `Failure::remove` so that the editor can say so and stay open.
    QCoro::Task<bool> remove();
    const std::optional<ChatFolder>& folder() const { return _folder; }

private:
    FolderRule& rule(bool include) { return include ? _include : _exclude; }

    HomeSession& _session;
    std::optional<ChatFolder> _folder;
    Clock _now;
    QString _name;
    FolderRule _include;
    FolderRule _exclude;
    bool _busy = false;
    Failure _failure = Failure::none;
};

} // namespace tovik

/*
 * Keeps a folder's edits apart from the stored folder until they are saved. The setters change the
 * working name and rules and notify the listeners, which then read the state again. `save()`
 * builds a whole folder from the working copies and hands it to the session, while `remove()`
 * passes on the stored one. Both may outlive the model while they wait, so they check a weak
 * reference before touching a member again.
 */
#include "app/pages/home/folder_editor_model.h"

#include <QSet>

#include <algorithm>

namespace tovik {
namespace {

// Order and duplicates don't count: ids [a, b] equal [b, a, a], so removing a chat and adding it
// back leaves the rule unchanged.
bool sameFolderRule(const FolderRule& working, const FolderRule& stored) {
    const auto typeSet = [](const FolderRule& rule) {
        QSet<int> types;
        for (ChatType type : rule.types) {
            types.insert(static_cast<int>(type));
        }
        return types;
    };
    const auto idSet = [](const FolderRule& rule) {
        return QSet<QString>(rule.dialogIds.begin(), rule.dialogIds.end());
    };
    return typeSet(working) == typeSet(stored) && idSet(working) == idSet(stored);
}

} // namespace

FolderEditorModel::FolderEditorModel(HomeSession& session, std::optional<ChatFolder> folder,
                                     Clock now)
    : _session(session), _folder(std::move(folder)), _now(std::move(now)) {
    if (_folder) {
        _name = _folder->name;
        _include = _folder->include.copy();
        _exclude = _folder->exclude.copy();
    }
}

FolderEditorModel::~FolderEditorModel() {
    dispose();
}

void FolderEditorModel::setName(const QString& name) {
    if (name != _name) {
        _name = name;
        notifyListeners();
    }
}

void FolderEditorModel::setRule(bool include, FolderRule replacement) {
    FolderRule& target = rule(include);
    target.types = std::move(replacement.types);
    target.dialogIds = std::move(replacement.dialogIds);
    notifyListeners();
}

void FolderEditorModel::removeType(bool include, ChatType type) {
    auto& types = rule(include).types;
    types.erase(std::remove(types.begin(), types.end(), type), types.end());
    notifyListeners();
}

void FolderEditorModel::removeDialog(bool include, const QString& dialogId) {
    rule(include).dialogIds.removeAll(dialogId);
    notifyListeners();
}

bool FolderEditorModel::valid() const {
    return !_name.trimmed().isEmpty();
}

// A new folder is compared with an empty name and empty rules, so an untouched form reports no
// change. Spaces around the typed name are ignored, as `save()` drops them too.
bool FolderEditorModel::changed() const {
    const FolderRule none;
    const QString stored = _folder ? _folder->name : QString();
    return _name.trimmed() != stored ||
           !sameFolderRule(_include, _folder ? _folder->include : none) ||
           !sameFolderRule(_exclude, _folder ? _folder->exclude : none);
}

QCoro::Task<bool> FolderEditorModel::save() {
    if (!canSave()) {
        co_return false;
    }
    const QString name = _name.trimmed();
    ChatFolder folder;
    if (_folder) {
        QStringList pinned;
        // A pin survives only while its id is named in the include rule, and the stored order is
        // kept: pins [a, b, c] with included ids [c, a] become [a, c].
        for (const QString& id : _folder->pinned) {
            if (_include.dialogIds.contains(id)) {
                pinned << id;
            }
        }
        folder = _folder->copyWith(pinned, name, _include.copy(), _exclude.copy());
    } else {
        folder = ChatFolder::create(_now(), _exclude.copy(), _include.copy(), name);
    }
    // Set before the wait so that `canSave()` refuses a second save. Success leaves it set; only a
    // failure clears it for another try.
    _busy = true;
    _failure = Failure::none;
    notifyListeners();
    const auto self = vexo::weak(this);
    try {
        co_await _session.saveFolder(folder);
    } catch (const std::exception&) {
        // Any failure, not only a refusal: the editor must not stay busy for good.
        if (!self) {
            co_return false;
        }
        _busy = false;
        _failure = Failure::save;
        notifyListeners();
        co_return false;
    }
    if (!self) {
        co_return false;
    }
    if (!_folder) {
        _session.selectFolder(folder.key);
    }
    co_return true;
}

QCoro::Task<bool> FolderEditorModel::remove() {
    if (!_folder) {
        co_return false;
    }
    _failure = Failure::none;
    notifyListeners();
    const auto self = vexo::weak(this);
    try {
        co_await _session.deleteFolder(*_folder);
    } catch (const std::exception&) {
        if (self) {
            _failure = Failure::remove;
            notifyListeners();
        }
        co_return false;
    }
    // False when the model died during the wait, even though the deletion went through.
    co_return static_cast<bool>(self);
}

} // namespace tovik

/*
 * Edits one folder rule in memory and narrows the dialogs to pick from. The toggles and a changed
 * search end in notifyListeners(), which tells a listening view to read rule() and filter() again.
 * Nothing is written to a session here; the owner takes the result from rule().
 */
#include "app/pages/home/add_chats_model.h"

#include <algorithm>

namespace tovik {

AddChatsModel::AddChatsModel(bool include, FolderRule rule)
    : _include(include), _rule(std::move(rule)) {}

AddChatsModel::~AddChatsModel() {
    dispose();
}

std::vector<ChatType> AddChatsModel::offeredTypes() const {
    if (_include) {
        return {ChatType::private_, ChatType::groups};
    }
    return {ChatType::read};
}

void AddChatsModel::setSearch(const QString& text) {
    if (text != _search) {
        _search = text;
        notifyListeners();
    }
}

std::vector<ListedDialog> AddChatsModel::filter(const std::vector<ListedDialog>& dialogs) const {
    // A search of " Ann " becomes "ann" and keeps a dialog titled "Joanna". A search of blanks
    // only becomes empty and keeps every dialog.
    const QString needle = _search.trimmed().toLower();
    std::vector<ListedDialog> kept;
    for (const ListedDialog& dialog : dialogs) {
        if (needle.isEmpty() || dialog.title.toLower().contains(needle)) {
            kept.push_back(dialog);
        }
    }
    return kept;
}

void AddChatsModel::toggleType(ChatType type) {
    auto& types = _rule.types;
    if (const auto found = std::find(types.begin(), types.end(), type); found != types.end()) {
        types.erase(found);
    } else {
        types.push_back(type);
    }
    notifyListeners();
}

void AddChatsModel::toggleChat(const QString& dialogId) {
    if (const qsizetype at = _rule.dialogIds.indexOf(dialogId); at >= 0) {
        _rule.dialogIds.removeAt(at);
    } else {
        _rule.dialogIds.append(dialogId);
    }
    notifyListeners();
}

} // namespace tovik

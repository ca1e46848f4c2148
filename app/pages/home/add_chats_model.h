#pragma once

#include "app/core/folders/chat_folder.h"
#include "app/pages/home/home_session.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <vector>

namespace tovik {

// The chat picker of one folder rule without its widgets: the working copy of the rule, the
// chat types it offers (private chats and groups for the include rule, read chats for the
// exclude rule), the search text and the dialogs it leaves, and the toggles.
class AddChatsModel final : public vexo::Emitter {
public:
    AddChatsModel(bool include, FolderRule rule);
    ~AddChatsModel() override;

    bool include() const { return _include; }
    const FolderRule& rule() const { return _rule; }
    std::vector<ChatType> offeredTypes() const;

    void setSearch(const QString& text);
    // `dialogs` in their order whose lower-cased title holds the trimmed, lower-cased search.
    std::vector<ListedDialog> filter(const std::vector<ListedDialog>& dialogs) const;

    void toggleType(ChatType type);
    // Removes the first occurrence of the id, or appends it.
    void toggleChat(const QString& dialogId);

private:
    bool _include;
    FolderRule _rule;
    QString _search;
};

} // namespace tovik

#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Chat folders: the folder list, the folder editor and its chat picker.
class FolderTexts : public virtual TextsLanguage {
public:
    // The folder editor: its title, name, chats, chat types and leaving unsaved.
    QString newFolderTitle() const;
    QString editFolderTitle() const;
    QString folderNameLabel() const;
    QString includedChats() const;
    QString excludedChats() const;
    QString addChatsAction() const;
    QString excludeNote() const;
    QString chatTypePrivate() const;
    QString chatTypeGroups() const;
    QString chatTypeRead() const;
    QString leaveWithoutSaving() const;
    QString leaveAction() const;
    QString stayAction() const;

    // The folder list, the editor's delete and the chat picker.
    QString createFolderAction() const;
    QString foldersHeader() const;
    QString folderListFooter() const;
    QString systemValue() const;
    QString chatsNotDeleted() const;
    QString deleteFolderAction() const;
    QString couldntDeleteFolder() const;
    QString deleteFolderQuestion() const;
    QString searchChatsHint() const;
    QString chatTypesHeader() const;
    QString excludePriorityNote() const;
};

} // namespace tovik

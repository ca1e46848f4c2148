/*
 * Supplies the wording for listing, editing and deleting chat folders, each text a fixed English
 * and Chinese pair chosen by the inherited pick. Several sentences also tell the user how folders
 * behave, such as which chats are left out and what deleting spares, so they have to change
 * together with that behaviour.
 */
#include "app/l10n/texts/folder_texts.h"

namespace tovik {

QString FolderTexts::newFolderTitle() const {
    return pick(u"New Folder", u"新文件夹");
}

QString FolderTexts::editFolderTitle() const {
    return pick(u"Edit Folder", u"编辑文件夹");
}

QString FolderTexts::folderNameLabel() const {
    return pick(u"Folder name", u"文件夹名称");
}

QString FolderTexts::includedChats() const {
    return pick(u"Included chats", u"包含的聊天");
}

QString FolderTexts::excludedChats() const {
    return pick(u"Excluded chats", u"排除的聊天");
}

QString FolderTexts::addChatsAction() const {
    return pick(u"Add Chats", u"添加聊天");
}

QString FolderTexts::excludeNote() const {
    return pick(u"Chats matching these will never appear in this folder.",
                u"符合这些条件的聊天不会出现在此文件夹中。");
}

QString FolderTexts::chatTypePrivate() const {
    return pick(u"Private chats", u"私聊");
}

QString FolderTexts::chatTypeGroups() const {
    return pick(u"Groups", u"群组");
}

// "Read" is the state of a chat here, not an instruction: the Chinese means "already read", and a
// translation as a verb would be wrong.
QString FolderTexts::chatTypeRead() const {
    return pick(u"Read", u"已读");
}

QString FolderTexts::leaveWithoutSaving() const {
    return pick(u"Leave without saving?", u"不保存就离开？");
}

// Leave and Stay are worded as the two answers to leaveWithoutSaving(); Leave is the one that
// gives up the edits.
QString FolderTexts::leaveAction() const {
    return pick(u"Leave", u"离开");
}

QString FolderTexts::stayAction() const {
    return pick(u"Stay", u"留下");
}

QString FolderTexts::createFolderAction() const {
    return pick(u"Create folder", u"新建文件夹");
}

QString FolderTexts::foldersHeader() const {
    return pick(u"Folders", u"文件夹");
}

QString FolderTexts::folderListFooter() const {
    return pick(u"Tap a folder to edit or delete it.", u"轻点文件夹以编辑或删除。");
}

QString FolderTexts::systemValue() const {
    return pick(u"System", u"系统");
}

QString FolderTexts::chatsNotDeleted() const {
    return pick(u"Chats will not be deleted.", u"聊天不会被删除。");
}

QString FolderTexts::deleteFolderAction() const {
    return pick(u"Delete folder", u"删除文件夹");
}

QString FolderTexts::couldntDeleteFolder() const {
    return pick(u"Couldn't delete the folder, please try again", u"删除文件夹失败，请重试");
}

// Already contains the promise that chatsNotDeleted() gives on its own, so showing both together
// would say it twice.
QString FolderTexts::deleteFolderQuestion() const {
    return pick(u"Delete this folder? Chats will not be deleted.",
                u"删除此文件夹？聊天不会被删除。");
}

QString FolderTexts::searchChatsHint() const {
    return pick(u"Search chats…", u"搜索聊天…");
}

QString FolderTexts::chatTypesHeader() const {
    return pick(u"Chat types", u"聊天类型");
}

// States the rule for a chat that matches both lists: exclusion wins. excludeNote() makes the same
// promise without mentioning Include, so the two notes must stay in agreement.
QString FolderTexts::excludePriorityNote() const {
    // The two adjacent English literals are joined into one argument; the space after "Include"
    // keeps the words apart.
    return pick(u"Exclude takes priority: a chat matched here never shows, even if Include "
                u"matches it.",
                u"排除优先：此处匹配的聊天不会显示，即使包含条件也匹配。");
}

} // namespace tovik

/*
 * Words the states, links and failures of files in messages, each a fixed English and Chinese pair
 * chosen by the inherited pick.
 */
#include "app/l10n/texts/file_card_texts.h"

namespace tovik {

QString FileCardTexts::fileUntitled() const {
    return pick(u"File", u"文件");
}

QString FileCardTexts::fileDownloadLink() const {
    return pick(u"Download", u"下载");
}

QString FileCardTexts::fileShowInFolderLink() const {
    return pick(u"Show in Folder", u"在文件夹中显示");
}

QString FileCardTexts::fileUploadPending() const {
    return pick(u"Pending", u"等待中");
}

QString FileCardTexts::fileUploadPreparing() const {
    return pick(u"Preparing", u"准备中");
}

QString FileCardTexts::fileNoLongerAvailable() const {
    return pick(u"File is no longer available", u"文件已不可用");
}

QString FileCardTexts::fileDownloadFailed() const {
    return pick(u"Download failed", u"下载失败");
}

QString FileCardTexts::fileNoAppToOpen() const {
    return pick(u"No app available to open this file", u"没有可打开此文件的应用");
}

QString FileCardTexts::fileCouldntOpen() const {
    return pick(u"Couldn't open file", u"无法打开文件");
}

// Same words as EnvelopeTexts::envelopeSaved(), kept as a separate copy, so the two can be
// reworded independently.
QString FileCardTexts::assetSaved() const {
    return pick(u"Saved", u"已保存");
}

QString FileCardTexts::assetCouldntSave() const {
    return pick(u"Couldn't save", u"保存失败");
}

// Names the remedy, not just the failure as assetCouldntSave() does, so it fits only when a
// missing storage permission is what stopped the save.
QString FileCardTexts::assetAllowStorageAccess() const {
    return pick(u"Allow storage access in Settings to save files",
                u"请在设置中允许存储权限以保存文件");
}

} // namespace tovik

#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Files in messages: the file card, its failures, and saving a file or picture.
class FileCardTexts : public virtual TextsLanguage {
public:
    QString fileUntitled() const;
    QString fileDownloadLink() const;
    QString fileShowInFolderLink() const;
    QString fileUploadPending() const;
    QString fileUploadPreparing() const;
    QString fileNoLongerAvailable() const;
    QString fileDownloadFailed() const;
    QString fileNoAppToOpen() const;
    QString fileCouldntOpen() const;
    QString assetSaved() const;
    QString assetCouldntSave() const;
    QString assetAllowStorageAccess() const;
};

} // namespace tovik

#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The composer and its emoji panel, and what it sends: attachments and dropped folders.
class ComposerTexts : public virtual TextsLanguage {
public:
    // Emoji panel: the search field's hint and the title of the recently used group.
    QString searchEmoji() const;
    QString frequentlyUsedEmoji() const;

    // The composer: field, shortcuts menu, format menu, attachment panel and notices.
    QString typeAMessage() const;
    QString emojiToggle() const;
    QString keyboardToggle() const;
    QString attachAction() const;
    QString sendAction() const;
    QString cutAction() const;
    QString copyAction() const;
    QString pasteAction() const;
    QString selectAllAction() const;
    QString formatMenu() const;
    QString formatBold() const;
    QString formatItalic() const;
    QString formatUnderline() const;
    QString formatStrikethrough() const;
    QString formatMonospace() const;
    QString editLink() const;
    QString removeLink() const;
    QString linkAction() const;
    QString clearFormat() const;
    QString linkUrlLabel() const;
    QString mediaAlbum() const;
    QString mediaFile() const;
    QString mediaRedEnvelope() const;
    QString noLongerGroupMember() const;
    QString backToChats() const;
    QString mutedCannotSend() const;
    QString editPhotoLabel() const;
    QString editVideoLabel() const;
    QString editAudioLabel() const;
    QString editFileLabel() const;

    // Dropped folders, which are sent zipped.
    QString folderZipBusy() const;
    QString folderZipFailed() const;
    QString compressingFolder() const;
    // Files dropped on the chat screen.
    QString dropFilesToSend() const;
    QString attachmentSendFailed() const;
};

} // namespace tovik

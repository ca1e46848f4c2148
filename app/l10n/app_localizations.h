#pragma once

#include "app/l10n/texts/auth_texts.h"
#include "app/l10n/texts/boot_failure_texts.h"
#include "app/l10n/texts/chat_action_texts.h"
#include "app/l10n/texts/chat_texts.h"
#include "app/l10n/texts/common_texts.h"
#include "app/l10n/texts/composer_texts.h"
#include "app/l10n/texts/connection_texts.h"
#include "app/l10n/texts/envelope_texts.h"
#include "app/l10n/texts/file_card_texts.h"
#include "app/l10n/texts/folder_texts.h"
#include "app/l10n/texts/gallery_texts.h"
#include "app/l10n/texts/group_texts.h"
#include "app/l10n/texts/home_texts.h"
#include "app/l10n/texts/media_texts.h"
#include "app/l10n/texts/message_texts.h"
#include "app/l10n/texts/people_texts.h"
#include "app/l10n/texts/preview_texts.h"
#include "app/l10n/texts/reader_texts.h"
#include "app/l10n/texts/settings_texts.h"
#include "app/l10n/texts/share_texts.h"
#include "app/l10n/ui_locale.h"

#include <memory>

namespace tovik {

// The message catalogue: every user-visible text is one member, with its English and Chinese
// wording side by side. The texts of each feature area are declared and worded in their own
// file under texts/; the catalogue holds them all, so callers name a text as
// `AppLocalizations::loginAction` whatever its area. Screens read texts when they paint or lay
// out, so a language switch needs only a repaint.
class AppLocalizations : public CommonTexts,
                         public ConnectionTexts,
                         public AuthTexts,
                         public BootFailureTexts,
                         public HomeTexts,
                         public FolderTexts,
                         public ChatTexts,
                         public ChatActionTexts,
                         public MessageTexts,
                         public PreviewTexts,
                         public ComposerTexts,
                         public MediaTexts,
                         public FileCardTexts,
                         public GalleryTexts,
                         public PeopleTexts,
                         public GroupTexts,
                         public SettingsTexts,
                         public EnvelopeTexts,
                         public ShareTexts,
                         public ReaderTexts {};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("en"); }
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("zh"); }
};

// The catalogue of a supported locale; throws std::invalid_argument for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const UiLocale& locale);

} // namespace tovik

// The share window as a screen reader gets it over AT-SPI, in English and in Chinese: Cancel and
// Send in its bar, the search and caption fields named by their hints, each chat a check box
// named by the chat that says whether it is chosen, and the round send a button, dimmed until a
// chat is chosen; the reader chooses a chat, as its user would. It runs on the X display, session
// bus and accessibility bus that tests/a11y/run-atspi-test starts, and says why it is skipped
// anywhere else.

#include "app/l10n/app_localizations.h"
#include "tests/app/share/share_launch_fixture.h"
#include "tests/app/shell/atspi_reader.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

class ShareAtSpiTest : public ShareWindowFixture {
protected:
    void SetUp() override {
        if (!readerAvailable()) {
            GTEST_SKIP() << kReaderSkip;
        }
        _started = true;
        ShareWindowFixture::SetUp();
    }

    void TearDown() override {
        if (_started) {
            shareApp.reset();
            ShareWindowFixture::TearDown();
        }
    }

    // A share of a text, in a window speaking `language`, once its chats are listed.
    void openTextShare(QLocale::Language language) {
        openShare(vexo::ValueMap{{QStringLiteral("items"),
                                  vexo::ValueList{vexo::ValueMap{
                                      {QStringLiteral("text"), QStringLiteral("hello")}}}}},
                  QLocale(language,
                          language == QLocale::Chinese ? QLocale::China : QLocale::UnitedStates));
        ASSERT_TRUE(waitUntil([&] {
            return shareApp->session().state() == ShareState::ready &&
                   !picker().chatList()->rows().empty();
        }));
    }

    bool _started = false;
};

TEST_F(ShareAtSpiTest, TheWindowReadsItsFieldsItsChatsAsCheckBoxesAndItsSendButtons) {
    signInThroughTheProgram();
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    const std::vector<std::pair<QLocale::Language, const AppLocalizations*>> languages{
        {QLocale::English, &english}, {QLocale::Chinese, &chinese}};
    for (const auto& [language, texts] : languages) {
        SCOPED_TRACE(texts->languageCode().toStdString());
        openTextShare(language);
        const QString bob = picker().chatList()->rows().front().title;
        const QString chat = picker().chatList()->rows().front().dialogId;
        const std::string what = "the share window in " + texts->languageCode().toStdString();
        readTree({ReaderExpects(kReaderButton, texts->cancelAction()),
                  ReaderExpects(kReaderButton, texts->sendAction()).without("sensitive"),
                  ReaderExpects(kReaderField, texts->searchAction()),
                  ReaderExpects(kReaderField, texts->shareCaptionHint()),
                  ReaderExpects(kReaderToggle, bob).without("checked").doing("Toggle")},
                 what);
        ASSERT_TRUE(waitUntil([&] { return picker().model().isSelected(chat); }))
            << "the reader's press chooses the chat";
        readTree({ReaderExpects(kReaderToggle, bob).with("checked"),
                  ReaderExpects(kReaderButton, texts->sendAction()).with("sensitive"),
                  ReaderExpects(kReaderButton, texts->sendAction()).without("sensitive").missing()},
                 what + " with a chat chosen");
        shareApp.reset();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test

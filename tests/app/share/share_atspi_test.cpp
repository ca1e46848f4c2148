// The share window as a screen reader gets it over AT-SPI, in English and in Chinese: Cancel and
// Send in its bar, the search and caption fields named by their hints, each chat a check box
// named by the chat that says whether it is chosen, and the round send a button, dimmed until a
// chat is chosen; the reader chooses a chat, as its user would. It runs on the X display, session
// bus and accessibility bus that tests/a11y/run-atspi-test starts, and says why it is skipped
// anywhere else.

#include "app/l10n/app_localizations.h"
#include "app/widgets/search_field.h"
#include "tests/app/share/share_launch_fixture.h"
#include "tests/app/shell/atspi_reader.h"
#include "vexo/src/media/reader_node.h"

#include <QLineEdit>
#include <QTest>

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
    void openTextShareIn(QLocale::Language language) {
        openTextShare(QLocale(language, language == QLocale::Chinese ? QLocale::China
                                                                     : QLocale::UnitedStates));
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
        openTextShareIn(language);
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

// The chats tell the reader what changed, and only that: a chosen chat is announced on its own
// row; a search that leaves the rows as they were announces nothing; one that changes them
// announces the rows it changed.
TEST_F(ShareAtSpiTest, TheChatsAnnounceOnlyTheRowsThatChange) {
    signInThroughTheProgram();
    openTextShareIn(QLocale::English);
    ShareChatList& list = *picker().chatList();
    ASSERT_GE(list.rows().size(), 2U);
    const auto spots = [&] {
        std::vector<const QObject*> shown;
        for (int row = 0; list.rowSpot(row); ++row) {
            shown.push_back(list.rowSpot(row));
        }
        return shown;
    };
    const std::vector<const QObject*> before = spots();
    ASSERT_GE(before.size(), 2U);
    // A reader reads the chats first, as it would before it hears of changes.
    readTree({ReaderExpects(kReaderToggle, list.rows().front().title).without("checked")},
             "the chats");
    {
        HeardAnnouncements heard;
        clickRow(list.rows().front().title);
        ASSERT_TRUE(picker().model().isSelected(list.rows().front().dialogId));
        EXPECT_EQ(heard.checkChanges(before[0]), 1) << "the chosen chat's row";
        for (std::size_t row = 1; row < before.size(); ++row) {
            EXPECT_EQ(heard.checkChanges(before[row]), 0) << "row " << row;
        }
    }
    QLineEdit& search = picker().searchField()->input();
    QTest::mouseClick(&search, Qt::LeftButton);
    {
        HeardAnnouncements heard;
        QTest::keyClick(&search, Qt::Key_Space);
        ASSERT_EQ(list.rows().size(), picker().model().flow().dialogs().size())
            << "a blank search keeps every chat";
        for (const QObject* spot : before) {
            EXPECT_EQ(heard.checkChanges(spot) + heard.renames(spot), 0)
                << "nothing changed, nothing is announced";
        }
    }
    QTest::keyClick(&search, Qt::Key_Backspace);
    // A chat further down that a search finds alone.
    QString alone;
    for (std::size_t row = 1; row < before.size() && alone.isEmpty(); ++row) {
        const QString title = list.rows()[row].title.toLower();
        const auto matches =
            std::count_if(list.rows().begin(), list.rows().end(), [&](const ShareDialog& dialog) {
                return dialog.title.toLower().contains(title);
            });
        if (matches == 1 && title == QString::fromLatin1(title.toLatin1())) {
            alone = title;
        }
    }
    ASSERT_FALSE(alone.isEmpty());
    // All but its last letter, then the last one, which leaves it alone in the list.
    QTest::keyClicks(&search, alone.chopped(1));
    const std::vector<ShareDialog> wider = list.rows();
    HeardAnnouncements heard;
    QTest::keyClicks(&search, alone.right(1));
    ASSERT_EQ(list.rows().size(), 1U);
    const QObject* first = list.rowSpot(0);
    if (wider.front().dialogId == list.rows().front().dialogId) {
        EXPECT_EQ(heard.renames(first) + heard.checkChanges(first), 0) << "the same chat";
    } else {
        EXPECT_GT(heard.renames(first), 0) << "the first row now reads " << alone.toStdString();
    }
    for (std::size_t row = 1; row < before.size(); ++row) {
        EXPECT_EQ(heard.checkChanges(before[row]) + heard.renames(before[row]), 0)
            << "row " << row << " left the list: it is hidden, not announced";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test

// The red envelopes of the running program as a screen reader gets them over AT-SPI, in English
// and in Chinese: an envelope in the chat is a button named by its title and what it means for
// the user, which opens on the reader's Press and offers its menu; the draw sheet's seal is the
// "OPEN" button the reader presses to draw, and the link to the results a button once it has
// come in; the form's split reads as two choices, the chosen one checked, and the reader picks
// the other. It runs on the X display, session bus and accessibility bus that
// tests/a11y/run-atspi-test starts, and says why it is skipped anywhere else.

#include "app/l10n/current_l10n.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_split_control.h"
#include "app/widgets/text_field.h"
#include "tests/app/shell/atspi_reader.h"
#include "tests/app/shell/envelope_launch_fixture.h"
#include "vexo/src/media/reader_node.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::ReaderExpects;
using test::waitUntil;

class EnvelopeAtSpiTest : public test::EnvelopeLaunchFixture {
protected:
    void SetUp() override {
        if (!test::readerAvailable()) {
            GTEST_SKIP() << test::kReaderSkip;
        }
        _started = true;
        EnvelopeLaunchFixture::SetUp();
    }

    void TearDown() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        if (_started) {
            EnvelopeLaunchFixture::TearDown();
        }
    }

    static void speak(const char* language) {
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(language)});
        QCoreApplication::processEvents();
    }

    bool _started = false;
};

TEST_F(EnvelopeAtSpiTest, AnEnvelopeIsAButtonThatOpensAndTheSealIsTheOpenButton) {
    ChatView* view = nullptr;
    ASSERT_NE(aliceSeesTheTeaDayEnvelope(QSize(1200, 900), view), nullptr);
    const QString unclaimed = kTeaDay + QStringLiteral(", Tap to open");
    test::readTree({ReaderExpects(test::kReaderButton, unclaimed).offering("ShowMenu")},
                   "the envelope in en");
    speak("zh");
    test::readTree({ReaderExpects(test::kReaderButton, kTeaDay + QStringLiteral(", 点击拆开"))
                        .offering("ShowMenu")
                        .doing("Press")},
                   "the envelope in zh");
    EnvelopeSheetScreen* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = active<EnvelopeSheetScreen>();
        return sheet && sheet->view() && sheet->view()->sealButton()->isVisible();
    })) << "the reader's press opens the sheet";
    test::readTree({ReaderExpects(test::kReaderButton, QStringLiteral("开"))}, "the seal in zh");
    speak("en");
    test::readTree({ReaderExpects(test::kReaderButton, QStringLiteral("OPEN")).doing("Press")},
                   "the seal in en");
    ASSERT_TRUE(waitUntil([&] { return sheet->model().result().has_value(); }, 20s))
        << "the reader's press draws";
    ASSERT_TRUE(waitUntil([&] { return sheet->view()->linkButton()->isVisible(); }, 10s));
    test::readTree({ReaderExpects(test::kReaderButton, QStringLiteral("OPEN")).missing(),
                    ReaderExpects(test::kReaderButton, QStringLiteral("See all results ›"))},
                   "the opened sheet in en");
    speak("zh");
    test::readTree({ReaderExpects(test::kReaderButton, QStringLiteral("查看全部结果 ›"))},
                   "the opened sheet in zh");
    test::click(*sheet->view()->backButton());
    ASSERT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));
    // Drawn, the envelope says what she received.
    test::readTree(
        {ReaderExpects::startingWith(test::kReaderButton, kTeaDay + QStringLiteral(", 你领到了 "))},
        "the drawn envelope in zh");
}

TEST_F(EnvelopeAtSpiTest, TheSplitReadsAsTwoChoicesAndTheReaderPicksEqual) {
    ChatView* view = nullptr;
    EnvelopeFormScreen* form = aliceOpensTheEnvelopeForm(view);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->model().lucky());
    test::readTree({ReaderExpects(test::kReaderRadio, QStringLiteral("Lucky")).with("checked"),
                    ReaderExpects(test::kReaderRadio, QStringLiteral("Equal"))
                        .without("checked")
                        .doing("Toggle")},
                   "the split in en");
    ASSERT_TRUE(waitUntil([&] { return !form->model().lucky(); }))
        << "the reader's press chooses Equal";
    speak("zh");
    test::readTree({ReaderExpects(test::kReaderRadio, QStringLiteral("平均")).with("checked"),
                    ReaderExpects(test::kReaderRadio, QStringLiteral("拼手气")).without("checked")},
                   "the split in zh");
}

// A change of the split is announced: the reader hears both choices change their check, whether
// the keys or the mouse made it.
TEST_F(EnvelopeAtSpiTest, AChangeOfTheSplitIsAnnounced) {
    EnvelopeFormScreen* form = aliceTabsToTheSplit();
    ASSERT_NE(form, nullptr);
    EnvelopeFormView& fields = *form->view();
    EnvelopeSplitControl& split = fields.column().split();
    const auto choices = split.findChildren<vexo::ReaderSpot*>();
    ASSERT_EQ(choices.size(), 2);
    // A reader reads the split first, as it would before it hears of changes.
    test::readTree({ReaderExpects(test::kReaderRadio, QStringLiteral("Lucky")).with("checked")},
                   "the split");
    const auto bothHeard = [&](const test::HeardAnnouncements& heard) {
        return heard.checkChanges(choices[0]) > 0 && heard.checkChanges(choices[1]) > 0;
    };
    {
        test::HeardAnnouncements heard;
        QTest::keyClick(&split, Qt::Key_Left);
        ASSERT_FALSE(form->model().lucky());
        EXPECT_TRUE(bothHeard(heard)) << "Left to Equal is announced";
    }
    {
        test::HeardAnnouncements heard;
        clickAt(fields, fields.segmentRect(true).center());
        ASSERT_TRUE(form->model().lucky());
        EXPECT_TRUE(bothHeard(heard)) << "a click on Lucky is announced";
    }
    {
        test::HeardAnnouncements heard;
        clickAt(fields, fields.segmentRect(true).center());
        EXPECT_FALSE(bothHeard(heard)) << "the chosen segment changes nothing";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

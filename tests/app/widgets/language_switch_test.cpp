// Kit controls built with phrases in one language and read after a switch to the other: every
// text they show is worded again in the language in force.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QLineEdit>

#include <functional>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// One text a control shows, and the catalogue's member it must read.
struct Shown {
    // Streamed into the failure message beside the language code, to tell which text went wrong.
    const char* what;
    // A function rather than a stored string, so each pass over the table asks the control for its
    // current text.
    std::function<QString()> read;
    // Worded only when a catalogue is passed to in(), so the expected text does not depend on the
    // language in force.
    Phrase phrase;
};

// Switches nothing itself: the caller must already have `texts`' language in force. A mismatch
// does not end the loop, so one run reports every wrong text.
void expectAllIn(const std::vector<Shown>& shown, const AppLocalizations& texts) {
    for (const auto& s : shown) {
        EXPECT_EQ(s.read(), s.phrase.in(texts))
            << s.what << " in " << texts.languageCode().toStdString();
    }
}

// One set of controls is read three times: in English, in Chinese inside the scope, and in English
// once the scope has ended. No control is rebuilt in between, so new wording can only come from
// the controls themselves.
TEST(LanguageSwitch, KitControlsWordTheirTextsAgain) {
    // Declared before the window, so it is destroyed after the window and its child controls.
    FakeTime time;
    QWidget window;
    auto* label = new TextLabel(
        &AppLocalizations::welcomeBack, designText().body,
        [] { return designColors().palette().textPrimary; }, &window);
    auto* button = new PrimaryButton(&AppLocalizations::loginAction, &window);
    auto* link = new TextLinkButton(&AppLocalizations::noAccountRegister, &window);
    auto* field = new TovikTextField(
        {.label = &AppLocalizations::usernameLabel, .hint = &AppLocalizations::usernameHint},
        &window);
    auto* password = new TovikTextField({.password = true}, &window);
    auto* header = new PageHeader(
        PageHeader::Form::bar, &AppLocalizations::passwordTitle, [] {}, &window);
    auto* action = new HeaderAction(&AppLocalizations::saveAction);
    header->setAction(action);
    // Nests one catalogue text inside another. Both must change language together, so the lambda
    // takes both from the catalogue it is given.
    auto* composed = new TextLabel(
        Phrase::Compose([](const AppLocalizations& texts) {
            return texts.signUpComingSoon(texts.registerTabPhone());
        }),
        designText().body, [] { return designColors().palette().textPrimary; }, &window);
    // Asks for the size hint at each call; a width stored here would miss the later switch.
    const auto labelWidth = [label] { return label->sizeHint().width(); };
    // The readers hold plain pointers to the controls above, so the table must not be used after
    // the window is gone.
    const std::vector<Shown> shown = {
        {"label", [label] { return label->text(); }, &AppLocalizations::welcomeBack},
        {"label's accessible name", [label] { return label->accessibleName(); },
         &AppLocalizations::welcomeBack},
        {"composed label", [composed] { return composed->text(); },
         Phrase::Compose([](const AppLocalizations& texts) {
             return texts.signUpComingSoon(texts.registerTabPhone());
         })},
        {"button", [button] { return button->label(); }, &AppLocalizations::loginAction},
        {"button's accessible name", [button] { return button->accessibleName(); },
         &AppLocalizations::loginAction},
        {"link", [link] { return link->label(); }, &AppLocalizations::noAccountRegister},
        {"field label", [field] { return field->input().accessibleName(); },
         &AppLocalizations::usernameLabel},
        {"field hint", [field] { return field->input().placeholderText(); },
         &AppLocalizations::usernameHint},
        {"password toggle", [password] { return password->toggleButton()->toolTip(); },
         &AppLocalizations::showPassword},
        {"header title", [header] { return header->title(); }, &AppLocalizations::passwordTitle},
        {"header action", [action] { return action->label(); }, &AppLocalizations::saveAction},
        {"header back", [header] { return header->backControl()->toolTip(); },
         &AppLocalizations::back},
    };
    window.resize(400, 300);
    showActive(window);
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    // Relies on English being in force when the test starts, as nothing above selects a language.
    expectAllIn(shown, english);
    const int englishWidth = labelWidth();
    {
        // Chinese holds until the closing brace, and the checks after the block need it undone.
        LanguageScope switched("zh");
        expectAllIn(shown, chinese);
        // Catches a label that changes its text but keeps a size hint measured for the old one.
        EXPECT_NE(labelWidth(), englishWidth) << "measured again in the new wording";
    }
    expectAllIn(shown, english);
    EXPECT_EQ(labelWidth(), englishWidth);
}

TEST(LanguageSwitch, FixedTextsStayAsTheyAre) {
    TextLabel label(QStringLiteral("Alice"), designText().body,
                    [] { return designColors().palette().textPrimary; });
    PrimaryButton button(QStringLiteral("Alice"));
    // Comes after both controls are built, so they live through a real switch instead of starting
    // in Chinese.
    LanguageScope switched("zh");
    EXPECT_EQ(label.text(), QStringLiteral("Alice"));
    EXPECT_EQ(button.label(), QStringLiteral("Alice"));
}

} // namespace TOVIK_UNITY_ID
} // namespace

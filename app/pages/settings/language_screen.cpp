/*
 * Builds the language dialog and answers its fade and its option lookup. Each of the two codes
 * becomes a pressable row whose tap hands the code to the shared device look and then pops the
 * screen. The check marks are set once, from the language current at build time; they need no
 * update because a tap closes the dialog.
 */
#include "app/pages/settings/language_screen.h"

#include "app/core/design/design_text.h"
#include "app/pages/settings/settings_panel_view_model.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {

QWidget* LanguageScreen::buildPresenter(QWidget* parent) {
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(8, 20, 8, 12);
    rows->setSpacing(4);
    auto* title = new TextLabel(&AppLocalizations::languageTitle, designText().headline,
                                themeColor::textPrimary);
    title->setAlignment(Qt::AlignHCenter);
    rows->addWidget(title);
    rows->addSpacing(8);
    const QString current = _look ? _look->languageCode() : QString();
    for (const char* code : {"en", "zh"}) {
        const QString language = QString::fromLatin1(code);
        const bool checked = language == current;
        auto* option = new Pressable;
        option->setFill(fills::selectable);
        option->setShape(RoundedRectBorder{12});
        option->setRingInside(true);
        option->setSelected(checked);
        option->setObjectName(QStringLiteral("language-") + language);
        auto* line = new QWidget;
        // The label and the check circle lie on top of the option, so mouse events must pass
        // through them; otherwise a click on the text would not reach the Pressable.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(14, 12, 14, 12);
        // The stretch of 1 gives the label the spare width and pushes the check circle to the far
        // edge.
        row->addWidget(new TextLabel(Phrase(SettingsPanelViewModel::languageName(language)),
                                     designText().bodyStrong, themeColor::textPrimary),
                       1);
        row->addWidget(new CheckCircle(checked, true));
        option->setContent(line);
        option->setOnTap([this, language] {
            // Without a look there is nothing to switch, and the tap just closes the dialog.
            if (_look) {
                _look->setLanguage(language);
            }
            pop();
        });
        _options[language] = option;
        rows->addWidget(option);
    }
    return new ModalDialog(popAction(), content, kMaxWidth, std::nullopt, parent);
}

vexo::TransitionFrame LanguageScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogFade(slot);
}

std::chrono::milliseconds LanguageScreen::transitionDuration() const {
    return dialogFadeDuration();
}

Pressable* LanguageScreen::option(const QString& languageCode) const {
    const auto found = _options.find(languageCode);
    // A code that was never built is not in the map. A built option whose widget has since been
    // destroyed also gives null, through its QPointer.
    return found == _options.end() ? nullptr : found->second.data();
}

} // namespace tovik

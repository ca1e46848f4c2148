#pragma once

#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

namespace tovik::test {

// A window settling on the test's own frame clock after a new look or width: their frames, what
// they post, and the frames that follows.
inline std::function<void()> settlingOn(FakeTime& time) {
    return [&time] {
        using namespace std::chrono_literals;
        runFrames(time, 600ms);
        QTest::qWait(300);
        runFrames(time, 100ms);
    };
}

// Pictures of `window` in both languages and both looks, wide and narrow, in the build folder's
// screens as `name`-<language>-<look>-<width>.png, to be looked at. `settle` runs after each
// change (the window's new width and look take frames to land); the window is left in English,
// light, at its first size.
inline void saveLookPictures(QWidget& window, const QString& name,
                             const std::function<void()>& settle) {
    struct Look {
        const char* language;
        Brightness brightness;
        int width;
    };
    const QSize size = window.size();
    const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QDir().mkpath(screens.path());
    for (const Look look :
         {Look{"en", Brightness::light, 900}, Look{"zh", Brightness::dark, 900},
          Look{"zh", Brightness::light, 420}, Look{"en", Brightness::dark, 420}}) {
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(look.language)});
        theme().setMode(look.brightness);
        window.resize(look.width, size.height());
        settle();
        window.grab().save(
            screens.filePath(QStringLiteral("%1-%2-%3-%4.png")
                                 .arg(name, QString::fromLatin1(look.language),
                                      look.brightness == Brightness::dark ? QStringLiteral("dark")
                                                                          : QStringLiteral("light"))
                                 .arg(look.width)));
    }
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    theme().setMode(Brightness::light);
    window.resize(size);
    settle();
}

} // namespace tovik::test

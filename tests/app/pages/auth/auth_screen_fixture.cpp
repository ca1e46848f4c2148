#include "tests/app/pages/auth/auth_screen_fixture.h"

#include "app/l10n/current_l10n.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace tovik::test {

void AuthScreenTest::TearDown() {
    host.reset();
    designColors().setPalette(Palette::light());
    useLanguage(false);
    SessionTest::TearDown();
}

AuthContext AuthScreenTest::context() {
    return AuthContext{session(),
                       [this](vexo::ScreenPtr s) {
                           pushed.push_back(s);
                           return s->resultState();
                       },
                       [this](const QString& t) { toasts << t; }};
}

QWidget& AuthScreenTest::show(vexo::Screen& screen, QSize size) {
    host = std::make_unique<QWidget>();
    host->resize(size);
    QWidget* content = screen.buildPresenter(host.get());
    content->setGeometry(QRect(QPoint(), size));
    showActive(*host);
    QApplication::processEvents();
    return *content;
}

void AuthScreenTest::typeInto(TovikTextField& field, const QString& text) {
    field.input().setFocus();
    field.input().selectAll();
    QTest::keyClick(&field.input(), Qt::Key_Backspace);
    QTest::keyClicks(&field.input(), text);
}

void AuthScreenTest::useLanguage(bool chinese) {
    currentLanguage().setLocale(UiLocale{chinese ? QStringLiteral("zh") : QStringLiteral("en")});
}

void AuthScreenTest::waitIdle() {
    ASSERT_TRUE(waitUntil([&] { return !auth().busy(); }));
}

void AuthScreenTest::forEachLook(const std::function<void(const QString& suffix)>& take) {
    for (const bool chinese : {false, true}) {
        useLanguage(chinese);
        for (const bool dark : {false, true}) {
            designColors().setPalette(dark ? Palette::dark() : Palette::light());
            take(QStringLiteral("%1-%2").arg(chinese ? QStringLiteral("zh") : QStringLiteral("en"),
                                             dark ? QStringLiteral("dark")
                                                  : QStringLiteral("light")));
        }
    }
    designColors().setPalette(Palette::light());
    useLanguage(false);
}

void AuthScreenTest::shoot(const QString& name, const std::function<vexo::ScreenPtr()>& make,
                           QSize size, const std::function<void(QWidget&)>& prepare) {
    forEachLook([&](const QString& suffix) {
        auto screen = make();
        QWidget& content = show(*screen, size);
        if (prepare) {
            prepare(content);
        }
        QTest::qWait(30);
        const QString file = shotFile(name, suffix);
        EXPECT_TRUE(host->grab().save(file)) << file.toStdString();
        host.reset();
    });
}

QString AuthScreenTest::shotFile(const QString& name, const QString& suffix) {
    const QString folder = QStringLiteral(TOVIK_AUTH_SHOTS_DIR);
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2-%3.png").arg(folder, name, suffix);
}

} // namespace tovik::test

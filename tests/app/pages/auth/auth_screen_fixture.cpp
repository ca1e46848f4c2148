/*
 * Runs one sign-in screen at a time in a bare window, without the router. context() hands the
 * screen callbacks that record pushes and toasts in the fixture, show() builds and lays out its
 * content, and the typing, language and waiting helpers drive it. Each show() replaces `host`, so
 * references into the previous window end there.
 */
#include "tests/app/pages/auth/auth_screen_fixture.h"

#include "app/l10n/current_l10n.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QTest>

namespace tovik::test {

void AuthScreenTest::TearDown() {
    // The widgets go while the session they were built on still exists. The palette and language
    // are shared by the whole process, so they are put back for the next test.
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
    // Selecting all and deleting first makes typing replace the old text, and an empty `text`
    // simply clears the field.
    QTest::keyClick(&field.input(), Qt::Key_Backspace);
    QTest::keyClicks(&field.input(), text);
}

void AuthScreenTest::useLanguage(bool chinese) {
    currentLanguage().setLocale(UiLocale{chinese ? QStringLiteral("zh") : QStringLiteral("en")});
}

void AuthScreenTest::waitIdle() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return !auth().busy(); }));
}

} // namespace tovik::test

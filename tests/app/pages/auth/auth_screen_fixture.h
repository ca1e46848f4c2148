#pragma once

// What the sign-in screens' tests share: a signed-out or signed-in session against the simulator,
// the context the screens are built with, a window to show one screen alone, typing and the
// language.

#include "app/core/design/design_colors.h"
#include "app/pages/auth/auth_context.h"
#include "app/widgets/text_field.h"
#include "tests/app/core/session/session_test_support.h"

#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

namespace tovik::test {

class AuthScreenTest : public SessionTest {
protected:
    void TearDown() override;

    // Pushed screens are kept in `pushed`, toasts in `toasts`.
    AuthContext context();

    // Builds the screen's content alone in a window of `size` (`host`) and shows it.
    QWidget& show(vexo::Screen& screen, QSize size = {420, 820});

    static void typeInto(TovikTextField& field, const QString& text);
    void useLanguage(bool chinese);
    void waitIdle();

    std::unique_ptr<QWidget> host;
    std::vector<vexo::ScreenPtr> pushed;
    QStringList toasts;
};

} // namespace tovik::test

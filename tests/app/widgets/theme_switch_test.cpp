// Kit controls built under one theme and shown after a switch to the other: what they paint
// comes from the theme in force, never from colours copied when they were built.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/pages/auth/auth_layout.h"
#include "app/pages/auth/auth_shell.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Sums the differences of the three channels, so the result runs from 0 to 765 and alpha plays no
// part. For example (10, 20, 30) against (12, 20, 27) gives 2 + 0 + 3 = 5.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Whether some pixel of `area` in `image` has (nearly) `color`: glyph cores are painted in the
// text colour itself.
bool paints(const QImage& image, const QRect& area, const QColor& color) {
    // Clipping keeps pixelColor inside the image. If the area and the image do not overlap, the
    // box is empty, its bottom lies above its top, and the loops never run.
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // The tolerance is for the three channels together: 8 off in each still counts as
            // painted, 9 off in each (27) does not.
            if (distance(image.pixelColor(x, y), color) <= 24) {
                return true;
            }
        }
    }
    return false;
}

class ThemeSwitchTest : public ::testing::Test {
protected:
    // The theme is set through a static call and outlives the test, so it goes back to light here.
    // TearDown runs after a failed assertion too.
    void TearDown() override { ThemeScope::set(Brightness::light); }

    FakeTime time;
};

// The line edit paints typed text from its palette: that palette must follow the theme.
TEST_F(ThemeSwitchTest, TypedTextTakesTheTextColourOfTheThemeInForce) {
    QWidget window;
    window.resize(360, 120);
    // The window is the parent and deletes the field when it goes out of scope.
    auto* field = new TovikTextField({.hint = QStringLiteral("Hint")}, &window);
    field->setGeometry(10, 10, 340, 80);
    showActive(window);
    QTest::keyClicks(&field->input(), QStringLiteral("WWWWWWWW"));

    // The field is built before the first switch. Going to dark, back to light and to dark again
    // also catches a palette that follows only the first change.
    for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
        ThemeScope::set(brightness);
        const Palette& p = brightness == Brightness::dark ? Palette::dark() : Palette::light();
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        // Read afresh after each switch, with no events processed in between, so the new colours
        // may not depend on a later pass of the event loop.
        const QPalette input = field->input().palette();
        // Comparing rgba values includes alpha, unlike distance().
        EXPECT_EQ(input.color(QPalette::Text).rgba(), p.textPrimary.rgba());
        EXPECT_EQ(input.color(QPalette::PlaceholderText).rgba(), p.textSecondary.rgba());
    }
}

// What a control paints at one point, as the theme in force says it should.
struct Case {
    const char* name;
    // The control must be a child of the given window: the caller keeps only a plain pointer and
    // leaves deletion to the window.
    std::function<QWidget*(QWidget& window)> build;
    // A position in the control's own coordinates. A negative x means no fixed point, and the
    // whole picture is searched instead.
    QPoint at;
    // Takes the palette as an argument, so one function gives the expected colour for both themes.
    std::function<QColor(const Palette&)> expected;
};

TEST_F(ThemeSwitchTest, ControlsPaintTheColoursOfTheThemeInForce) {
    const Case cases[] = {
        {"a primary button's fill",
         [](QWidget& window) {
             auto* button = new PrimaryButton(QStringLiteral("Go"), &window);
             button->setOnTap([] {});
             button->setGeometry(0, 0, 300, 60);
             return button;
         },
         {20, 30},
         [](const Palette& p) { return p.brand; }},
        {"a label's text",
         [](QWidget& window) {
             // The colour goes in as a function that looks up the current palette when called. A
             // colour value passed here would stay the light one.
             auto* label = new TextLabel(
                 QStringLiteral("WWWW"), designText().largeTitle,
                 [] { return designColors().palette().textPrimary; }, &window);
             label->setGeometry(0, 0, 300, 60);
             return label;
         },
         {-1, -1},
         [](const Palette& p) { return p.textPrimary; }},
        {"the page colour around a scrolled column",
         [](QWidget& window) {
             auto* scroll = centredScrollColumn(new QWidget, 100, false, &window);
             scroll->setGeometry(0, 0, 300, 200);
             return scroll;
         },
         {5, 5},
         [](const Palette& p) { return p.scaffold; }},
        {"the page colour of the sign-in frame",
         [](QWidget& window) {
             auto* shell = new AuthShell(QStringLiteral("Title"), new QWidget, {}, &window);
             shell->setGeometry(0, 0, 300, 400);
             // The probed point (290, 390) is 10 pixels in from the right and bottom edges of this
             // frame.
             return shell;
         },
         {290, 390},
         [](const Palette& p) { return p.scaffold; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built under the light theme, then shown in each.
        ThemeScope::set(Brightness::light);
        // Each case gets its own window, so no control of an earlier case can cover or colour the
        // next one.
        QWidget window;
        window.resize(400, 420);
        QWidget* control = c.build(window);
        showActive(window);
        // Dark comes first because the control was built under light: a copied colour shows up in
        // the first round.
        for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
            ThemeScope::set(brightness);
            // Lets updates queued by the switch run before the control is grabbed.
            QApplication::processEvents();
            const Palette& p = brightness == Brightness::dark ? Palette::dark() : Palette::light();
            const QImage picture = grabImage(*control);
            const QColor expected = c.expected(p);
            // Where glyphs land depends on the font, so for text any matching pixel will do.
            if (c.at.x() < 0) {
                EXPECT_TRUE(paints(picture, picture.rect(), expected));
            } else {
                // Flat fills get a much tighter limit than glyphs: 3 in total leaves room for
                // rounding only.
                EXPECT_LE(distance(picture.pixelColor(c.at), expected), 3)
                    << picture.pixelColor(c.at).name().toStdString() << " for "
                    << expected.name().toStdString();
            }
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace

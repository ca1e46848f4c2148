// The sign-in screens' scrolling bodies: the sign-in frame and the centred column of the other
// forms scroll with the app's scroll behaviour and its thin scrollbar, centre a short form, keep
// Tab going from field to field and bring a field reached by Tab into view.

#include "app/pages/auth/auth_layout.h"
#include "app/pages/auth/auth_shell.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/pressable.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A form: a field, a tall gap, a second field, another gap and a third field.
struct TallForm {
    QWidget* column = nullptr;
    QLineEdit* fields[3] = {};
};

// The column is returned without a parent, so the caller must hand it to a frame's build, which
// puts it under the window. The gap sets the height: two gaps plus three fields.
TallForm tallForm(int gap) {
    TallForm form;
    form.column = new QWidget;
    auto* rows = new QVBoxLayout(form.column);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            rows->addSpacing(gap);
        }
        form.fields[i] = new QLineEdit;
        form.fields[i]->setObjectName(QStringLiteral("field-%1").arg(i));
        rows->addWidget(form.fields[i]);
    }
    return form;
}

// An angle delta of 120 is one notch of an ordinary wheel, and the negative sign scrolls towards
// the end of the content. The event goes straight to the widget, at its middle.
void wheelNotchDown(QWidget& target) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&target, &event);
}

// How each body is made around a form, in a window.
struct Frame {
    const char* name;
    std::function<PageScrollBody*(QWidget* column, QWidget& window)> build;
};

const Frame kAuthFrames[] = {
    {"centred column",
     [](QWidget* column, QWidget& window) {
         return centredScrollColumn(column, 300, false, &window);
     }},
    {"column from the top",
     [](QWidget* column, QWidget& window) {
         return centredScrollColumn(column, 300, true, &window);
     }},
    {"sign-in frame",
     [](QWidget* column, QWidget& window) {
         // The scroll body sits inside the shell here, so it is the shell that gets the window's
         // size. In the other two frames the body is the window's direct child and open() sizes
         // it.
         auto* shell = new AuthShell(QStringLiteral("Sign in"), column, {}, &window);
         shell->setGeometry(window.rect());
         return shell->scrollBody();
     }},
};

class AuthScrollTest : public ::testing::Test {
protected:
    // Opening a form destroys the window of the one before, with its body and fields. References
    // from an earlier call must not be used afterwards.
    PageScrollBody& open(const Frame& frame, QWidget* column, QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        PageScrollBody* body = frame.build(column, *window);
        if (body->parentWidget() == window.get()) {
            body->setGeometry(window->rect());
        }
        showActive(*window);
        QApplication::processEvents();
        return *body;
    }
    void settle() {
        // Runs frames until no animation asks for another. The limit of 400 keeps an animation
        // that never ends from hanging the test.
        for (int i = 0; i < 400 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }

    // Declared before the window so that it is destroyed after it: the widgets never outlive the
    // clock they animate by.
    FakeTime time;
    std::unique_ptr<QWidget> window;
};

TEST_F(AuthScrollTest, ALongFormScrollsByWheelAndShowsTheThinBarOnlyWhenItOverflows) {
    for (const Frame& frame : kAuthFrames) {
        SCOPED_TRACE(frame.name);
        PageScrollBody& body = open(frame, tallForm(400).column, {420, 500});
        EXPECT_TRUE(body.findChildren<QScrollBar*>().isEmpty()) << "no toolkit scrollbar";
        // Two gaps of 400 already exceed the window's height of 500, so there must be something to
        // scroll.
        EXPECT_GT(body.maxOffset(), 0);
        wheelNotchDown(body);
        settle();
        // One notch moves the content by exactly one wheel step once the animation has settled.
        EXPECT_DOUBLE_EQ(body.offset(), vexo::ScrollView::kWheelStep);
        EXPECT_TRUE(body.scrollbar().thumbShown());
        EXPECT_FALSE(body.scrollbar().thumbRect().isEmpty());

        // The same form in a window tall enough for it: nothing to scroll, no thumb.
        PageScrollBody& roomy = open(frame, tallForm(40).column, {420, 900});
        // Two gaps of 40 and three single-line fields fit easily into 900, so the range is zero
        // and a notch has nowhere to go.
        EXPECT_DOUBLE_EQ(roomy.maxOffset(), 0);
        wheelNotchDown(roomy);
        settle();
        EXPECT_DOUBLE_EQ(roomy.offset(), 0);
        EXPECT_TRUE(roomy.scrollbar().thumbRect().isEmpty());
    }
}

TEST_F(AuthScrollTest, AShortFormStandsInTheMiddleOrAtTheTop) {
    struct Case {
        bool top;
        bool centred;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.top);
        const TallForm form = tallForm(20);
        const Frame frame{"", [&](QWidget* column, QWidget& window) {
                              return centredScrollColumn(column, 300, c.top, &window);
                          }};
        open(frame, form.column, {420, 800});
        // The position is taken relative to the window, because the column sits inside the scroll
        // body's own widgets.
        const QRect shown(form.column->mapTo(window.get(), QPoint()), form.column->size());
        EXPECT_EQ(shown.width(), 300);
        // A column of 300 in a window of 420 leaves 60 on each side.
        EXPECT_EQ(shown.left(), (420 - 300) / 2);
        if (c.centred) {
            // The middle of an 800 high window, with 2 pixels allowed for rounding.
            EXPECT_NEAR(shown.center().y(), 400, 2);
        } else {
            EXPECT_EQ(shown.top(), 0);
        }
    }
}

TEST_F(AuthScrollTest, TabGoesFieldToFieldAndBringsEachIntoView) {
    for (const Frame& frame : kAuthFrames) {
        SCOPED_TRACE(frame.name);
        // Gaps of 600 are taller than the 500 high window, so two neighbouring fields can never be
        // visible together and each Tab has to scroll.
        const TallForm form = tallForm(600);
        PageScrollBody& body = open(frame, form.column, {420, 500});
        form.fields[0]->setFocus(Qt::OtherFocusReason);
        for (int next = 1; next < 3; ++next) {
            tab(*window);
            ASSERT_EQ(QApplication::focusWidget(), form.fields[next]) << "no stop in between";
            // Mapped into the body's coordinates after scrolling, so the rectangle tells where the
            // field stands now. The whole field has to be inside, not just an edge.
            const QRect field(form.fields[next]->mapTo(&body, QPoint()), form.fields[next]->size());
            EXPECT_TRUE(body.rect().contains(field)) << "field " << next << " came into view";
        }
        // A body that accepted focus would add a Tab stop that is not a field.
        EXPECT_EQ(body.focusPolicy(), Qt::NoFocus);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace

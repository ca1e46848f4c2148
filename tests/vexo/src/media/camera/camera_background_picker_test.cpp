// The background choice over the camera: its three choices side by side inside the pill, picked
// by a click anywhere in a choice's column or by the arrow keys, Home and End; a choice that is
// already made is not reported again.

#include "tests/support/fake_media_host.h"
#include "vexo/src/media/camera/camera_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using E = XCameraEffect;

class CameraBackgroundPickerTest : public ::testing::Test {
protected:
    CameraBackgroundPickerTest() {
        picker.resize(picker.sizeHint());
        picker.setOnChoose([this](E effect) { chosen.push_back(effect); });
    }

    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&picker, &event);
    }
    void click(QPointF at) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, picker.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&picker, &release);
    }

    tovik::test::ScopedMediaHost host;
    CameraBackgroundPicker picker;
    std::vector<E> chosen;
};

TEST_F(CameraBackgroundPickerTest, TheChoicesStandInOrderInsideThePill) {
    const QRectF pill(QPointF(), picker.sizeHint());
    double right = 0;
    for (const E effect : CameraBackgroundPicker::kChoices) {
        const QRectF column = picker.optionRect(effect);
        EXPECT_GE(column.left(), right) << "after the title and the choice before";
        EXPECT_TRUE(pill.contains(column)) << "inside the pill";
        EXPECT_GT(column.width(), 24);
        right = column.right();
    }
    EXPECT_EQ(picker.sizeHint().height(), int(BackgroundChoicePainter::kHeight));
}

TEST_F(CameraBackgroundPickerTest, KeysMoveTheChoiceAndStopAtTheEnds) {
    const struct {
        int key;
        E choice;
        bool reported;
    } steps[] = {
        {Qt::Key_Left, E::none, false}, {Qt::Key_Right, E::blur, true},
        {Qt::Key_Right, E::dim, true},  {Qt::Key_Right, E::dim, false},
        {Qt::Key_Home, E::none, true},  {Qt::Key_End, E::dim, true},
        {Qt::Key_End, E::dim, false},   {Qt::Key_Left, E::blur, true},
    };
    for (const auto& step : steps) {
        chosen.clear();
        press(step.key);
        EXPECT_EQ(picker.choice(), step.choice);
        EXPECT_EQ(chosen, step.reported ? std::vector{step.choice} : std::vector<E>{});
    }
}

TEST_F(CameraBackgroundPickerTest, AClickInAChoicesColumnPicksIt) {
    for (const E effect : {E::dim, E::blur, E::blur, E::none}) {
        const QRectF column = picker.optionRect(effect);
        // The top edge of the pill counts as well as the middle of the amber pill.
        for (const QPointF at : {column.center(), QPointF(column.center().x(), 1)}) {
            click(at);
            EXPECT_EQ(picker.choice(), effect);
        }
    }
    EXPECT_EQ(chosen, (std::vector{E::dim, E::blur, E::none}));
    // The title is no choice.
    chosen.clear();
    click(QPointF(4, picker.height() / 2.0));
    EXPECT_TRUE(chosen.empty());
    // A choice set from outside is shown, not reported.
    picker.setChoice(E::dim);
    EXPECT_EQ(picker.choice(), E::dim);
    EXPECT_TRUE(chosen.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo

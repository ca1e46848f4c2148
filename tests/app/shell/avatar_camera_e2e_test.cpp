// A profile picture taken with the camera in the running program, the host's camera plug-in
// serving the synthetic test camera in this process: a tap on the avatar opens the picker for one
// picture, whose live cell opens the camera for photos only (no PHOTO/VIDEO switch, no recording
// on the long press), and the photo taken goes to the compose page to be confirmed; given up
// there, it is deleted.

#include "app/widgets/buttons.h"
#include "tests/app/shell/camera_launch_fixture.h"
#include "tests/support/widget_lookup.h"
#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/compose/compose_page.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

class AvatarCameraLaunchTest : public test::CameraLaunchFixture {};

TEST_F(AvatarCameraLaunchTest, TheAvatarPickersCameraTakesPhotosOnly) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openAvatarPicker();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(cellShowsPicture(*sheet)) << "the first cell shows the camera's picture";
    clickAt(*sheet, sheet->cameraRect().center());
    std::shared_ptr<vexo::CameraPage> camera;
    ASSERT_TRUE(waitUntil([&] { return (camera = active<vexo::CameraPage>()) != nullptr; }, 20s));
    EXPECT_EQ(camera->model().filter(), vexo::CameraFilter::imageOnly);
    EXPECT_FALSE(camera->model().showsModeSwitch()) << "no switch to video";
    EXPECT_FALSE(camera->model().recordsOnLongPress()) << "the long press records nothing";
    saveWindow(QStringLiteral("avatar-camera"));

    // The desktop's long press, the right button on the shutter: it takes no video.
    auto* shutter = test::widgetOf<vexo::CameraButton>(window());
    ASSERT_NE(shutter, nullptr);
    ASSERT_TRUE(settles(*shutter));
    const QPointF middle = QRectF(shutter->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, shutter->mapToGlobal(middle),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &press);
    EXPECT_FALSE(camera->model().recording());
    QMouseEvent release(QEvent::MouseButtonRelease, middle, shutter->mapToGlobal(middle),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &release);
    EXPECT_EQ(shutter->state(), vexo::CameraButtonState::photo);

    // A click takes the photo, which goes to the compose page for the avatar.
    clickOn(*shutter);
    std::shared_ptr<vexo::ComposePage> compose;
    ASSERT_TRUE(waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "the photo goes to the compose page";
    EXPECT_EQ(compose->model().purpose(), vexo::ComposePurpose::avatar);
    ASSERT_EQ(compose->model().entries().size(), 1U);
    EXPECT_TRUE(compose->model().entries().front()->isImage());
    EXPECT_FALSE(camera->model().recording()) << "nothing was recorded";
    ASSERT_FALSE(captureFiles().isEmpty()) << "the photo waits on the compose page";

    // Given up on the compose page, the photo taken for the avatar is read by nobody.
    ASSERT_TRUE(escapeComposePage()) << "the keys are the compose page's";
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 10s)) << "Escape gives it up";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 10s))
        << captureFiles().join(u' ').toStdString();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

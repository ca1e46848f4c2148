// The compose page in the running program against the simulator: Alice pastes a photo into her
// chat with Bob, crops it square with the crop editor's buttons, draws a line across it with the
// mouse, captions it and sends it with Enter; the picture flies from the page into the new bubble
// as the page closes, and Bob receives the rendered square with the line and the caption.

#include "app/core/files/file_service.h"
#include "app/core/platform/device.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/tovik_media_host.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/stepped_frame_ticker.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/compose/compose_output.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/tool_chrome.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QFile>
#include <QLineF>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;
using test::widgetsOf;

// Column x carries x: red its low eight bits, green sixteen times its high bits.
QImage columnCodedPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb colour = qRgb(x & 0xFF, (x >> 8) * 16, 128);
        for (int y = 0; y < size.height(); ++y) {
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// How far a rectangle's corners are from another's, at most.
double distance(const QRectF& a, const QRectF& b) {
    return std::max({QLineF(a.topLeft(), b.topLeft()).length(),
                     QLineF(a.bottomRight(), b.bottomRight()).length()});
}

void expectNear(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_LE(distance(actual, expected), 12.0)
        << what << ": (" << actual.x() << ", " << actual.y() << ") " << actual.width() << " × "
        << actual.height() << " against (" << expected.x() << ", " << expected.y() << ") "
        << expected.width() << " × " << expected.height();
}

void tap(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
}

// A mouse drag on `target` through points of the picture's source pixels placed by `camera`,
// 30 ms apart (the brush takes at most one point every 16 ms).
void dragThrough(QWidget& target, const QTransform& camera, const std::vector<QPointF>& source) {
    const auto at = [&](QPointF point) {
        return target.mapFrom(target.window(), camera.map(point));
    };
    QTest::mousePress(&target, Qt::LeftButton, Qt::NoModifier, at(source.front()).toPoint());
    for (std::size_t i = 1; i < source.size(); ++i) {
        QTest::qWait(30);
        const QPointF point = at(source[i]);
        QMouseEvent move(QEvent::MouseMove, point, target.mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
    }
    QTest::mouseRelease(&target, Qt::LeftButton, Qt::NoModifier, at(source.back()).toPoint());
}

class ComposeLaunchTest : public test::ComposeLaunchFixture {
protected:
    // Kept past the app's teardown: animations started on it go on ticking to their end.
    std::unique_ptr<test::SteppedFrameTicker> closeFrames;

    // The host's clipboard holds one picture.
    void serveClipboard(QByteArray png) {
        vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/clipboard"))
            .setMethodCallHandler([png](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (call.method == QLatin1String("readImage")) {
                    result.success(vexo::Value(png));
                } else if (call.method == QLatin1String("hasMedia")) {
                    result.success(vexo::Value(true));
                } else if (call.method == QLatin1String("readFiles")) {
                    result.success();
                } else {
                    result.notImplemented();
                }
            });
    }

    // The compose page over a column-coded picture of `size` that Alice pasted in her chat with
    // Bob, once the picture is placed, with the page's view and commands bar; no bar when any of
    // them did not come.
    struct PastedPicture {
        std::shared_ptr<vexo::ComposePage> page;
        QWidget* view = nullptr;
        vexo::MediaCommandsBar* commands = nullptr;
    };
    PastedPicture pastePictureToEdit(QSize size) {
        PastedPicture pasted;
        pasted.page = pasteIntoChat(vexo::pngBytes(columnCodedPicture(size)));
        if (!pasted.page ||
            !waitUntil([&] { return pasted.page->model().focusedEntry().isCameraPlaced(); }, 20s) ||
            !(pasted.view = named(QStringLiteral("ComposePage")))) {
            return pasted;
        }
        const auto bars = widgetsOf<vexo::MediaCommandsBar>(*pasted.view);
        EXPECT_EQ(bars.size(), 1U);
        pasted.commands = bars.empty() ? nullptr : bars.front();
        return pasted;
    }

    // Alice opens her chat with Bob and pastes `png` there: the compose page it opens.
    std::shared_ptr<vexo::ComposePage> pasteIntoChat(const QByteArray& png) {
        serveClipboard(png);
        ChatView* chat = openFromList(direct);
        if (!chat) {
            return nullptr;
        }
        ComposerField& field = chat->composer().field();
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        std::shared_ptr<vexo::ComposePage> page;
        waitUntil([&] { return (page = active<vexo::ComposePage>()) != nullptr; }, 20s);
        return page;
    }

    int bobsPhotos() { return int(bobsPhotoMessages().size()); }

    // Bob's copy of the photo message captioned `caption`.
    std::optional<proto::ContentContentImage> bobsPhoto(const QString& caption) {
        for (const auto& image : bobsPhotoMessages()) {
            if (image.image.caption().text() == caption) {
                return image;
            }
        }
        return std::nullopt;
    }
};

TEST_F(ComposeLaunchTest, APastedPhotoCroppedDrawnOnAndCaptionedReachesBobAsRendered) {
    launchAliceBesideBob({1200, 800});
    const PastedPicture pasted = pastePictureToEdit({4000, 3000});
    ASSERT_NE(pasted.commands, nullptr) << "the compose page covers the window with the photo";
    const auto& page = pasted.page;
    vexo::ComposeEntry& entry = page->model().focusedEntry();

    // Crop: the aspect button's first step is 1:1, then Done.
    tap(pasted.commands->command(vexo::MediaGlyph::crop));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("CropTool")) != nullptr; }, 20s));
    auto controls = widgetsOf<vexo::CropControls>(*named(QStringLiteral("CropTool")));
    ASSERT_EQ(controls.size(), 1U);
    auto buttons = widgetsOf<vexo::Touch>(*controls.front());
    ASSERT_EQ(buttons.size(), 5U);
    tap(*buttons[3]);
    tap(*buttons[4]);
    ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == page; }, 20s));
    ASSERT_TRUE(entry.hasEdits());

    // Draw: a line across the middle of the square, then Enter applies it.
    tap(pasted.commands->command(vexo::MediaGlyph::draw));
    std::shared_ptr<vexo::DrawToolScreen> drawTool;
    ASSERT_TRUE(
        waitUntil([&] { return (drawTool = active<vexo::DrawToolScreen>()) != nullptr; }, 20s));
    QWidget* drawView = named(QStringLiteral("DrawTool"));
    ASSERT_NE(drawView, nullptr);
    auto surfaces = widgetsOf<vexo::DrawEditorSurface>(*drawView);
    ASSERT_EQ(surfaces.size(), 1U);
    QTest::qWait(500); // the picture glides into the tool's rect
    // Source pixels: the square is the source's columns 500 to 3500.
    dragThrough(*surfaces.front(), entry.camera().value(),
                {{1000, 1500}, {1400, 1500}, {1800, 1500}, {2200, 1500}, {2600, 1500}});
    auto* drawing = dynamic_cast<vexo::ComposePictureDrawing*>(entry.drawing());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->picture().drawing().strokes().size(), 1U) << "the drag drew one stroke";
    const QColor ink = drawing->picture().drawing().strokeColorFor(0);
    QTest::keyClick(drawView, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == page; }, 20s));
    drawTool.reset();
    // The picture glides back between the page's bars once the tool has gone.
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget* tool = named(QStringLiteral("DrawTool"));
            return (!tool || !tool->isVisible()) && !entry.cameraAnimator().isAnimating();
        },
        20s));

    // The caption, then Enter sends.
    auto* caption = named(QStringLiteral("ComposeCaption"));
    ASSERT_NE(caption, nullptr);
    auto fields = widgetsOf<ComposerField>(*caption);
    ASSERT_EQ(fields.size(), 1U);
    fields.front()->setFocus();
    QTest::keyClicks(fields.front(), QStringLiteral("sunset"));
    const QRectF shown = entry.cropOutputCamera().mapRect(QRectF(0, 0, 3000, 3000));
    const QPoint pageAt = pasted.view->mapToGlobal(QPoint(0, 0));
    // The close is followed frame by frame on its own clock, however busy the machine.
    closeFrames = std::make_unique<test::SteppedFrameTicker>();
    QTest::keyClick(fields.front(), Qt::Key_Return);

    // Every frame of the close, until the page is gone: where the picture flies.
    std::vector<QRectF> flown;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const auto& frame = page->closeFrame();
                frame && (flown.empty() || flown.back() != frame->rect)) {
                flown.push_back(frame->rect);
            }
            return page->popped() && named(QStringLiteral("ComposePage")) == nullptr;
        },
        20s))
        << "the page closes after sending";
    closeFrames->uninstall();
    ASSERT_GE(flown.size(), 3U) << "the picture flies over several frames";
    expectNear(flown.front(), shown, "it takes off where the page showed it");
    MessageAssetView* bubble = newestPhotoBubble();
    ASSERT_NE(bubble, nullptr) << "the chat shows the new photo";
    ASSERT_TRUE(bubble->shownGlobalRect());
    const QRectF landing = bubble->shownGlobalRect()->translated(-QPointF(pageAt));
    expectNear(flown.back(), landing, "it lands on the new bubble");
    for (std::size_t i = 1; i < flown.size(); ++i) {
        EXPECT_LE(distance(flown[i], landing), distance(flown[i - 1], landing) + 1.0)
            << "frame " << i << " flies towards the bubble";
    }

    std::optional<proto::ContentContentImage> photo;
    ASSERT_TRUE(
        waitUntil([&] { return (photo = bobsPhoto(QStringLiteral("sunset"))).has_value(); }, 60s))
        << "Bob receives the captioned photo";
    const QImage received = downloadAsBob(photo->image.file());
    ASSERT_EQ(received.size(), QSize(3000, 3000));
    // Column 0 is the source's column 500 (red 244, green 16), lossily coded.
    const QRgb first = received.pixel(2, 1500);
    EXPECT_NEAR(qRed(first), 246, 10);
    EXPECT_NEAR(qGreen(first), 16, 10);
    // The line crosses the square's middle in the drawing's colour (source column 2000).
    const QRgb line = received.pixel(1500, 1500);
    EXPECT_NEAR(qRed(line), ink.red(), 24);
    EXPECT_NEAR(qGreen(line), ink.green(), 24);
    EXPECT_NEAR(qBlue(line), ink.blue(), 24);
    // Away from it the picture is as it was.
    const QRgb above = received.pixel(1500, 500);
    EXPECT_NEAR(qRed(above), 2000 & 0xFF, 10);
    EXPECT_NEAR(qGreen(above), (2000 >> 8) * 16, 10);
}

TEST_F(ComposeLaunchTest, TheCropToolsEnterIsDoneAndEscapeIsCancel) {
    struct Case {
        const char* what;
        Qt::Key key;
        bool applied;
    };
    // Escape first: it puts the crop back as it was, uncropped, where Enter's square then shows.
    const Case cases[] = {{"Escape", Qt::Key_Escape, false}, {"Enter", Qt::Key_Return, true}};
    launchAliceBesideBob({1200, 800});
    const PastedPicture pasted = pastePictureToEdit({800, 600});
    ASSERT_NE(pasted.commands, nullptr);
    vexo::ComposeEntry& entry = pasted.page->model().focusedEntry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap(pasted.commands->command(vexo::MediaGlyph::crop));
        std::shared_ptr<vexo::CropToolScreen> screen;
        ASSERT_TRUE(
            waitUntil([&] { return (screen = active<vexo::CropToolScreen>()) != nullptr; }, 20s));
        // The tool of this opening (an earlier one's may not be gone yet).
        QWidget* tool = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QWidget* found : _root->findChildren<QWidget*>(QStringLiteral("CropTool"))) {
                    if (found->isVisible()) {
                        tool = found;
                    }
                }
                return tool != nullptr;
            },
            20s));
        auto controls = widgetsOf<vexo::CropControls>(*tool);
        ASSERT_EQ(controls.size(), 1U);
        auto buttons = widgetsOf<vexo::Touch>(*controls.front());
        ASSERT_EQ(buttons.size(), 5U);
        tap(*buttons[3]); // 1:1
        // As the keyboard delivers it: to the focus, which the tool took from the page.
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* focused = QApplication::focusWidget();
                return focused && (focused == tool || tool->isAncestorOf(focused));
            },
            5s))
            << "the keys are the tool's";
        QTest::keyClick(QApplication::focusWidget(), c.key);
        ASSERT_TRUE(waitUntil(
            [&] { return screen->popped() && active<vexo::ComposePage>() == pasted.page; }, 20s))
            << "the key closes the tool";
        screen.reset();
        EXPECT_EQ(entry.hasEdits(), c.applied);
    }
}

// The draw tool's controls keep clear of the system's bottom inset and ride above the keyboard
// (whose height the device gives in device pixels), following each change while it is open.
TEST_F(ComposeLaunchTest, TheDrawToolsControlsKeepClearOfTheBottomInsetAndTheKeyboard) {
    launchAliceBesideBob({1200, 800});
    const PastedPicture pasted = pastePictureToEdit({800, 600});
    ASSERT_NE(pasted.commands, nullptr);
    tap(pasted.commands->command(vexo::MediaGlyph::draw));
    QWidget* drawView = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (drawView = named(QStringLiteral("DrawTool"))); }, 20s));
    const auto chromes = widgetsOf<vexo::AnimatedToolChrome>(*drawView);
    ASSERT_EQ(chromes.size(), 1U);
    const QWidget& chrome = *chromes.front();
    Device& device = app().device();
    struct Case {
        const char* what;
        vexo::EdgeInsets padding;
        double keyboardDevicePixels;
        double clearBelow;
    };
    const Case cases[] = {
        {"no insets", {}, 0, 0},
        {"a bottom inset", {0, 0, 0, 34}, 0, 34},
        {"a keyboard over the inset", {0, 0, 0, 34}, 300 * device.dpr(), 300},
        {"a keyboard lower than the inset", {0, 0, 0, 34}, 20 * device.dpr(), 34},
        {"no insets again", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.viewPadding().setValue(c.padding);
        device.viewInsets().setValue({0, 0, 0, c.keyboardDevicePixels});
        EXPECT_NEAR(drawView->height() - chrome.geometry().bottom() - 1, c.clearBelow, 1.0);
        EXPECT_GT(chrome.height(), 0);
    }
}

// A tool dragged away by its left edge follows the pointer: the edit made in it turns back as
// far as the tool has gone, and its chrome shrinks and fades away from its place; brought back,
// the edit and the chrome return; let go past half way, the tool closes without its edit.
TEST_F(ComposeLaunchTest, AToolDraggedAwayByItsEdgeTakesItsEditBackWithIt) {
    struct Case {
        const char* name;
        vexo::MediaGlyph command;
        const char* view;
        // Makes an edit in the open tool.
        std::function<void(vexo::ComposeEntry&, QWidget& tool)> edit;
        // How much of that edit shows: 1 the whole edit, 0 none of it.
        std::function<double(vexo::ComposeEntry&)> shown;
        // Whether the entry still holds the edit.
        std::function<bool(vexo::ComposeEntry&)> kept;
    };
    const auto drawingOf = [](vexo::ComposeEntry& entry) -> vexo::DrawImageLayer& {
        return static_cast<vexo::ComposePictureDrawing*>(entry.drawing())->picture().drawing();
    };
    const Case cases[] = {
        {"crop", vexo::MediaGlyph::crop, "CropTool",
         [](vexo::ComposeEntry& entry, QWidget& tool) {
             auto buttons = widgetsOf<vexo::Touch>(*widgetsOf<vexo::CropControls>(tool).front());
             tap(*buttons[1]); // a quarter turn
             waitUntil(
                 [&] {
                     const auto* layer = entry.cropLayer();
                     return layer->renderTransform() == layer->imageTransform();
                 },
                 5s);
         },
         [](vexo::ComposeEntry& entry) {
             const auto* layer = entry.cropLayer();
             return layer->renderTransform().rotation / layer->imageTransform().rotation;
         },
         [](vexo::ComposeEntry& entry) { return entry.cropLayer()->hasAppliedEdits(); }},
        {"draw", vexo::MediaGlyph::draw, "DrawTool",
         [](vexo::ComposeEntry& entry, QWidget& tool) {
             dragThrough(*widgetsOf<vexo::DrawEditorSurface>(tool).front(), entry.camera().value(),
                         {{200, 300}, {350, 300}, {500, 300}, {650, 300}});
         },
         [drawingOf](vexo::ComposeEntry& entry) {
             vexo::DrawImageLayer& drawing = drawingOf(entry);
             return drawing.strokes().empty() ? 0.0 : drawing.strokeColorFor(0).alphaF();
         },
         [drawingOf](vexo::ComposeEntry& entry) { return !drawingOf(entry).strokes().empty(); }},
    };
    launchAliceBesideBob({1200, 800});
    const PastedPicture pasted = pastePictureToEdit({800, 600});
    ASSERT_NE(pasted.commands, nullptr);
    vexo::ComposeEntry& entry = pasted.page->model().focusedEntry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tap(pasted.commands->command(c.command));
        QWidget* tool = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                tool = named(QString::fromLatin1(c.view));
                return tool && tool->isVisible() && !entry.cameraAnimator().isAnimating();
            },
            20s));
        std::shared_ptr<vexo::Screen> screen = app().router().activeScreen();
        QTest::qWait(400); // the tool's opening has run
        c.edit(entry, *tool);
        ASSERT_NEAR(c.shown(entry), 1.0, 0.01) << "the edit shows whole";

        // The chrome along the bottom, at rest: bright marks on the black page.
        const QRect band(0, _root->height() - 60, _root->width(), 60);
        const auto brightIn = [&](const QImage& window) {
            int bright = 0;
            for (int y = band.top(); y <= band.bottom(); ++y) {
                for (int x = band.left(); x <= band.right(); ++x) {
                    bright += qGray(window.pixel(x, y)) > 160 ? 1 : 0;
                }
            }
            return bright;
        };
        const int atRest = brightIn(_root->grab().toImage());
        ASSERT_GT(atRest, 50) << "the controls show";

        // The pointer takes the tool by its left edge, slowly, half the width to the right.
        const int y = _root->height() / 2;
        QWidget* target = nullptr;
        const auto send = [&](QEvent::Type type, double x) {
            const QPoint at(int(std::lround(x)), y);
            if (type == QEvent::MouseButtonPress) {
                target = _root->childAt(at);
            }
            ASSERT_NE(target, nullptr);
            const QPointF local = target->mapFrom(_root.get(), QPointF(at));
            QMouseEvent event(type, local, _root->mapToGlobal(QPointF(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        const double width = tool->width();
        const auto moveTo = [&](double from, double to) {
            for (int step = 1; step <= 8; ++step) {
                QTest::qWait(16);
                send(QEvent::MouseMove, from + (to - from) * step / 8);
            }
        };
        send(QEvent::MouseButtonPress, 8);
        moveTo(8, 8 + width / 2);
        QTest::qWait(50);
        EXPECT_NEAR(c.shown(entry), 0.5, 0.05) << "half way, half the edit is taken back";
        EXPECT_LT(brightIn(_root->grab().toImage()), atRest / 4) << "the chrome has left its place";

        // Back to the edge, resting, and let go: the tool springs back with its edit.
        moveTo(8 + width / 2, 8);
        QTest::qWait(200);
        send(QEvent::MouseButtonRelease, 8);
        ASSERT_TRUE(waitUntil([&] { return c.shown(entry) >= 0.999; }, 5s))
            << "the edit is back whole";
        EXPECT_FALSE(screen->popped());
        ASSERT_TRUE(
            waitUntil([&] { return brightIn(_root->grab().toImage()) >= atRest * 0.95; }, 5s))
            << "the chrome is back in its place";

        // Three quarters of the way, resting, and let go: the tool closes without its edit.
        send(QEvent::MouseButtonPress, 8);
        moveTo(8, 8 + width * 0.75);
        QTest::qWait(200);
        send(QEvent::MouseButtonRelease, 8 + width * 0.75);
        ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == pasted.page; }, 20s));
        EXPECT_TRUE(screen->popped());
        ASSERT_TRUE(waitUntil([&] { return !c.kept(entry); }, 5s)) << "the edit is gone";
        EXPECT_FALSE(entry.hasEdits());
        screen.reset();
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* closing = named(QString::fromLatin1(c.view));
                return !closing || !closing->isVisible();
            },
            20s));
    }
}

TEST_F(ComposeLaunchTest, CtrlWheelZoomsThePhotoAboutThePointerAndADragPansIt) {
    launchAliceBesideBob({1200, 800});
    const auto page = pasteIntoChat(vexo::pngBytes(columnCodedPicture({800, 600})));
    ASSERT_NE(page, nullptr);
    vexo::ComposeEntry& entry = page->model().focusedEntry();
    ASSERT_TRUE(waitUntil(
        [&] { return entry.isCameraPlaced() && !entry.cameraAnimator().isAnimating(); }, 20s));
    QWidget* pageView = named(QStringLiteral("ComposePage"));
    ASSERT_NE(pageView, nullptr);
    const auto shownAt = [&](QPointF source) {
        return (entry.camera().value() * entry.viewer().value()).map(source);
    };
    const auto wheel = [&](int notches, QPointF at) {
        QWheelEvent event(at, pageView->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pageView, &event);
    };

    // Eight notches up over a point of the photo: it grows about that point, which stays put.
    const QPointF source(200, 150);
    const QPointF pointer = shownAt(source);
    wheel(8, pointer);
    EXPECT_TRUE(entry.zoomed().value());
    EXPECT_NEAR(entry.viewer().value().m11(), std::pow(1.1, 8), 1e-6) << "1.1× a notch";
    EXPECT_LE(QLineF(shownAt(source), pointer).length(), 0.5) << "the point stays under it";

    // A drag pans the zoomed photo by as much as the pointer moved (towards the side where it
    // reaches furthest past the page, so that its edges stay out of view).
    const QPointF before = shownAt(source);
    QTest::mousePress(pageView, Qt::LeftButton, Qt::NoModifier, QPoint(660, 340));
    for (int x : {640, 620, 600}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), pageView->mapToGlobal(QPointF(x, 300)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageView, &move);
    }
    QTest::mouseRelease(pageView, Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    EXPECT_LE(QLineF(shownAt(source), before + QPointF(-60, -40)).length(), 0.5);

    // Notches down past 1× shrink the photo about its place, at most down to 0.8×.
    wheel(-12, pointer);
    EXPECT_FALSE(entry.zoomed().value());
    EXPECT_NEAR(entry.viewer().value().m11(), 0.8, 1e-6);
    const QPointF centre = entry.fitRect().value().center();
    EXPECT_LE(QLineF(entry.viewer().value().map(centre), centre).length(), 0.5)
        << "centred where the page placed it";
}

TEST_F(ComposeLaunchTest, ADragDownPastAQuarterClosesThePageAndAShortOneSettlesBack) {
    launchAliceBesideBob({1200, 800});
    const auto page = pasteIntoChat(vexo::pngBytes(columnCodedPicture({800, 600})));
    ASSERT_NE(page, nullptr);
    vexo::ComposeEntry& entry = page->model().focusedEntry();
    ASSERT_TRUE(waitUntil([&] { return entry.isCameraPlaced(); }, 20s));
    QWidget* pageView = named(QStringLiteral("ComposePage"));
    ASSERT_NE(pageView, nullptr);
    // Slow drags (no fling), 100 px then 300 px down from the middle of the 800 px page.
    const auto dragDown = [&](int distance) {
        const QPoint from(600, 300);
        QTest::mousePress(pageView, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(30);
            const QPointF at = QPointF(from) + QPointF(0, distance * step / 10.0);
            QMouseEvent move(QEvent::MouseMove, at, pageView->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pageView, &move);
        }
        QTest::qWait(150); // held still before letting go
        QTest::mouseRelease(pageView, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, distance));
    };
    dragDown(100);
    EXPECT_FALSE(page->popped()) << "a short drag settles back";
    dragDown(300);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 5s)) << "past a quarter it closes";
}

TEST_F(ComposeLaunchTest, EscapeClosesThePageAndNothingIsSent) {
    launchAliceBesideBob({1200, 800});
    const auto page = pasteIntoChat(vexo::pngBytes(columnCodedPicture({400, 300})));
    ASSERT_NE(page, nullptr);
    QWidget* pageView = named(QStringLiteral("ComposePage"));
    ASSERT_NE(pageView, nullptr);

    // As the keyboard delivers it: to the focus, which the page took from the chat's composer.
    ASSERT_TRUE(waitUntil(
        [&] {
            return pageView->isAncestorOf(QApplication::focusWidget()) ||
                   QApplication::focusWidget() == pageView;
        },
        5s))
        << "the keys are the page's";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 5s)) << "Escape closes the page";
    ASSERT_TRUE(
        waitUntil([&] { return chatOf(direct) && active<vexo::ComposePage>() == nullptr; }, 20s))
        << "back in the chat";
    // Long enough for an upload of a picture this small to have reached Bob.
    QTest::qWait(2000);
    EXPECT_EQ(bobsPhotos(), 0) << "nothing was sent";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

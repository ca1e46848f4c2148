/*
 * Runs the draw editor as a user would, sending synthetic mouse, wheel, touch, key and
 * input-method events to a hosted editor over a plain picture, then checks its layers, its view
 * and the flattened output. EditorFixture owns the fake clock, the media host and the editor host,
 * and its helpers turn source-pixel positions into view positions through the current camera.
 * Strokes are timed by the fake clock, so a drag advances it between moves and then runs frames
 * before results are read. Some tests go below the events and call layers, scene painters or pure
 * functions directly.
 */
#include "tests/support/editor_host.h"
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/gesture_host.h"
#include "vexo/src/media/editors/brush_size_slider.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/draw_editor_controls.h"
#include "vexo/src/media/editors/entity_gestures.h"
#include "vexo/src/media/editors/entity_menu.h"
#include "vexo/src/media/editors/text_edit_overlay.h"
#include "vexo/src/media/editors/text_entity_painter.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

using tovik::test::DrawEditorHost;
using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Opaque, with channels 64, 96 and 128, so an untouched pixel differs from the stroke colours, the
// white pill and the black label text.
const QRgb kSource = 0xFF406080;

QImage plain(QSize size = {800, 600}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kSource));
    return image;
}

// Searches the whole subtree by dynamic_cast, which works for classes without their own
// meta-object. The first match wins, and the result is null when there is none; the fixture's
// accessors dereference it at once, so they need the widget to exist.
template <typename T> T* findChild(QWidget& parent) {
    for (QWidget* child : parent.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            return typed;
        }
    }
    return nullptr;
}

// Member order matters: the clock and the media host are built before the editor and destroyed
// after it, so they outlive everything the editor does.
struct EditorFixture {
    FakeTime time;
    ScopedMediaHost mediaHost;
    std::unique_ptr<DrawEditorHost> host;

    // prepareCrop goes to the opening call, so a test can have a crop in place before the editor
    // is first shown. Events are processed after show() so that pending layout is done before a
    // test reads geometry.
    explicit EditorFixture(std::function<void(CropImageLayer&)> prepareCrop = {})
        : host(DrawEditorHost::open(plain(), QSize(1000, 900), std::move(prepareCrop))) {
        host->show();
        QCoreApplication::processEvents();
    }

    DrawEditorControls& controls() { return *dynamic_cast<DrawEditorControls*>(&host->controls()); }
    QWidget& surface() { return *findChild<DrawEditorSurface>(host->presenter()); }
    TextEditOverlay& overlay() { return *findChild<TextEditOverlay>(host->presenter()); }
    // Uses the camera as it is at the call, so a view point taken before a zoom or pan must not be
    // assumed to match the same source point later. Rounding to whole view pixels is why some
    // tests compare positions with a tolerance.
    QPoint toView(QPointF source) const { return host->camera().value().map(source).toPoint(); }

    void tap(QWidget& widget, QPoint at) {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    void tapTouch(Touch* touch) { tap(*touch, touch->rect().center()); }
    void chooseBrush(BrushType brush) {
        BrushTypePicker& picker = controls().drawControls().picker();
        tap(picker, picker.cellOf(brush).center().toPoint() + QPoint(0, 40));
    }
    // A mouse drag through source points, 20 ms between events.
    void drag(const std::vector<QPointF>& source) {
        // The list must not be empty. The first point is the press, the others are moves, and the
        // release repeats the last point with no time passing after its move.
        QWidget& target = surface();
        QTest::mousePress(&target, Qt::LeftButton, Qt::NoModifier, toView(source.front()));
        for (std::size_t i = 1; i < source.size(); ++i) {
            time.advance(20ms);
            const QPointF at = toView(source[i]);
            // Built by hand so that it has the form of a move during a drag: no button changed,
            // but the left one is held.
            QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &move);
        }
        QTest::mouseRelease(&target, Qt::LeftButton, Qt::NoModifier, toView(source.back()));
        runFrames(500ms);
    }
    // Rounds up to whole 16 ms frames: 400 ms is exactly 25 frames, while 500 ms takes 32 and
    // advances 512 ms.
    void runFrames(std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 16ms) {
            time.frame(16ms);
        }
        QCoreApplication::processEvents();
    }
};

TEST(DrawEditorHost, AStrokePerBrushALabelAndDoneGiveTheOutput) {
    EditorFixture f;
    // Each horizontal stroke has its own row, so a pixel sampled on that row shows a single brush.
    // The eraser's 0 is a placeholder, since its branch below uses its own points.
    const std::vector<std::pair<BrushType, double>> strokes{{BrushType::pen, 80},
                                                            {BrushType::arrow, 160},
                                                            {BrushType::marker, 240},
                                                            {BrushType::neon, 480},
                                                            {BrushType::eraser, 0}};
    for (const auto& [brush, y] : strokes) {
        f.chooseBrush(brush);
        ASSERT_EQ(f.host->drawing().brush(), brush);
        if (brush == BrushType::eraser) {
            // Down across the pen's line at x = 300.
            f.drag({{300, 40}, {300, 70}, {300, 100}, {300, 130}});
        } else {
            f.drag({{100, y}, {200, y}, {300, y}, {400, y}, {500, y}, {600, y}});
        }
    }
    // The eraser's pass is stored as a stroke like the others, hence five and not four.
    ASSERT_EQ(f.host->drawing().strokes().size(), 5u);

    // Text: a label in the middle of the picture, typed in place, then done twice (the edit,
    // then the tool).
    f.tapTouch(f.controls().drawControls().actionRow().textSegment());
    ASSERT_TRUE(f.host->entities().editingId());
    QTextEdit* field = f.overlay().field();
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, "Hi");
    // The entity follows the field on each edit, before Done is pressed.
    EXPECT_EQ(f.host->entities().editingEntity()->text, "Hi");
    f.tapTouch(f.controls().textControls().actionRow().doneButton());
    EXPECT_FALSE(f.host->entities().editingId());
    f.tapTouch(f.controls().textControls().actionRow().doneButton());
    ASSERT_TRUE(f.host->isClosed());
    ASSERT_TRUE(f.host->output());
    const QImage& out = *f.host->output();
    ASSERT_EQ(out.size(), QSize(800, 600));

    // The output has the size of the source, so these are source coordinates. x = 450 lies inside
    // every horizontal stroke and well away from the eraser's path at x = 300.
    EXPECT_EQ(out.pixel(450, 80), 0xFFFF3B30u) << "pen";
    EXPECT_EQ(out.pixel(300, 80), kSource) << "erased down to the picture";
    EXPECT_EQ(out.pixel(450, 160), 0xFFFF9500u) << "arrow";
    const QColor marker = QColor::fromRgba(out.pixel(450, 240));
    const QColor source = QColor::fromRgba(kSource);
    // Red 255 at half alpha over the picture's 64 gives (255 + 64) / 2 = 159; the margin of 3
    // absorbs rounding in the blend.
    EXPECT_NEAR(marker.red(), (0xFF + source.red()) / 2, 3) << "half-alpha marker";
    EXPECT_EQ(out.pixel(450, 480), 0xFFFFFFFFu) << "neon's white core";
    EXPECT_EQ(out.pixel(450, 380), kSource) << "between the strokes";
    // The label sits in the middle: its white pill and its black text on the row through it.
    const TextEntity& label = f.host->entities().entities().front();
    EXPECT_NEAR(label.position.x(), 400, 1);
    // Counts pixels along one row instead of checking fixed positions, because glyph shapes depend
    // on the font. Ink needs all three channels below 60, which the bare picture cannot meet as
    // its lowest channel is 64.
    int pill = 0;
    int ink = 0;
    for (int x = 300; x < 500; ++x) {
        const QRgb px = out.pixel(x, qRound(label.position.y()));
        pill += px == 0xFFFFFFFFu ? 1 : 0;
        ink += qRed(px) < 60 && qGreen(px) < 60 && qBlue(px) < 60 ? 1 : 0;
    }
    EXPECT_GT(pill, 10);
    EXPECT_GT(ink, 3);
}

TEST(DrawEditorHost, CancelRestoresStrokesAndLabelsOfTheOpening) {
    EditorFixture f;
    f.drag({{100, 100}, {200, 100}, {300, 100}});
    f.tapTouch(f.controls().drawControls().actionRow().cancelButton());
    f.runFrames(400ms);
    EXPECT_TRUE(f.host->isClosed());
    EXPECT_FALSE(f.host->output());
    // The editor opened without strokes, so going back to the opening state means an empty list.
    EXPECT_TRUE(f.host->drawing().strokes().empty());
}

TEST(DrawEditorHost, CtrlWheelZoomsWithoutDrawingAndKeepsSourceThickness) {
    EditorFixture f;
    QWidget& surface = f.surface();
    const QPointF at = f.toView({400, 300});
    // The clock stands still between these wheel events, so all 20 notches belong to one gesture
    // and run into its zoom limit. Only the advance after the loop ends the gesture.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent wheel(at, surface.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&surface, &wheel);
    }
    f.time.advance(GestureHost::kWheelGestureEnd);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.host->drawing().strokes().empty());
    EXPECT_DOUBLE_EQ(f.host->tool().viewer().value().m11(), 4.0) << "at most 4× a gesture";

    // Zoomed in four times, a stroke keeps its thickness in source pixels.
    const double thickness = f.host->drawing().currentThickness() / f.host->camera().value().m11();
    // Presses at the view point computed before the zoom. It still hits source (400, 300) because
    // the zoom keeps the point under the cursor fixed, which the dot's position below confirms.
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_EQ(f.host->drawing().strokes().size(), 1u);
    EXPECT_DOUBLE_EQ(f.host->drawing().strokes()[0].thickness, thickness);
    const QPointF dot = f.host->drawing().strokes()[0].points[0].position;
    EXPECT_NEAR(dot.x(), 400, 0.5);
    EXPECT_NEAR(dot.y(), 300, 0.5);
}

TEST(DrawEditorHost, ASecondFingerDiscardsTheStrokeAndPans) {
    EditorFixture f;
    QWidget& surface = f.surface();
    // Static, so the touch device is registered once even if the test is repeated in the same
    // process.
    static QPointingDevice* screen = QTest::createTouchDevice();
    const QPoint a = f.toView({300, 300});
    // The sequence returned by touchEvent sends its event when the temporary dies at the end of
    // the statement, so each statement is one touch event.
    QTest::touchEvent(&surface, screen).press(0, a);
    f.time.advance(20ms);
    QTest::touchEvent(&surface, screen).move(0, a + QPoint(40, 0));
    // With one finger the movement is an ordinary stroke in progress; this proves there is
    // something for the second finger to discard.
    EXPECT_FALSE(f.host->drawing().currentPoints().empty());
    f.time.advance(20ms);
    // The first finger is listed as stationary because a touch event describes every finger that
    // is still down.
    QTest::touchEvent(&surface, screen).stationary(0).press(1, a + QPoint(40, 100));
    f.time.advance(20ms);
    // The fingers go from 100 to 140 pixels apart here, so this step spreads as well as shifts.
    // The next one moves both by (40, 20), a pure pan.
    QTest::touchEvent(&surface, screen).move(0, a + QPoint(80, 0)).move(1, a + QPoint(80, 140));
    EXPECT_TRUE(f.host->drawing().currentPoints().empty());
    f.time.advance(20ms);
    QTest::touchEvent(&surface, screen).move(0, a + QPoint(120, 20)).move(1, a + QPoint(120, 160));
    QTest::touchEvent(&surface, screen)
        .release(0, a + QPoint(120, 20))
        .release(1, a + QPoint(120, 160));
    QCoreApplication::processEvents();
    // Lifting both fingers must not bring the discarded stroke back as a finished one.
    EXPECT_TRUE(f.host->drawing().strokes().empty());
    EXPECT_NE(f.host->tool().viewer().value(), QTransform()) << "it panned";
}

TEST(DrawEditorHost, LabelsMoveAndGoByTheirMenu) {
    EditorFixture f;
    EntityLayer& entities = f.host->entities();
    TextEntity e;
    e.id = TextEntity::nextId();
    e.text = "Move me";
    e.position = {400, 300};
    e.width = 400;
    // Inserting also opens the text edit. Ending it and deselecting leaves the label idle, so the
    // selection checked below can come only from the press.
    entities.insertAndEdit(e);
    entities.endEdit();
    entities.deselect();

    // A press on the label selects it (the text panel shows) and a drag moves it.
    QWidget& surface = f.surface();
    const QPoint centre = f.toView({400, 300});
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(entities.selectedId(), e.id);
    for (int step = 1; step <= 5; ++step) {
        const QPointF at = centre + QPointF(10 * step, 0);
        QMouseEvent move(QEvent::MouseMove, at, surface.mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface, &move);
    }
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, centre + QPoint(50, 0));
    const double s = f.host->camera().value().m11();
    // The label moves by the drag's distance, not to the pointer, and view pixels are divided by
    // the camera scale: at a scale of 1.25, 50 view pixels would be 40 source pixels. The tight
    // tolerance also means no part of the drag is lost to a start threshold.
    EXPECT_NEAR(entities.byId(e.id)->position.x(), 400 + 50 / s, 1e-6);
    EXPECT_TRUE(f.host->drawing().strokes().empty()) << "the label took the drag";
    EXPECT_TRUE(f.controls().textControls().isVisible());

    // A right click on it opens the menu; Delete removes it.
    const QPoint moved = f.toView(entities.byId(e.id)->position);
    QTest::mouseClick(&surface, Qt::RightButton, Qt::NoModifier, moved);
    auto* menu = findChild<EntityMenu>(f.host->presenter());
    ASSERT_NE(menu, nullptr);
    // Takes the first Touch in the menu, so this relies on Delete coming first among its children.
    Touch* remove = findChild<Touch>(*menu);
    ASSERT_NE(remove, nullptr);
    f.tapTouch(remove);
    EXPECT_EQ(entities.byId(e.id), nullptr);
    // With the selected label gone, the panel returns from text to drawing.
    EXPECT_TRUE(f.controls().drawControls().isVisible());
}

TEST(DrawControlsTest, DrawSegmentUndoesOnlyWithStrokesAndKeysFollow) {
    EditorFixture f;
    Touch* draw = f.controls().drawControls().actionRow().drawSegment();
    const QPoint centre = draw->rect().center();
    QTest::mousePress(draw, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(draw->isPressed()) << "no feedback without strokes";
    QTest::mouseRelease(draw, Qt::LeftButton, Qt::NoModifier, centre);
    f.drag({{100, 100}, {200, 100}});
    f.drag({{100, 200}, {200, 200}});
    QTest::mousePress(draw, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(draw->isPressed());
    QTest::mouseRelease(draw, Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
    // A tap on the segment takes back one stroke, the latest; Ctrl+Z then removes the other.
    EXPECT_EQ(f.host->drawing().strokes().size(), 1u);
    QTest::keyClick(f.host.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.host->drawing().strokes().empty());
}

TEST(DrawControlsTest, SliderMapsAndFollowsTheBrush) {
    struct Case {
        double y;
        double value;
    };
    // The track runs from y = 12 (value 1) down to y = 208 (value 0), so 110 gives (208 - 110) /
    // 196 = 0.5. Positions beyond either end, such as 0 and 220, are clamped.
    for (const Case c : {Case{12, 1}, Case{208, 0}, Case{110, 0.5}, Case{0, 1}, Case{220, 0}}) {
        EXPECT_DOUBLE_EQ(BrushSizeSlider::valueAt(c.y), c.value) << c.y;
    }
    EditorFixture f;
    BrushSizeSlider& slider = *findChild<BrushSizeSlider>(f.host->presenter());
    EXPECT_EQ(slider.colour(), f.host->drawing().currentColor());
    f.chooseBrush(BrushType::eraser);
    // For the eraser the slider shows the host's on-media colour instead of the drawing colour.
    EXPECT_EQ(slider.colour(), f.mediaHost.host.onMedia());
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(11, 12));
    EXPECT_DOUBLE_EQ(f.host->drawing().normalizedThickness(), 1.0);
    f.chooseBrush(BrushType::pen);
    // The click above set the eraser to full size; the pen still has its own starting value.
    EXPECT_DOUBLE_EQ(f.host->drawing().normalizedThickness(), 0.25) << "per brush";
}

TEST(TextEditOverlayTest, EditingStartsWithTheCursorAtTheEnd) {
    EditorFixture f;
    TextEntity e;
    e.id = TextEntity::nextId();
    e.text = "Hello";
    e.position = {400, 300};
    e.width = 500;
    f.host->entities().insertAndEdit(e);
    f.host->entities().endEdit();
    f.host->entities().beginEdit(e.id);
    QTextEdit* field = f.overlay().field();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->toPlainText(), "Hello");
    // Position 5 is just after the last letter of "Hello".
    EXPECT_EQ(field->textCursor().position(), 5);
    EXPECT_FALSE(field->textCursor().hasSelection());

    // Cleared, then a tap on the dimmed picture: the label goes.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // An emptied label still exists while it is being edited; it is removed when the tap below
    // ends the edit.
    EXPECT_EQ(f.host->entities().byId(e.id)->text, "");
    f.tap(f.overlay(), QPoint(5, 5));
    EXPECT_EQ(f.host->entities().byId(e.id), nullptr);
    EXPECT_FALSE(f.overlay().isVisible());
}

TEST(TextEditOverlayTest, InputMethodTextArrivesWhenCommitted) {
    EditorFixture f;
    f.tapTouch(f.controls().drawControls().actionRow().textSegment());
    QTextEdit* field = f.overlay().field();
    const QString id = *f.host->entities().editingId();
    // Preedit text is shown in the field but is not part of its document until committed, so the
    // entity must stay empty during composition.
    QInputMethodEvent preedit(QStringLiteral("zhongwen"), {});
    QApplication::sendEvent(field, &preedit);
    EXPECT_EQ(f.host->entities().byId(id)->text, "") << "nothing before the commit";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(f.host->entities().byId(id)->text, QStringLiteral("中文"));
}

TEST(TextEditOverlayTest, ATooTallKeyboardLeavesAZeroHeightBand) {
    // The height is what remains after the three insets: 800 - 20 - 200 - 100 = 480. With a
    // keyboard of 5000 the result would be negative, so it is clamped to 0 and the top stays at
    // 20.
    EXPECT_EQ(textEditFieldBand({400, 800}, 20, 200, 100), QRectF(0, 20, 400, 480));
    EXPECT_EQ(textEditFieldBand({400, 800}, 20, 200, 5000), QRectF(0, 20, 400, 0));
    EditorFixture f;
    // Set before the edit opens, so the overlay's first layout already sees the oversized
    // keyboard.
    f.mediaHost.host.fakeInsets.keyboard = 5000;
    f.tapTouch(f.controls().drawControls().actionRow().textSegment());
    EXPECT_DOUBLE_EQ(f.overlay().fieldBand().height(), 0);
    // Even with no room the field is placed around the band's top edge instead of being pushed far
    // off by the keyboard's height.
    EXPECT_NEAR(f.overlay().field()->geometry().center().y(), f.overlay().fieldBand().top(), 30);
}

TEST(DrawScenes, TheDrawSceneHidesStrokesOutsideTheCropTheCropSceneShowsThem) {
    // The crop keeps the left half; a stroke on the right half.
    EditorFixture f([](CropImageLayer& crop) { crop.setCrop(QRectF(0, 0, 400, 600)); });
    ASSERT_TRUE(f.host->crop().hasAppliedEdits());
    DrawImageLayer& drawing = f.host->drawing();
    // Strokes are added straight to the layer, since this test is about painting and not gestures.
    // Each has a single point and paints as a dot.
    drawing.beginStroke({600, 300}, 1);
    drawing.endStroke();
    drawing.setBrushType(BrushType::pen);
    drawing.beginStroke({200, 300}, 1);
    drawing.endStroke();

    const QSize area(1000, 700);
    // Scale 1 with an offset of (100, 50), so source (200, 300) is painted at (300, 350) and
    // source (600, 300) at (700, 350).
    const QTransform camera(1, 0, 0, 1, 100, 50);
    CropCamera cropCamera(camera);
    ViewerCamera viewer;
    // Each scene gets a fresh black image, so a pixel that the scene leaves alone reads as opaque
    // black and nothing carries over between the two renders.
    const auto render = [&](ScenePainter& scene) {
        QImage out(area, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.paint(painter, QSizeF(area));
        return out;
    };
    DrawScenePainter drawScene(cropCamera, &f.host->crop(), drawing, &f.host->entities(), viewer);
    const QImage drawn = render(drawScene);
    EXPECT_EQ(drawn.pixel(camera.map(QPointF(200, 300)).toPoint()), 0xFFFF3B30u);
    EXPECT_EQ(drawn.pixel(camera.map(QPointF(600, 300)).toPoint()), 0xFF000000u) << "hidden";
    // The crop clips the painting only; the layer keeps both strokes, so the one outside can show
    // again in the crop scene.
    EXPECT_EQ(drawing.strokes().size(), 2u) << "but kept";

    CropScenePainter cropScene(cropCamera, f.host->crop(), &drawing, &f.host->entities());
    const QImage cropped = render(cropScene);
    EXPECT_EQ(cropped.pixel(camera.map(QPointF(600, 300)).toPoint()), 0xFFFF3B30u)
        << "unclipped in the crop scene";
}

} // namespace TOVIK_UNITY_ID
} // namespace

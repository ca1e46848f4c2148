/*
 * Drives an EntityLayer of text labels on a 1000 × 800 image through edits, hits and painting, and
 * checks the gesture maths beside it. A label enters through insertAndEdit, which leaves an edit
 * open; endEdit keeps it selected, or removes it when its text is empty, and cancelEdit goes back
 * to the state before that edit. Colour changes go to the selected label if there is one and to
 * the layer's own look otherwise. Positions are in image pixels, while the frame's hit margin is
 * measured in view pixels.
 */
#include "tests/support/fake_media_host.h"
#include "vexo/src/media/editors/entity_gestures.h"
#include "vexo/src/media/editors/entity_layer.h"
#include "vexo/src/media/editors/text_entity_painter.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <numbers>

using tovik::test::ScopedMediaHost;
using namespace vexo;

namespace {
namespace TOVIK_UNITY_ID {

const QSizeF kImage(1000, 800);

TextEntity labelAt(QString id, QPointF position, QString text = "Label") {
    TextEntity e;
    e.id = std::move(id);
    e.text = std::move(text);
    e.position = position;
    e.width = 300;
    return e;
}

struct LayerFixture {
    ScopedMediaHost host;
    EntityLayer layer{kImage};
    int notifications = 0;
    // Subscribing needs both the layer and the counter, so this member comes after them; the
    // destructor body unsubscribes while they still exist.
    Unsubscribe unsubscribe = subscribe(layer, [this] { ++notifications; });
    ~LayerFixture() { unsubscribe(); }
};

TEST(EntityLayerEdits, EndingAndCancellingEdits) {
    struct Case {
        const char* name;
        bool inserted;
        QString typed;
        bool cancel;
        std::optional<QString> left; // the label's text afterwards, none when removed
    };
    const std::vector<Case> cases{
        {"an emptied label goes when its edit ends", false, "", false, std::nullopt},
        {"a typed label stays", true, "Hi", false, QString("Hi")},
        {"cancelling an inserted label removes it", true, "Hi", true, std::nullopt},
        {"cancelling an existing one restores it", false, "changed", true, QString("Label")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerFixture f;
        if (c.inserted) {
            f.layer.insertAndEdit(labelAt("a", {500, 400}, ""));
        } else {
            f.layer.insertAndEdit(labelAt("a", {500, 400}));
            f.layer.endEdit();
            // The first edit is closed and a second one opened, so a cancel now returns to the
            // label as it stood instead of removing it.
            f.layer.beginEdit("a");
        }
        f.layer.update("a", [&](TextEntity& e) {
            e.text = c.typed;
            // Moves the label as well, to show that a cancel brings back the position and not just
            // the text.
            e.position = QPointF(10, 10);
        });
        c.cancel ? f.layer.cancelEdit() : f.layer.endEdit();
        EXPECT_FALSE(f.layer.editingId());
        const TextEntity* e = f.layer.byId("a");
        ASSERT_EQ(e != nullptr, c.left.has_value());
        if (e == nullptr) {
            EXPECT_FALSE(f.layer.selectedId()) << "the selection goes with it";
        } else {
            EXPECT_EQ(e->text, *c.left);
            if (c.cancel) {
                EXPECT_EQ(e->position, QPointF(500, 400));
            }
        }
    }
}

TEST(EntityLayerEdits, ColourAndStyleChangesTouchOnlyTheSelection) {
    LayerFixture f;
    f.layer.insertAndEdit(labelAt("a", {300, 300}));
    f.layer.endEdit();
    // Ending the edit leaves "a" selected, so the colour goes to that label and the layer's own
    // stays white.
    f.layer.setColour(Qt::red);
    f.layer.cycleStyle();
    f.layer.toggleAlignment();
    f.layer.setFontSize(0.3);
    EXPECT_EQ(f.layer.byId("a")->colour, QColor(Qt::red));
    EXPECT_EQ(f.layer.byId("a")->style, TextEntityStyle::semi);
    EXPECT_EQ(f.layer.byId("a")->align, TextEntityAlign::right);
    EXPECT_EQ(f.layer.colour(), QColor(Qt::white)) << "new labels keep the layer's colour";
    EXPECT_EQ(f.layer.activeColour(), QColor(Qt::red));
    f.layer.deselect();
    EXPECT_EQ(f.layer.activeColour(), QColor(Qt::white));
    f.layer.setColour(Qt::green);
    EXPECT_EQ(f.layer.colour(), QColor(Qt::green));
    EXPECT_EQ(f.layer.byId("a")->colour, QColor(Qt::red));
}

TEST(EntityLayerEdits, SnapshotRestoresLabelsAndTheirLook) {
    LayerFixture f;
    f.layer.insertAndEdit(labelAt("a", {300, 300}));
    f.layer.endEdit();
    f.layer.saveSnapshot();
    f.layer.remove("a");
    // With "a" removed there is no label to take this, so it changes the layer's own style, which
    // the restore has to bring back to filled.
    f.layer.cycleStyle();
    // Its edit is still open at the restore, which therefore has to end it as well as drop the
    // label.
    f.layer.insertAndEdit(labelAt("b", {300, 300}));
    f.layer.restoreSnapshot();
    ASSERT_EQ(f.layer.entities().size(), 1u);
    EXPECT_EQ(f.layer.entities()[0].id, "a");
    EXPECT_EQ(f.layer.style(), TextEntityStyle::filled);
    EXPECT_FALSE(f.layer.editingId());
}

TEST(EntityLayerHits, TheUpperWinsAndTheFrameKeepsTheSelected) {
    LayerFixture f;
    f.layer.insertAndEdit(labelAt("lower", {500, 400}));
    f.layer.endEdit();
    f.layer.insertAndEdit(labelAt("upper", {520, 400}));
    f.layer.endEdit();
    // The labels are 300 wide and 20 apart, so (510, 400) lies in both and the one added later
    // wins.
    ASSERT_NE(f.layer.hitTest({510, 400}), nullptr);
    EXPECT_EQ(f.layer.hitTest({510, 400})->id, "upper");
    f.layer.select("lower");
    // The same point now belongs to the selected label's frame, so a selected label can be grabbed
    // under another one.
    EXPECT_EQ(f.layer.hitTestSelection({510, 400}, 1), EntitySelectionHit::frame);
}

TEST(EntityLayerHits, HandlesAndTheFrameScaleWithTheView) {
    LayerFixture f;
    TextEntity e = labelAt("a", {500, 400});
    e.rotation = std::numbers::pi / 2; // its x axis points down
    f.layer.insertAndEdit(e);
    f.layer.endEdit();
    const QRectF bounds = f.layer.boundsOf(*f.layer.byId("a"));
    struct Case {
        double s;
        double along; // beyond the bounds in the label's own y
        std::optional<EntitySelectionHit> hit;
    };
    // Times s the distances are 21, 23, 21, 23 and 21.5. The frame's reach is constant in view
    // pixels, ending between 21.5 and 23, and so shrinks in image pixels as the view zooms in.
    for (const Case c : {Case{1, 21, EntitySelectionHit::frame}, Case{1, 23, std::nullopt},
                         Case{2, 10.5, EntitySelectionHit::frame}, Case{2, 11.5, std::nullopt},
                         Case{0.5, 43, EntitySelectionHit::frame}}) {
        SCOPED_TRACE(c.s);
        // Local (0, bottom + along) lies, turned a quarter, to the left of the centre.
        const QPointF source(500 - (bounds.bottom() + c.along), 400);
        EXPECT_EQ(f.layer.hitTestSelection(source, c.s), c.hit);
    }
    // The right handle at local (right, 0): below the centre.
    EXPECT_EQ(f.layer.hitTestSelection({500, 400 + bounds.right()}, 1),
              EntitySelectionHit::rightHandle);
    EXPECT_EQ(f.layer.hitTestSelection({500, 400 + bounds.left()}, 1),
              EntitySelectionHit::leftHandle);
}

TEST(EntityGesturesMath, MovesPinchesAndHandles) {
    // In order: where the pointer began, the label's position, scale and rotation, and its width
    // at scale 1.
    const EntityGestureStart start{{100, 100}, {200, 200}, 1.0, 0.0, 300};
    const EntityPose moved = movedEntityPose(start, {130, 90}, 2.0, 0.5);
    EXPECT_EQ(moved.position, QPointF(230, 190));
    EXPECT_DOUBLE_EQ(moved.scale, 2.0);
    EXPECT_DOUBLE_EQ(moved.rotation, 0.5);
    EXPECT_DOUBLE_EQ(movedEntityPose(start, {100, 100}, 0.001, 0).scale, 0.01);

    // The right handle at (350, 200) dragged outwards by d = 40 along the label's x axis.
    const EntityGestureStart handle{{350, 200}, {200, 200}, 1.0, 0.0, 300};
    // The centre stays put, so 40 px on one side widen the label by 80: 380 / 300 is a scale of
    // about 1.267.
    const EntityPose grown = handleEntityPose(handle, {390, 200}, false);
    EXPECT_DOUBLE_EQ(grown.scale * 300, 300 + 2 * 40);
    EXPECT_DOUBLE_EQ(grown.rotation, 0);
    EXPECT_EQ(grown.position, QPointF(200, 200));
    // The same on a label turned a quarter: its x axis points down.
    const EntityGestureStart turned{{200, 350}, {200, 200}, 1.0, std::numbers::pi / 2, 300};
    const EntityPose grownTurned = handleEntityPose(turned, {200, 390}, false);
    EXPECT_NEAR(grownTurned.scale * 300, 380, 1e-9);
    EXPECT_NEAR(grownTurned.rotation, std::numbers::pi / 2, 1e-12);
    // Dragging the left handle across the centre floors the scale.
    const EntityGestureStart left{{50, 200}, {200, 200}, 1.0, 0.0, 300};
    // The pointer goes 350 px inwards from a half width of 150, which would leave -200; the floor
    // gives 0.01 instead of a negative scale.
    EXPECT_DOUBLE_EQ(handleEntityPose(left, {400, 200}, true).scale, 0.01);
}

TEST(EntityGesturesMath, ViewScaleIncludesTheCropZoom) {
    const QTransform camera(0.5, 0, 0, 0.5, 0, 0);
    const QTransform viewer(2, 0, 0, 2, 0, 0);
    EXPECT_DOUBLE_EQ(entityViewScale(camera, viewer, nullptr), 1.0);
    CropImageLayer crop(QImage(1000, 800, QImage::Format_ARGB32_Premultiplied));
    UserTransform t;
    t.scale = 1.5;
    t.gestureScale = 2;
    t.rotation = 0.2; // a turn: the crop holds an edit
    crop.setImageTransform(t);
    ASSERT_TRUE(crop.hasAppliedEdits());
    // 0.5 * 2 from the two transforms times 1.5 * 2 from the crop; the turn of 0.2 adds no scale.
    EXPECT_DOUBLE_EQ(entityViewScale(camera, viewer, &crop), 3.0);
}

TEST(EntityLayerPaint, TheEditedLabelIsNotPainted) {
    LayerFixture f;
    f.layer.insertAndEdit(labelAt("a", {500, 400}));
    // Paints into a fresh transparent image and looks at the pixel under the label's centre, so
    // ink there can come from the label alone.
    const auto inked = [&] {
        QImage out(kImage.toSize(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        f.layer.paintEntitiesOnly(painter, kImage);
        painter.end();
        return qAlpha(out.pixel(500, 400)) > 0;
    };
    EXPECT_FALSE(inked());
    f.layer.endEdit();
    EXPECT_TRUE(inked());
}

} // namespace TOVIK_UNITY_ID
} // namespace

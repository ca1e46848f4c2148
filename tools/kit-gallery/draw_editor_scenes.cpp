// The draw editor in every look, narrow and wide, as the editor test host opens it over a photo:
// a stroke of every brush with the draw controls, the four looks of a label with the text
// controls, and a Chinese label being typed.

#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/editor_host.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/draw_editor_controls.h"
#include "vexo/src/media/editors/text_edit_overlay.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

#include <array>
#include <cmath>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// A hillside under a pale sky: light and dark parts, so every brush and look shows on one.
QImage drawPhoto() {
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(0x93, 0xC5, 0xFD));
    sky.setColorAt(0.6, QColor(0xE0, 0xF2, 0xFE));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x16, 0x65, 0x34));
    // Both hill ellipses have their centres below the 1200 px bottom edge, so only their upper
    // arcs show. This one peaks at 1300 - 560 = 740, just under the last gradient stop at 0.6 *
    // 1200 = 720; the other peaks at 830.
    painter.drawEllipse(QPointF(400, 1300), 1000, 560);
    painter.setBrush(QColor(0x3F, 0x62, 0x12));
    painter.drawEllipse(QPointF(1400, 1250), 700, 420);
    return image;
}

// Searches the whole widget tree below `parent` and returns the first match, or null when there is
// none. The dynamic_cast goes by the C++ type, so T needs no meta-object of its own.
template <typename T> T* findIn(QWidget& parent) {
    for (QWidget* child : parent.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            return typed;
        }
    }
    return nullptr;
}

// Lays 24 points after the start, x running from 250 to 1400 and y staying within 60 of the given
// row. The clock moves 20 ms before each point, so the stroke takes 480 ms of fake time instead of
// landing in one instant.
void drawWave(FakeTime& time, vexo::DrawImageLayer& layer, double y, double zoom) {
    layer.beginStroke({200, y}, zoom);
    for (int i = 1; i <= 24; ++i) {
        time.advance(20ms);
        layer.addPoint({200 + i * 50.0, y + 60 * std::sin(i / 3.0)});
    }
    layer.endStroke();
}

// Clicks the middle of the control and then drains the event queue, so work the click posted has
// run before the caller reads the editor's state. `touch` must not be null.
void tapTouch(vexo::Touch* touch) {
    QTest::mouseClick(touch, Qt::LeftButton, Qt::NoModifier, touch->rect().center());
    QCoreApplication::processEvents();
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeDrawEditor(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Remembers whether this function put the media host in place, so that the end removes only
    // its own and leaves a caller's host installed.
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    const QImage photo = drawPhoto();
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 760)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            auto host = DrawEditorHost::open(photo, size);
            showActive(*host);
            auto& time = gallery.time();
            auto save = [&](const QString& scene) {
                gallery.save(QStringLiteral("draw-editor-%1-%2-%3").arg(scene, name, look.suffix),
                             grabImage(*host));
            };
            auto* controls = dynamic_cast<vexo::DrawEditorControls*>(&host->controls());
            vexo::DrawImageLayer& drawing = host->drawing();
            // The horizontal scale of the camera, read once before any drawing. The stroke
            // coordinates are the same for both window sizes; this factor is what differs between
            // them.
            const double zoom = host->camera().value().m11();
            double y = 150;
            for (vexo::BrushType brush : vexo::kBrushTypes) {
                drawing.setBrushType(brush);
                drawing.setNormalizedThickness(0.6);
                if (brush == vexo::BrushType::eraser) {
                    // A vertical stroke at x 800, the middle of the waves' span from 200 to 1400,
                    // running from y 80 to 80 + 12 * 70 = 920. That crosses rows at 150, 370, 590
                    // and 810. It leaves `y` alone, so the eraser takes up no row.
                    drawing.beginStroke({800, 80}, zoom);
                    for (int i = 1; i <= 12; ++i) {
                        time.advance(20ms);
                        drawing.addPoint({800, 80 + i * 70.0});
                    }
                    drawing.endStroke();
                } else {
                    drawWave(time, drawing, y, zoom);
                    y += 220;
                }
            }
            // Fixes the selected brush for the picture, which would otherwise depend on whichever
            // brush ends kBrushTypes.
            drawing.setBrushType(vexo::BrushType::neon);
            runFrames(time, 600ms);
            save(QStringLiteral("brushes"));

            // The four looks, the last one selected, in text mode.
            vexo::EntityLayer& entities = host->entities();
            const std::array<vexo::TextEntityStyle, 4> styles{
                vexo::TextEntityStyle::regular, vexo::TextEntityStyle::filled,
                vexo::TextEntityStyle::semi, vexo::TextEntityStyle::stroke};
            for (std::size_t i = 0; i < styles.size(); ++i) {
                // Each pass has to begin in draw mode, since it taps the text segment of the draw
                // controls.
                tapTouch(controls->drawControls().actionRow().textSegment());
                // The tap above must already have opened a label for editing: the id is
                // dereferenced at once, and the update needs it to reach that label.
                const QString id = *entities.editingId();
                entities.update(id, [&](vexo::TextEntity& e) {
                    e.text = look.chinese ? QStringLiteral("你好 %1").arg(i + 1)
                                          : QStringLiteral("Hello %1").arg(i + 1);
                    e.style = styles[i];
                    // Every second palette colour, so entries 0, 2, 4 and 6 are used and the
                    // palette needs at least seven. The labels stand 240 apart, at y 200, 440, 680
                    // and 920.
                    e.colour = QColor::fromRgba(vexo::kDrawPalette[i * 2]);
                    e.position = QPointF(800, 200 + i * 240.0);
                });
                tapTouch(controls->textControls().actionRow().doneButton());
                // Goes back to draw mode for the next label, but not after the last, which leaves
                // the text controls up for the picture and for the tap that starts the Chinese
                // label.
                if (i + 1 < styles.size()) {
                    tapTouch(controls->textControls().actionRow().drawSegment());
                }
            }
            runFrames(time, 300ms);
            save(QStringLiteral("looks"));

            // A Chinese label being typed.
            tapTouch(controls->textControls().actionRow().textSegment());
            // The overlay is looked up under the presenter and exists only while a label is being
            // edited, so this has to follow the tap on the text segment.
            QTextEdit* field = findIn<vexo::TextEditOverlay>(host->presenter())->field();
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("今天天气真好"));
            // sendEvent delivers synchronously and does not take ownership, so the event can live
            // on the stack.
            QApplication::sendEvent(field, &commit);
            runFrames(time, 300ms);
            save(QStringLiteral("editing"));
            // The host goes before the queued events run. `controls`, `drawing` and `entities`
            // point into it and must not be used past here.
            host.reset();
            QCoreApplication::processEvents();
        }
    });
    if (ownHost) {
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery

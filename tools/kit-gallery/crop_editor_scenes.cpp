// The crop editor in every look, narrow and wide, as the editor test host opens it over a photo:
// at rest, touched (thirds grid, no backdrop), cut to 1:1, turned 15°, in the middle of the mirror
// swing, and mirrored.

#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/editor_host.h"
#include "tools/kit-gallery/gallery.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include <numbers>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// A sunset over water with a sun off the centre line, so that turns and mirrors show.
QImage cropPhoto() {
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(0.55, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFD, 0xE0, 0x47));
    painter.drawEllipse(QPointF(1100, 520), 130, 130);
    painter.setBrush(QColor(0x0F, 0x17, 0x2A));
    painter.drawRect(QRectF(0, 800, 1600, 400));
    painter.setBrush(QColor(0x33, 0x41, 0x55));
    painter.drawPolygon(QPolygonF({QPointF(0, 800), QPointF(380, 420), QPointF(700, 800)}));
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeCropEditor(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    const QImage photo = cropPhoto();
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 760)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            auto host = CropEditorHost::open(photo, size);
            showActive(*host);
            auto& time = gallery.time();
            auto& layer = host->layer();
            auto save = [&](const QString& scene) {
                gallery.save(QStringLiteral("crop-editor-%1-%2-%3").arg(scene, name, look.suffix),
                             grabImage(*host));
            };
            runFrames(time, 300ms);
            save(QStringLiteral("rest"));

            layer.beginInteraction();
            runFrames(time, 300ms);
            save(QStringLiteral("grid"));
            layer.endInteraction();
            runFrames(time, 1500ms);

            layer.setAspectRatio(1.0);
            runFrames(time, 1500ms);
            save(QStringLiteral("square"));

            layer.captureRotationFloor();
            layer.rotateCovered(15 * std::numbers::pi / 180, layer.rotationScaleFloor());
            runFrames(time, 600ms);
            save(QStringLiteral("turned"));

            layer.flipHorizontal();
            time.frame();
            time.frame(80ms);
            save(QStringLiteral("mid-flip"));
            runFrames(time, 400ms);
            save(QStringLiteral("mirrored"));
            // What waited on the last animations goes on once the loop turns, as the program's
            // would; the host goes first.
            host.reset();
            QCoreApplication::processEvents();
        }
    });
    if (ownHost) {
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery

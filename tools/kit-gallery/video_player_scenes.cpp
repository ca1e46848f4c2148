// The app's video player view showing a clip recorded upright on a phone: the host hands out its
// frames as stored (on their side) with one quarter turn, and the view turns them once, so the
// picture comes out upright. Narrow and wide, in every look. (The host's own player is pictured
// by its tests; the gallery sees only App.)

#include "app/core/design/design_colors.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/video/still_video_backend.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QLinearGradient>
#include <QPainter>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;

// An upright portrait scene: sky on top, a sun, hills below, an arrow pointing up.
QImage uprightScene(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(0.6, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFD, 0xE0, 0x47));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.25), size.width() * 0.12,
                        size.width() * 0.12);
    painter.setBrush(QColor(0x14, 0x53, 0x2D));
    painter.drawRect(QRectF(0, size.height() * 0.72, size.width(), size.height()));
    painter.setBrush(Qt::white);
    const double x = size.width() * 0.3;
    const QPointF arrow[] = {
        {x, size.height() * 0.18}, {x - 18, size.height() * 0.3}, {x + 18, size.height() * 0.3}};
    painter.drawPolygon(arrow, 3);
    painter.drawRect(QRectF(x - 5, size.height() * 0.3, 10, size.height() * 0.25));
    return image;
}

// The page the view sits on: the media screens' black, the view in the middle at the video's
// upright aspect ratio.
class PlayerPage final : public QWidget {
public:
    PlayerPage(vexo::XVideoPlayerController& controller, vexo::TextureRegistry& registry)
        : _controller(controller) {
        _view = new vexo::XVideoPlayerView(controller, this, &registry);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const auto& value = _controller.value();
        const bool turned = value.rotationQuarterTurns % 2 == 1;
        const double aspect = turned ? 1.0 / value.aspectRatio() : value.aspectRatio();
        QSizeF box(width(), width() / aspect);
        if (box.height() > height()) {
            box = QSizeF(height() * aspect, height());
        }
        _view->setGeometry(
            QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box)
                .toRect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), designColors().palette().scaffold);
    }

private:
    vexo::XVideoPlayerController& _controller;
    vexo::XVideoPlayerView* _view;
};

} // namespace TOVIK_UNITY_ID
} // namespace

void writeVideoPlayer(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    auto registry = std::make_shared<vexo::TextureRegistry>();
    auto texture = vexo::FrameMailbox::create(registry);
    // A portrait clip of 640 x 360 stored pixels, turned a quarter.
    vexo::test::StillVideoBackend host(
        vexo::XVideoPlayerMetadata{QSizeF(640, 360), vexo::Millis(12'000), 1});
    auto controller = vexo::XVideoPlayerController::file(QStringLiteral("/clip.mp4"), &host);
    runTask(controller->initialize());
    // Stored as the phone's sensor saw it: the upright scene turned back a quarter.
    const QImage stored = uprightScene({360, 640}).transformed(QTransform().rotate(-90));

    forEachLook([&](const PictureLook& look) {
        for (const bool wide : {false, true}) {
            PlayerPage page(*controller, *registry);
            page.resize(wide ? QSize(1000, 700) : QSize(390, 760));
            texture->push(stored);
            showActive(page);
            gallery.save(
                QStringLiteral("video-player-turned-%1-%2")
                    .arg(wide ? QStringLiteral("wide") : QStringLiteral("narrow"), look.suffix),
                grabImage(page));
        }
    });
}

} // namespace tovik::gallery

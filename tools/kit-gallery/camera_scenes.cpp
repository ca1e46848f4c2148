// The camera screen in every look, narrow (a page) and wide (a card over the scrim): taking a
// photo, in video mode with the microphone banner, recording, the background blurred, dimmed
// and stopped on its own, and the error of a machine without a camera; the live cell's preview
// alone; and the preview half way on its flight from the cell into the screen, over a stand-in for
// the picker's grid. The camera is a script whose preview texture shows a test card with its red
// mark on the left (mirrored in the preview, as a front camera's is).

#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/camera/scripted_effects.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/design.h"
#include "vexo/src/navi/screen_slot.h"

#include <QLinearGradient>
#include <QPainter>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

enum class Scene { photo, video, recording, blur, dim, stopped, error };

QString sceneName(Scene scene) {
    switch (scene) {
    case Scene::photo:
        return QStringLiteral("photo");
    case Scene::video:
        return QStringLiteral("video");
    case Scene::recording:
        return QStringLiteral("recording");
    case Scene::blur:
        return QStringLiteral("background-blur");
    case Scene::dim:
        return QStringLiteral("background-dim");
    case Scene::stopped:
        return QStringLiteral("background-stopped");
    case Scene::error:
        return QStringLiteral("error");
    }
    return {};
}

// The card's room the way the effect shows it: blurred (the camera's deviation of 18) or
// darkened to half, the card, standing in for the person, left as it is.
QImage cardWithBackground(const QImage& card, vexo::XCameraEffect effect) {
    QImage shown =
        effect == vexo::XCameraEffect::blur
            ? vexo::blurImage(card, 18, vexo::BlurEdge::clamp).convertToFormat(QImage::Format_RGB32)
            : card.copy();
    QPainter painter(&shown);
    if (effect == vexo::XCameraEffect::dim) {
        painter.fillRect(shown.rect(), QColor(0, 0, 0, 128));
    }
    const QRect person = cameraCardPerson();
    painter.drawImage(person.topLeft(), card.copy(person));
    return shown;
}

// The picker's grid as the flight passes over it: the sheet's colour and grey tiles, the first
// cell (where the camera's preview comes from) left empty.
class GridBackdrop final : public QWidget {
public:
    GridBackdrop(QRect cell, QWidget* parent) : QWidget(parent), _cell(cell) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), vexo::colors().scaffold());
        const int step = _cell.width() + 2;
        for (int y = _cell.top(); y < height(); y += step) {
            for (int x = _cell.left(); x < width(); x += step) {
                if (QPoint(x, y) != _cell.topLeft()) {
                    painter.fillRect(QRect(QPoint(x, y), _cell.size()), vexo::colors().fill());
                }
            }
        }
    }

private:
    QRect _cell;
};

// The camera screen opened from a cell in the lower left of the window, its route a fifth of
// the way in.
void writeFlightPicture(Gallery& gallery, vexo::FrameMailbox& texture, const QImage& card,
                        bool wide, const QString& name) {
    vexo::test::ScriptedCamera camera;
    vexo::CameraSession session(&camera);
    QWidget window;
    window.resize(wide ? QSize(1000, 760) : QSize(390, 760));
    const QRect cellRect(2, window.height() - 330, wide ? 164 : 128, wide ? 164 : 128);
    auto* backdrop = new GridBackdrop(cellRect, &window);
    backdrop->setGeometry(window.rect());
    showActive(window);
    vexo::CameraCellSource cell;
    cell.setRectReader([&]() -> std::optional<QRectF> {
        return QRectF(window.mapToGlobal(cellRect.topLeft()), cellRect.size());
    });
    vexo::CameraPage::Setup setup;
    setup.session = &session;
    setup.backend = &camera;
    setup.cell = &cell;
    auto page = std::make_shared<vexo::CameraPage>(std::move(setup));
    page->onPush();
    QWidget* view = page->buildPresenter(&window);
    view->setGeometry(window.rect());
    view->show();
    runFrames(gallery.time(), 100ms);
    vexo::ScreenSlot slot(page, 300ms, 0.2);
    page->buildTransition(slot);
    texture.push(card);
    runFrames(gallery.time(), 200ms);
    gallery.save(name, grabImage(window));
    page->pop();
    page->onRemoved();
    runTask(page->model().close());
    delete view;
    page->dispose();
    runTask(session.close());
}

} // namespace TOVIK_UNITY_ID
} // namespace

QRect cameraCardPerson() {
    return {520, 280, 300, 200};
}

// The test card: a warm room, a card, and the red mark on the left edge.
QImage cameraCard() {
    QImage card(QSize(1280, 720), QImage::Format_RGB32);
    QPainter painter(&card);
    QLinearGradient wall(0, 0, 0, 720);
    wall.setColorAt(0, QColor(0x6B, 0x8E, 0xA3));
    wall.setColorAt(1, QColor(0x3B, 0x4A, 0x52));
    painter.fillRect(card.rect(), wall);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xF5, 0xF5, 0xF0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(cameraCardPerson()), 16, 16);
    painter.fillRect(0, 0, 32, 720, QColor(220, 30, 30));
    return card;
}

void writeCameraScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    auto registry = std::make_shared<vexo::TextureRegistry>();
    vexo::setDefaultTextureRegistry(registry.get());
    auto texture = vexo::FrameMailbox::create(registry);
    const QImage card = cameraCard();

    forEachLook([&](const PictureLook& look) {
        for (const Scene scene : {Scene::photo, Scene::video, Scene::recording, Scene::blur,
                                  Scene::dim, Scene::stopped, Scene::error}) {
            for (const bool wide : {false, true}) {
                vexo::test::ScriptedEffects effects;
                vexo::test::ScriptedCamera camera;
                camera.microphoneGranted = false;
                if (scene == Scene::error) {
                    camera.cameras.clear();
                }
                vexo::CameraSession session(&camera);
                vexo::CameraPage::Setup setup;
                setup.session = &session;
                setup.backend = &camera;
                setup.effects = &effects;
                auto page = std::make_shared<vexo::CameraPage>(std::move(setup));
                QWidget window;
                window.resize(wide ? QSize(1000, 760) : QSize(390, 760));
                QWidget* view = page->buildPresenter(&window);
                view->setGeometry(window.rect());
                runTask(page->model().start());
                if (scene == Scene::video) {
                    page->model().setPhoto(false);
                } else if (scene == Scene::recording) {
                    runTask(page->model().takeVideo());
                }
                QImage preview = card;
                if (scene == Scene::blur || scene == Scene::dim || scene == Scene::stopped) {
                    const auto effect =
                        scene == Scene::dim ? vexo::XCameraEffect::dim : vexo::XCameraEffect::blur;
                    runTask(page->model().setBackground(effect));
                    if (scene == Scene::stopped) {
                        effects.announce({vexo::XCameraEffectPhase::failed, effect,
                                          page->model().effectGeneration(),
                                          QStringLiteral("processing_failed")});
                    } else {
                        preview = cardWithBackground(card, effect);
                    }
                }
                page->rebuildPresenter(*view);
                showActive(window);
                texture->push(preview);
                runFrames(gallery.time(), 400ms);
                QImage picture = grabImage(window);
                if (scene == Scene::error && !wide) {
                    // The narrow page is black but for the message: its middle band shows it.
                    picture = picture.copy(0, picture.height() / 2 - 110, picture.width(), 180);
                }
                gallery.save(QStringLiteral("camera-%1-%2-%3")
                                 .arg(sceneName(scene),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                      look.suffix),
                             picture);
                runTask(page->model().close());
                runTask(session.close());
            }
        }
        // The picker's live cell: the preview fitted into a square tile with its brackets.
        vexo::test::ScriptedCamera camera;
        vexo::CameraSession session(&camera);
        runTask(session.initialize());
        vexo::CameraThumb cell(session, vexo::CameraThumbLook::cell());
        cell.resize(180, 180);
        showActive(cell);
        texture->push(card);
        runFrames(gallery.time(), 200ms);
        gallery.save(QStringLiteral("camera-cell-%1").arg(look.suffix), grabImage(cell));
        runTask(session.close());
        for (const bool wide : {false, true}) {
            writeFlightPicture(
                gallery, *texture, card, wide,
                QStringLiteral("camera-flight-%1-%2")
                    .arg(wide ? QStringLiteral("wide") : QStringLiteral("narrow"), look.suffix));
        }
    });
    vexo::setDefaultTextureRegistry(nullptr);
    if (ownHost) {
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery

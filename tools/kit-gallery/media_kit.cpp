// The media kit in every look, on a full-screen media page as the gallery and the compose page
// will show it: a photo held mid dismiss-drag with the four playback discs over it (play, pause,
// a progress ring and a spinner), the selection count rolling from 9 to 10, and the commands
// bar with its crop command pressed.

#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/dismiss_carrier.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/touch.h"
#include "vexo/src/media/video_painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

constexpr double kMediaKitDisc = 50;
constexpr double kMediaKitDragOffset = 72;

// A photo with the playback discs over it, as a video page shows them.
class DiscsOverPhoto final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF photo = photoRect();
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
        sky.setColorAt(0.55, QColor(0xF9, 0x73, 0x16));
        sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
        painter.fillRect(photo, sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFD, 0xE0, 0x47));
        painter.drawEllipse(photo.center() + QPointF(photo.width() * 0.15, -photo.height() * 0.1),
                            photo.width() * 0.08, photo.width() * 0.08);
        painter.setBrush(QColor(0x0F, 0x17, 0x2A));
        painter.drawRect(QRectF(photo.left(), photo.top() + photo.height() * 0.66, photo.width(),
                                photo.height() * 0.34));

        const QColor glyph = vexo::colors().onMedia();
        const double step = kMediaKitDisc + 24;
        const double left = photo.center().x() - (4 * kMediaKitDisc + 3 * 24) / 2;
        const double top = photo.center().y() - kMediaKitDisc / 2;
        for (int i = 0; i < 4; ++i) {
            const QRectF disc(left + i * step, top, kMediaKitDisc, kMediaKitDisc);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 0x73));
            painter.drawEllipse(disc);
            painter.save();
            painter.translate(disc.topLeft());
            switch (i) {
            case 0:
                vexo::PlayTrianglePainter{glyph}.paint(painter, disc.size());
                break;
            case 1:
                vexo::PauseBarsPainter{glyph}.paint(painter, disc.size());
                break;
            case 2:
                vexo::RadialRingPainter{glyph, vexo::RadialRingPainter::kStrokeWidth, 0, 0.62}
                    .paint(painter, disc.size());
                break;
            default:
                vexo::RadialRingPainter{glyph, vexo::RadialRingPainter::kStrokeWidth, 1.1,
                                        std::nullopt}
                    .paint(painter, disc.size());
                break;
            }
            painter.restore();
        }
    }

private:
    QRectF photoRect() const {
        const double side = std::min(width(), height() * 4 / 3) * 0.92;
        return {(width() - side) / 2, (height() - side * 0.75) / 2, side, side * 0.75};
    }
};

// The media page: black backdrop that lightens as the page is dragged, the carrier with the
// photo, the count over the top right and the commands bar along the bottom.
class MediaKitPage final : public QWidget {
public:
    explicit MediaKitPage(QSize size) {
        resize(size);
        _carrier = new vexo::DismissCarrier(
            new DiscsOverPhoto, _offset, _blocked, [] {}, this);
        _count = new vexo::CountOdometer(9, this);
        QFont font = vexo::colors().body();
        font.setPixelSize(20);
        font.setWeight(QFont::DemiBold);
        _count->setStyle(font, vexo::colors().onBrand());
        _bar = new vexo::MediaCommandsBar([] {}, [] {}, {}, this);
        layOut();
    }

    vexo::DismissCarrier& carrier() { return *_carrier; }
    vexo::CountOdometer& count() { return *_count; }
    vexo::MediaCommandsBar& bar() { return *_bar; }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double fade = std::clamp(1.0 - std::abs(_offset.value()) / height() * 2, 0.3, 1.0);
        painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * fade)));
        // The count sits on a brand pill.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo::colors().brand());
        const QRectF pill = QRectF(_count->geometry()).adjusted(-12, -4, 12, 4);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }

private:
    void layOut() {
        _carrier->setGeometry(rect());
        _bar->setGeometry(0, height() - 64, width(), 64);
        const QSize count(32, 28);
        _count->setGeometry(width() - 24 - count.width(), 28, count.width(), count.height());
    }

    vexo::ValueEmitter<double> _offset{0.0};
    vexo::ValueEmitter<bool> _blocked{false};
    vexo::DismissCarrier* _carrier;
    vexo::CountOdometer* _count;
    vexo::MediaCommandsBar* _bar;
};

} // namespace TOVIK_UNITY_ID
} // namespace

void writeMediaKit(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 720)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            MediaKitPage page(size);
            showActive(page);
            page.carrier().applyExternalDrag(kMediaKitDragOffset);
            vexo::Touch& crop = page.bar().command(vexo::MediaGlyph::crop);
            QTest::mousePress(&crop, Qt::LeftButton, Qt::NoModifier, crop.rect().center());
            runFrames(gallery.time(), 200ms); // the press has dimmed the crop command
            page.count().setValue(10);
            gallery.time().frame();
            gallery.time().frame(100ms); // a third into the roll
            gallery.save(QStringLiteral("media-kit-%1-%2").arg(name, look.suffix), grabImage(page));
            QTest::mouseRelease(&crop, Qt::LeftButton, Qt::NoModifier, crop.rect().center());
            runFrames(gallery.time(), 400ms);
        }
    });
    if (ownHost) {
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery

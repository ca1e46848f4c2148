/*
 * Opens the crop editor on a PNG built in memory and works it with clicks, drags and simulated
 * frames, then checks both the layer's model and the picture that comes out. One fixture holds the
 * clock, the media host and the editor; it takes positions in the presenter's coordinates and maps
 * them to the widget that received the press. Once a crop is confirmed the editor refits it, so
 * frames must run before positions are read again. The source encodes place as colour, which lets
 * output pixels be traced back through the inverted export matrix.
 */
#include "tests/support/editor_host.h"
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QTest>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using tovik::test::CropEditorHost;
using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Red grows from left to right and green from top to bottom, smoothly, so that a pixel of the
// output (however it was resampled) tells where in the source it came from.
QImage gradientCoded() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Dividing by the last index lets the far edge reach 255: column 799 gives 255 and
            // column 400 gives 127. One level spans about 3.1 columns, which limits how finely a
            // place can be read back.
            line[x] = qRgb(x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), 0x40);
        }
    }
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::uint32_t crc32Of(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Where char is signed, 0x89 would widen to 0xFFFFFF89 and upset the upper bits of the
        // sum; the cast keeps it to eight bits.
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The start of a PNG that declares `side` × `side` pixels.
QByteArray pngDeclaring(int side) {
    // Type and data are gathered apart because the checksum covers these 17 bytes, while the
    // length written before them counts only the 13 bytes of data.
    QByteArray ihdr("IHDR");
    std::array<char, 4> word{};
    qToBigEndian<std::uint32_t>(side, word.data());
    ihdr.append(word.data(), 4);
    ihdr.append(word.data(), 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian<std::uint32_t>(13, word.data());
    bytes.append(word.data(), 4);
    bytes.append(ihdr);
    qToBigEndian<std::uint32_t>(crc32Of(ihdr), word.data());
    bytes.append(word.data(), 4);
    return bytes;
}

struct HostFixture {
    FakeTime time;
    ScopedMediaHost mediaHost;
    QImage source = gradientCoded();
    // This initialiser reads `source`, so it must stay declared above. PNG is lossless, so the
    // editor starts from the same pixels. Being declared after the clock and the media host, the
    // editor is destroyed before them.
    std::unique_ptr<CropEditorHost> host = CropEditorHost::open(pngOf(source), QSize(1000, 900));

    HostFixture() { host->show(); }

    QPoint toHost(QPointF view) const { return view.toPoint(); }
    QRectF areaInView() const { return *cropAreaInView(host->layer(), host->camera().value()); }
    // The widgets of a kind under `parent` (the kit's widgets carry no meta-object of their own,
    // so findChildren cannot tell them apart).
    template <typename T> static std::vector<T*> childrenOf(QWidget& parent) {
        std::vector<T*> found;
        for (QWidget* child : parent.findChildren<QWidget*>()) {
            if (auto* typed = dynamic_cast<T*>(child)) {
                found.push_back(typed);
            }
        }
        return found;
    }
    void clickControl(int index) {
        const auto touches = childrenOf<Touch>(host->controls());
        // The index is only valid while there are five controls, found in child order: cancel,
        // quarter turn, mirror, aspect, done. A failed assertion leaves this helper, not the test
        // that called it.
        ASSERT_EQ(touches.size(), 5u);
        QWidget* touch = touches[index];
        QTest::mouseClick(touch, Qt::LeftButton, Qt::NoModifier, touch->rect().center());
    }
    // The mouse goes to the part of the editor under the press and stays with it.
    QWidget* pressed = nullptr;
    QPointF inPart(QPointF at) const { return pressed->mapFrom(&host->presenter(), at); }
    void press(QPoint at) {
        pressed = host->presenter().childAt(at);
        ASSERT_NE(pressed, nullptr);
        QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, inPart(at).toPoint());
    }
    void moveTo(QPointF at) {
        // The event is built by hand to keep the fractional position, which the dial's angle is
        // checked against to 1e-9. A move reports no button of its own but lists the left one as
        // held.
        QMouseEvent event(QEvent::MouseMove, inPart(at), pressed->mapToGlobal(inPart(at)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pressed, &event);
    }
    void release(QPoint at) {
        QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, inPart(at).toPoint());
    }
    void runFrames(std::chrono::milliseconds span) {
        // A span is rounded up to whole frames: 1200 ms is exactly 75 of them, 300 ms becomes 19
        // frames or 304 ms.
        for (auto t = 0ms; t < span; t += 16ms) {
            time.frame(16ms);
        }
        QCoreApplication::processEvents();
    }
};

TEST(CropEditorHost, RefusesAPictureBeyondTheDecodeLimits) {
    FakeTime time;
    ScopedMediaHost mediaHost;
    // The header declares 3.6 billion pixels, yet the bytes given are only a few dozen, so the
    // test itself needs no such memory.
    EXPECT_EQ(CropEditorHost::open(pngDeclaring(60000), QSize(800, 600)), nullptr);
}

TEST(CropEditorHost, AspectCornerDialAndDoneGiveTheTurnedCrop) {
    HostFixture f;
    CropImageLayer& layer = f.host->layer();

    f.clickControl(3); // aspect: 1:1
    EXPECT_EQ(layer.crop(), QRectF(100, 0, 600, 600));

    // Drag the top-left corner in by (60, 40) view pixels; the 1:1 shape keeps its bottom-right.
    const QRectF area = f.areaInView();
    const QPoint corner = f.toHost(area.topLeft());
    f.press(corner);
    f.moveTo(corner + QPoint(30, 20));
    f.moveTo(corner + QPoint(60, 40));
    f.release(corner + QPoint(60, 40));
    // The scale has to be read before the frames below refit the camera. Under the 1:1 lock the
    // horizontal 60 pixels decide the size and the vertical 40 do not: at a scale of 1.2 the side
    // would shrink by 50, from 600 to 550.
    const double s = f.host->camera().value().m11();
    EXPECT_NEAR(layer.crop().width(), 600 - 60 / s, 1e-6);
    EXPECT_NEAR(layer.crop().height(), layer.crop().width(), 1e-6);
    EXPECT_NEAR(layer.crop().right(), 700, 1e-6);
    EXPECT_NEAR(layer.crop().bottom(), 600, 1e-6);
    f.runFrames(1200ms); // settles, confirms and refits

    // Turn the dial 15° (to the left turns clockwise).
    const QRectF refit = f.areaInView();
    const QPoint onBand(qRound(refit.center().x()), qRound(refit.bottom() + 40));
    f.press(onBand);
    ASSERT_TRUE(dynamic_cast<CropRotationDial*>(f.pressed));
    f.moveTo(QPointF(onBand) - QPointF(15 * CropRotationDial::kPixelsPerDegree, 0));
    // Fifteen degrees are about 54.19 pixels, and the release comes at a whole 54. The exact angle
    // expected below therefore rests on the last move, not on where the button goes up.
    f.release(onBand - QPoint(54, 0));
    EXPECT_NEAR(layer.imageTransform().rotation, 15 * std::numbers::pi / 180, 1e-9);
    f.runFrames(1200ms);

    f.clickControl(4); // done
    ASSERT_TRUE(f.host->isClosed());
    ASSERT_TRUE(f.host->output().has_value());
    const QImage& out = *f.host->output();
    EXPECT_EQ(out.size(), layer.exportSize().toSize());

    // Each corner pixel shows the source pixel the turned crop puts there.
    const QTransform toSource = layer.exportMatrix().inverted();
    const double w = out.width();
    const double h = out.height();
    for (const QPointF centre : {QPointF(1.5, 1.5), QPointF(w - 1.5, 1.5), QPointF(1.5, h - 1.5),
                                 QPointF(w - 1.5, h - 1.5)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()).toStdString());
        const QPointF at = toSource.map(centre);
        ASSERT_GE(at.x(), 0);
        ASSERT_LE(at.x(), kWidth);
        ASSERT_GE(at.y(), 0);
        ASSERT_LE(at.y(), kHeight);
        // toPoint() rounds halves up, so 1.5 reads pixel 2 and w - 1.5 reads the last column,
        // still inside the image. The tolerance of 3 levels absorbs this, being worth about 9
        // source columns or 7 rows.
        const QRgb got = out.pixel(centre.toPoint());
        EXPECT_NEAR(qRed(got), (at.x() - 0.5) * 255 / (kWidth - 1), 3);
        EXPECT_NEAR(qGreen(got), (at.y() - 0.5) * 255 / (kHeight - 1), 3);
        EXPECT_EQ(qAlpha(got), 255);
    }
}

TEST(CropEditorHost, CancelRestoresTheSnapshotAndGivesNoOutput) {
    HostFixture f;
    f.clickControl(1); // quarter turn
    f.clickControl(2); // mirror
    EXPECT_TRUE(f.host->layer().hasAppliedEdits());
    f.clickControl(0); // cancel
    // No frames ran between the clicks, so cancel arrives while the turn and the mirror are still
    // to be animated. These frames let the painted transform get back to identity along with the
    // model.
    f.runFrames(300ms);
    EXPECT_TRUE(f.host->isClosed());
    EXPECT_FALSE(f.host->output());
    EXPECT_FALSE(f.host->layer().hasAppliedEdits());
    EXPECT_EQ(f.host->layer().renderTransform(), UserTransform());
}

TEST(CropControls, AspectStepsThroughThePresetsAndMirrorTints) {
    HostFixture f;
    // In an 800 × 600 picture 1:1 takes 600 × 600, 4:5 takes 600 × 0.8 = 480 across, 16:9 takes
    // 800 × 9 / 16 = 450 down, each centred. The fourth click gives the whole picture again.
    const QRectF expected[] = {QRectF(100, 0, 600, 600), QRectF(160, 0, 480, 600),
                               QRectF(0, 75, 800, 450), QRectF(0, 0, 800, 600)};
    for (const QRectF& crop : expected) {
        f.clickControl(3);
        EXPECT_EQ(f.host->layer().crop(), crop);
    }
    auto* controls = dynamic_cast<CropControls*>(&f.host->controls());
    ASSERT_NE(controls, nullptr);
    f.clickControl(2);
    EXPECT_TRUE(controls->mirrored());
    f.clickControl(2);
    EXPECT_FALSE(controls->mirrored());
}

} // namespace TOVIK_UNITY_ID
} // namespace

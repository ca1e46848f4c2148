// Video frames fitted to the pixels they are shown on, turned by quarter turns: compared with a
// smooth scale then a turn of the whole picture, across shrinking, growing and odd sizes.

#include "vexo/src/video/frame_fitter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using vexo::FrameFitter;

const QColor kQuarterColours[] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(50, 60, 210),
                                  QColor(230, 210, 40)};

// Four quarters of their own colour (top left, top right, bottom left, bottom right) under a
// soft shade, so both where each part lands and how smoothly it is scaled show.
QImage quarters(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, kQuarterColours[0]);
    painter.fillRect(w, 0, size.width() - w, h, kQuarterColours[1]);
    painter.fillRect(0, h, w, size.height() - h, kQuarterColours[2]);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kQuarterColours[3]);
    QLinearGradient shade(0, 0, size.width(), size.height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 60));
    painter.fillRect(image.rect(), shade);
    return image;
}

QImage scaledThenTurned(const QImage& frame, int turns, QSize box) {
    const QSize unturned = turns % 2 != 0 ? box.transposed() : box;
    return frame.scaled(unturned, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .transformed(QTransform().rotate(90.0 * turns));
}

int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

TEST(FrameFitter, MatchesASmoothScaleAndTurnOfTheWholePicture) {
    const struct {
        QSize source;
        int turns;
        QSize box;
    } cases[] = {
        {{1920, 1080}, 1, {1200, 900}}, // a phone's portrait clip on a landscape page
        {{1920, 1080}, 0, {1200, 675}}, // halved, then shrunk a little
        {{320, 240}, 2, {160, 120}},    // exactly halved, upside down
        {{240, 320}, 3, {500, 300}},    // grown, turned back
        {{321, 241}, 0, {643, 483}},    // odd sides grown to odd sides
        {{640, 480}, -1, {100, 130}},   // shrunk several times over; -1 is three turns
        {{1, 1}, 0, {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source.width() << "x" << c.source.height() << " turned " << c.turns
                     << " into " << c.box.width() << "x" << c.box.height());
        const QImage frame = quarters(c.source);
        FrameFitter fitter;
        const QImage fitted = fitter.fit(frame, c.turns, c.box);
        ASSERT_EQ(fitted.size(), c.box);
        EXPECT_EQ(fitted.format(), frame.format());
        const QImage expected = scaledThenTurned(frame, ((c.turns % 4) + 4) % 4, c.box);
        ASSERT_EQ(expected.size(), c.box);
        // Inside each quarter both agree; along the quarters' borders the two filters may blend
        // a pixel or two differently.
        std::int64_t gaps = 0;
        for (int y = 0; y < c.box.height(); ++y) {
            for (int x = 0; x < c.box.width(); ++x) {
                gaps += channelGap(fitted.pixel(x, y), expected.pixel(x, y));
            }
        }
        EXPECT_LT(double(gaps) / (c.box.width() * c.box.height()), 2.5);
        for (const QPointF at :
             {QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.2, 0.8), QPointF(0.8, 0.8)}) {
            const QPoint pixel(static_cast<int>(at.x() * c.box.width()),
                               static_cast<int>(at.y() * c.box.height()));
            EXPECT_LE(channelGap(fitted.pixel(pixel), expected.pixel(pixel)), 3)
                << "at " << pixel.x() << "," << pixel.y();
        }
    }
}

// The quarter whose colour `pixel` is nearest.
int quarterOf(QRgb pixel) {
    int nearest = 0;
    for (int i = 1; i < 4; ++i) {
        if (channelGap(pixel, kQuarterColours[i].rgb()) <
            channelGap(pixel, kQuarterColours[nearest].rgb())) {
            nearest = i;
        }
    }
    return nearest;
}

TEST(FrameFitter, TurnsEachQuarterWhereClockwiseQuarterTurnsPutIt) {
    const QImage frame = quarters({400, 200});
    // For each turn, the source quarter that lands at the box's top left, top right, bottom
    // left and bottom right.
    const struct {
        int turns;
        std::array<int, 4> landed;
    } cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {2, 0, 3, 1}},
        {2, {3, 2, 1, 0}},
        {3, {1, 3, 0, 2}},
    };
    for (const auto& c : cases) {
        const QSize box = c.turns % 2 != 0 ? QSize(100, 200) : QSize(200, 100);
        FrameFitter fitter;
        const QImage turned = fitter.fit(frame, c.turns, box);
        const int w = box.width();
        const int h = box.height();
        const std::array<QPoint, 4> centres{QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
                                            QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4)};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(quarterOf(turned.pixel(centres[i])), c.landed[i])
                << c.turns << " turns, box quarter " << i;
        }
    }
}

TEST(FrameFitter, AFrameShownAsItIsAndAgainCostsNoCopy) {
    const QImage frame = quarters({320, 240});
    FrameFitter fitter;
    EXPECT_EQ(fitter.fit(frame, 0, {320, 240}).cacheKey(), frame.cacheKey());
    EXPECT_EQ(fitter.fit(frame, 4, {320, 240}).cacheKey(), frame.cacheKey());

    const QImage& first = fitter.fit(frame, 1, {120, 160});
    const qint64 key = first.cacheKey();
    EXPECT_EQ(fitter.fit(frame, 1, {120, 160}).cacheKey(), key) << "the same frame, not made again";
    // A new frame of the same shape is fitted into the same buffer.
    const QImage next = quarters({320, 240}).mirrored(true, false);
    const uchar* bits = fitter.fit(next, 1, {120, 160}).constBits();
    EXPECT_EQ(fitter.fit(quarters({320, 240}), 1, {120, 160}).constBits(), bits);
    EXPECT_TRUE(fitter.fit(QImage(), 1, {120, 160}).isNull());
    EXPECT_TRUE(fitter.fit(frame, 1, {0, 160}).isNull());
}

} // namespace TOVIK_UNITY_ID
} // namespace

#include "vexo/src/video/quarter_turn.h"

#include <QTransform>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Every pixel its own colour, so a pixel taken from the wrong place shows.
QImage numbered(QSize size, QImage::Format format) {
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y * 13) & 0xff));
        }
    }
    return image;
}

TEST(QuarterTurn, MatchesQtsTurnForEveryTurnAndOddSizesSplitIntoBands) {
    // 61 rows stay one band; 1201 × 357 is split over the pool with a short last band.
    for (const QSize size : {QSize(97, 61), QSize(1201, 357)}) {
        for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            const QImage source = numbered(size, format);
            for (int turns = 0; turns < 4; ++turns) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " turns "
                                                << turns << " format " << format);
                QImage turned;
                turnQuarters(source, turns, turned);
                EXPECT_EQ(turned, source.transformed(QTransform().rotate(90.0 * turns)));
            }
        }
    }
}

TEST(QuarterTurn, KeepsTheTargetsBufferButNeverWritesIntoAShareOfIt) {
    const QImage first = numbered({320, 240}, QImage::Format_RGB32);
    QImage turned;
    turnQuarters(first, 1, turned);
    const uchar* buffer = turned.constBits();

    const QImage second = first.mirrored(true, false);
    turnQuarters(second, 1, turned);
    EXPECT_EQ(turned.constBits(), buffer);
    EXPECT_EQ(turned, second.transformed(QTransform().rotate(90)));

    // A copy handed out earlier (a painter's, a cache's) keeps what it showed.
    const QImage handedOut = turned;
    turnQuarters(first, 1, turned);
    EXPECT_EQ(handedOut, second.transformed(QTransform().rotate(90)));
    EXPECT_EQ(turned, first.transformed(QTransform().rotate(90)));
}

TEST(QuarterTurn, ImagesOfOtherDepthsAreTurnedToo) {
    QImage source = numbered({33, 17}, QImage::Format_RGB32).convertToFormat(QImage::Format_RGB888);
    QImage turned;
    turnQuarters(source, 3, turned);
    EXPECT_EQ(turned, source.transformed(QTransform().rotate(270)));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo

// The inline preview: the clamped blur, decoding once per distinct bytes, and where and how
// strongly it blurs.

#include "app/widgets/message/assets/inline_preview.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::waitUntil;

// A PNG of `size` with a vertical black / white edge in the middle.
QByteArray inlinePreviewPng(QSize size) {
    // For a width of 100, columns 0 to 49 turn black and 50 to 99 stay white; the tests below read
    // pixels on both sides of that edge.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved. PNG is lossless, which keeps the edge exact after decoding.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(GaussianBlurClamped, KeepsAConstantPictureAndAnOpaqueBorder) {
    QImage flat(40, 30, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(200, 40, 90));
    const QImage blurred = gaussianBlurClamped(flat, 6);
    // Corners are where a blur that mixed in transparent pixels from outside would change the
    // colour. Clamping repeats the border pixels, so a constant picture must come back unchanged.
    for (const QPoint at : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15), QPoint(0, 29)}) {
        EXPECT_EQ(blurred.pixel(at), flat.pixel(at)) << at.x() << ',' << at.y();
    }

    QImage edge(40, 10, QImage::Format_ARGB32_Premultiplied);
    edge.fill(Qt::white);
    QPainter(&edge).fillRect(QRect(0, 0, 20, 10), Qt::black);
    const QImage soft = gaussianBlurClamped(edge, 3);
    EXPECT_EQ(qAlpha(soft.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(soft.pixel(39, 9)), 255);
    // Column 0 is 20 pixels from the edge, more than six times the σ of 3, so no white reaches it.
    EXPECT_EQ(qRed(soft.pixel(0, 5)), 0) << "far from the edge stays black";
    // Column 19 is the last black one. Half a pixel from the edge a Gaussian gives a little under
    // half of 255, and the wide bounds of 60 and 195 leave room for approximations.
    EXPECT_GT(qRed(soft.pixel(19, 5)), 60) << "the edge softens";
    EXPECT_LT(qRed(soft.pixel(19, 5)), 195);
    EXPECT_EQ(gaussianBlurClamped(edge, 0), edge);
}

TEST(InlinePreviewPainter, EqualBytesDecodeOnce) {
    ImageCache cache;
    const QByteArray bytes = inlinePreviewPng({100, 75});
    std::vector<std::unique_ptr<InlinePreviewPainter>> previews;
    for (int i = 0; i < 100; ++i) {
        auto preview = std::make_unique<InlinePreviewPainter>([] {}, cache);
        // Equal content in a separate buffer each time, as each message carries its own copy.
        preview->setBytes(QByteArray(bytes.constData(), bytes.size()));
        previews.push_back(std::move(preview));
    }
    // One hundred painters asked, yet one decode is pending: requests are matched by the content
    // of the bytes, not by their buffer.
    EXPECT_EQ(cache.pendingCount(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(previews.begin(), previews.end(),
                           [](const auto& p) { return !p->image().isNull(); });
    }));
    EXPECT_EQ(cache.entryCount(), 1);
    // Equal cache keys mean that the painters share one image in memory, not just equal pixels.
    EXPECT_EQ(previews.front()->image().cacheKey(), previews.back()->image().cacheKey());

    // New bytes keep the old picture until they are decoded.
    previews.front()->setBytes(inlinePreviewPng({60, 60}));
    EXPECT_EQ(previews.front()->image().size(), QSize(100, 75));
    ASSERT_TRUE(waitUntil([&] { return previews.front()->image().size() == QSize(60, 60); }));
}

TEST(InlinePreviewPainter, UndecodableBytesDrawNothing) {
    ImageCache cache;
    int changes = 0;
    InlinePreviewPainter preview([&] { ++changes; }, cache);
    preview.setBytes(QByteArray("not a picture at all"));
    ASSERT_TRUE(waitUntil([&] { return preview.failed(); }));
    QImage canvas(50, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    preview.paint(painter, QRectF(0, 0, 50, 50), PreviewFit::cover);
    // Ends the drawing before the canvas is read back; a pixel that is still transparent proves
    // that nothing was painted.
    painter.end();
    EXPECT_EQ(canvas.pixel(25, 25), qRgba(0, 0, 0, 0));
}

class InlinePreviewScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        preview.setBytes(inlinePreviewPng({100, 75}));
        // Decoding runs in the background, so the tests must not start before the image is there.
        // A failed assertion here makes the framework skip the test body.
        ASSERT_TRUE(waitUntil([&] { return !preview.image().isNull(); }));
    }

    QImage drawn(QSize box, PreviewFit fit) {
        QImage canvas(box, QImage::Format_ARGB32_Premultiplied);
        // Starts transparent so that the alpha of a pixel later tells whether the preview covered
        // it.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        preview.paint(painter, QRectF(QPointF(), QSizeF(box)), fit);
        return canvas;
    }

    // Declared before `preview`, which uses it, so that it is built first and destroyed last.
    ImageCache cache;
    InlinePreviewPainter preview{[] {}, cache};
};

TEST_F(InlinePreviewScaleTest, AtItsOwnSizeItIsDrawnSharp) {
    // The box equals the picture, a scale of 1, so no blur is asked for and the edge between
    // columns 49 and 50 stays hard.
    EXPECT_EQ(preview.placement({100, 75}, PreviewFit::cover)->blurSigma, std::nullopt);
    const QImage image = drawn({100, 75}, PreviewFit::cover);
    EXPECT_EQ(qRed(image.pixel(49, 30)), 0);
    EXPECT_EQ(qRed(image.pixel(50, 30)), 255);
}

TEST_F(InlinePreviewScaleTest, EnlargedThreeTimesItBlursBySixAndStaysOpaqueToTheBorder) {
    const auto placed = preview.placement({300, 225}, PreviewFit::cover);
    ASSERT_TRUE(placed && placed->blurSigma);
    EXPECT_DOUBLE_EQ(*placed->blurSigma, 6);
    // σ grows with the enlargement: 300 / 100 is 3 and gives 6, 1200 / 100 is 12 and gives 24,
    // twice the scale in both.
    EXPECT_DOUBLE_EQ(*preview.placement({1200, 900}, PreviewFit::fill)->blurSigma, 24);

    const QImage image = drawn({300, 225}, PreviewFit::cover);
    for (const QPoint corner : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 224), QPoint(299, 224)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 255) << corner.x() << ',' << corner.y();
    }
    // The edge at x = 150 spreads over about σ on each side: soft at the edge, flat 3σ away.
    const int atEdge = qRed(image.pixel(150, 112));
    EXPECT_GT(atEdge, 70);
    EXPECT_LT(atEdge, 185);
    // 18 pixels is 3σ for the σ of 6, where a Gaussian edge has almost reached its flat value.
    EXPECT_LT(qRed(image.pixel(150 - 18, 112)), 20);
    EXPECT_GT(qRed(image.pixel(150 + 18, 112)), 235);
    EXPECT_EQ(qRed(image.pixel(10, 112)), 0);
}

TEST_F(InlinePreviewScaleTest, CoverOfAnotherShapeDrawsTheCentredPartWithoutTransparentEdges) {
    // Covering 300 by 100 needs a scale of 3, which makes the picture 300 by 225 and cuts 62.5 off
    // both top and bottom.
    const QImage image = drawn({300, 100}, PreviewFit::cover);
    for (const QPoint corner : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 99), QPoint(299, 99)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 255) << corner.x() << ',' << corner.y();
    }
    const QImage contained = drawn({300, 100}, PreviewFit::contain);
    // Contain scales by 100 / 75, so the picture is about 133 wide and spans roughly x = 83 to
    // 217. Column 5 lies outside it, column 150 inside.
    EXPECT_EQ(qAlpha(contained.pixel(5, 50)), 0) << "contain leaves the sides empty";
    EXPECT_EQ(qAlpha(contained.pixel(150, 50)), 255);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

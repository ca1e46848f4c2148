/*
 * Checks how video edits become an export request and how a rendered picture becomes an outgoing
 * image. The video tests compare request values built from made-up paths, while the last test
 * renders a picture and has it written to a temporary folder.
 */
#include "app/services/outgoing_media.h"
#include "app/services/video_export_plan.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::runTask;

// The matrix is stored row by row, so entries 2 and 5 are the offsets: -100 and -50 move the point
// (100, 50) to the origin.
vexo::VideoEditValues cropped(int width, int height) {
    vexo::VideoEditValues edits;
    edits.crop = vexo::VideoCropGeometry{{1, 0, -100, 0, 1, -50, 0, 0, 1}, width, height};
    return edits;
}

TEST(VideoExportPlan, TheSizeClassCapsTheLongerSideAndGivesTheBitRate) {
    struct Case {
        const char* name;
        vexo::VideoEditValues edits;
        int outWidth;
        int outHeight;
        std::int64_t bitrate;
        double scale;
    };
    // Without a crop, the output size comes from the drawing's own 1080 x 1920.
    vexo::VideoEditValues drawnOnly;
    drawnOnly.overlay = vexo::VideoDrawOverlay{QStringLiteral("/c/draw.png"), 1080, 1920};
    // The longer side decides: 3840 is capped at 1920, so the scale is 0.5 and 2160 becomes 1080.
    // A crop of 641 x 361 is under the cap and keeps scale 1.0; its sides only go up to the even
    // 642 x 362.
    const Case cases[] = {
        {"3840 x 2160 crop", cropped(3840, 2160), 1920, 1080, 6'600'000, 0.5},
        {"1000 x 1000 crop", cropped(1000, 1000), 1000, 1000, 3'000'000, 1.0},
        {"641 x 361 crop", cropped(641, 361), 642, 362, 1'600'000, 1.0},
        {"a drawing on a portrait video", drawnOnly, 1080, 1920, 6'600'000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = videoExportRequest(c.edits, QStringLiteral("/v/in.mp4"),
                                                QStringLiteral("/u/trim_1.mp4"));
        EXPECT_EQ(request.outWidth, c.outWidth);
        EXPECT_EQ(request.outHeight, c.outHeight);
        EXPECT_EQ(request.videoBitrate, c.bitrate);
        // An assertion that stops the test, because the lines below dereference the transform.
        ASSERT_TRUE(request.transform);
        EXPECT_DOUBLE_EQ((*request.transform)[0], c.scale);
        // The corner entry has to stay 1 even at scale 0.5; scaling it too would cancel the
        // scaling of the picture.
        EXPECT_DOUBLE_EQ((*request.transform)[8], 1.0);
        EXPECT_EQ(request.overlayPath.has_value(), c.edits.overlay.has_value());
    }
    // A scaled crop moves its offset with the picture.
    const auto halved = videoExportRequest(cropped(3840, 2160), {}, {});
    // -100 x 0.5 = -50 and -50 x 0.5 = -25. With unscaled offsets the output would show the wrong
    // part of the picture.
    EXPECT_DOUBLE_EQ((*halved.transform)[2], -50);
    EXPECT_DOUBLE_EQ((*halved.transform)[5], -25);
}

TEST(VideoExportPlan, TrimAndSoundAloneKeepTheStoredPicture) {
    vexo::VideoEditValues edits;
    edits.trimStart = 2s;
    edits.trimEnd = 5s;
    edits.muted = true;
    const auto request =
        videoExportRequest(edits, QStringLiteral("/v/in.mp4"), QStringLiteral("/u/out.mp4"));
    // Fields not set here keep their defaults, so comparing the whole request also shows that
    // trimming and muting ask for no change of the picture.
    vexo::XVideoExportRequest expected;
    expected.path = QStringLiteral("/v/in.mp4");
    expected.outPath = QStringLiteral("/u/out.mp4");
    expected.trimStartMs = 2000;
    expected.trimEndMs = 5000;
    expected.removeAudio = true;
    EXPECT_EQ(request, expected);
    EXPECT_TRUE(exportsVideoEdits(edits));
    // Edits with nothing set count the same as no edits at all: neither needs an export.
    EXPECT_FALSE(exportsVideoEdits(vexo::VideoEditValues()));
    EXPECT_FALSE(exportsVideoEdits(std::nullopt));
}

TEST(VideoExportPlan, PresetsAndEvenSides) {
    // The longer side picks the preset: 480 still fits the first, one pixel more moves up to 640,
    // and 4000 ends at 1920.
    EXPECT_EQ(VideoExportPreset::bestFor(480, 270), (VideoExportPreset{480, 400'000}));
    EXPECT_EQ(VideoExportPreset::bestFor(481, 270), (VideoExportPreset{640, 700'000}));
    EXPECT_EQ(VideoExportPreset::bestFor(4000, 100), (VideoExportPreset{1920, 6'600'000}));
    EXPECT_EQ(evenVideoSide(640.5), 642);
    EXPECT_EQ(evenVideoSide(639.4), 640);
    // A side never rounds down to zero; the smallest result is 2.
    EXPECT_EQ(evenVideoSide(0.2), 2);
}

TEST(OutgoingImageFromComposite, IsNamedBySizeAndGetsAThumbnailWhenLarge) {
    QTemporaryDir staging;
    QImage rendered(2000, 1000, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::red);
    const OutgoingImageFromComposite media(rendered);
    EXPECT_EQ(media.fileName(), QStringLiteral("compose_2000x1000.webp"));
    const OutgoingMediaPreview preview = runTask(media.preview());
    EXPECT_EQ(preview.width, 2000);
    EXPECT_EQ(preview.height, 1000);
    // The preview is asked for before any file is made, so it has no byte size, and a still
    // picture has no duration.
    EXPECT_FALSE(preview.size);
    EXPECT_FALSE(preview.durationMs);
    const auto thumb = runTask(media.thumbSource());
    ASSERT_TRUE(thumb);
    // The longer side is brought to 1280: 1280 / 2000 = 0.64, and 1000 x 0.64 = 640.
    EXPECT_EQ(QImage::fromData(*thumb, "PNG").size(), QSize(1280, 640));
    const QString file = runTask(media.resolveFile(staging.path()));
    EXPECT_TRUE(file.startsWith(staging.path()));
    // Only the end of the name is compared, since a prefix stands before it.
    EXPECT_TRUE(file.endsWith(QStringLiteral("_compose_2000x1000.webp")));
    EXPECT_EQ(runTask(media.resolveFile(staging.path())), file); // made once
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

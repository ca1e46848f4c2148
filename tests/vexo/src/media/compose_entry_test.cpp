/*
 * Runs compose entries and the page that submits them against real PNG files, with scripted tools,
 * fake time and a counted renderer. An entry takes its source from a photo, gets edits from a crop
 * tool or a drawing, and renders an output that the page's submit waits for. Many tests start
 * several tasks before running any to its end, because the order in which edits, renders and
 * closings overlap is what they check. Pixel colours tell which source column ended up where, and
 * the render count shows whether work was shared or left out.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/compose_page_model.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/video_stills.h"
#include "vexo/src/media/editors/crop_image_layer.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::FakeMediaHost;
using tovik::test::FakeTime;
using tovik::test::runTask;

// The crop tool as a test plays it: it sets the crop it was given and applies, or cancels.
class ScriptedTools final : public ComposeTools {
public:
    // The crop goes into the layer before the answer is known, as when a user changes the crop and
    // only then confirms or cancels.
    QCoro::Task<bool> crop(ComposeEntry& entry) override {
        ++opened;
        if (nextCrop) {
            entry.cropLayer()->setCrop(*nextCrop);
        }
        // With `closing` set the promise gives the answer and `apply` is not read. The awaited
        // result is moved out of the member into the frame, and no member is read after the wait.
        if (closing) {
            // The screen is on its way out: its answer comes later.
            auto answer = closing->result();
            co_return co_await std::move(answer);
        }
        co_return apply;
    }
    QCoro::Task<bool> draw(ComposeEntry&) override { co_return false; }

    std::optional<QRectF> nextCrop;
    bool apply = true;
    std::optional<Promise<bool>> closing;
    int opened = 0;
};

// Photo entries still need a stills source in their options; this one answers with no poster and
// an empty filmstrip.
class NoStills final : public VideoStills {
public:
    QCoro::Task<std::optional<QByteArray>> poster(QString, std::int64_t) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<std::optional<QByteArray>>>
    filmstrip(QString, std::vector<std::int64_t>) override {
        co_return {};
    }
};

// The fake host is installed before a test body creates entries and is taken away after the body's
// locals are gone. The entries' renderer points back at the fixture, so an entry must not outlive
// it.
class ComposeEntryTest : public ::testing::Test {
protected:
    ComposeEntryTest() { FakeMediaHost::install(); }
    ~ComposeEntryTest() override { FakeMediaHost::uninstall(); }

    XMediaPtr photo(QSize size, const QString& name = QStringLiteral("photo.png")) {
        QImage image(size, QImage::Format_RGB32);
        // Column x carries x in its red and green levels, so a crop shows where it started.
        for (int x = 0; x < size.width(); ++x) {
            // Red repeats after 256 columns and green counts the repeats: column 100 is red 100,
            // green 0, and column 300 is red 44, green 1. PNG is lossless, so the levels survive
            // the file.
            const QRgb colour = qRgb(x % 256, (x / 256) % 256, 128);
            for (int y = 0; y < size.height(); ++y) {
                image.setPixel(x, y, colour);
            }
        }
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return std::make_shared<ImageMedia>(path);
    }

    ComposeEntry::Options options() {
        ComposeEntry::Options made;
        made.stills = std::make_shared<NoStills>();
        // Wraps the real renderer, so outputs have true pixels while each call is counted. The
        // count is atomic because rendering happens on a worker while the test thread reads it.
        made.renderer = [this](const ComposeRenderInput& input) {
            ++renders;
            return renderComposedOutput(input);
        };
        return made;
    }

    QTemporaryDir folder;
    FakeTime time;
    std::atomic<int> renders{0};
};

TEST_F(ComposeEntryTest, TheFirstFitRectPlacesAtOnceAndTheNextGlidesIn190Ms) {
    ComposeEntry entry(photo({400, 200}), options());
    ASSERT_TRUE(runTask(entry.ensureSource()));
    // Having the source is not enough to place the camera; it also needs a rect to fit into.
    EXPECT_FALSE(entry.isCameraPlaced());

    entry.setFitRect(QRectF(0, 0, 200, 200));
    // Contained and centred: scale 0.5, 50 from the top.
    EXPECT_EQ(entry.camera().value(), QTransform(0.5, 0, 0, 0.5, 0, 50));

    // The picture now fits at scale 1 and is 200 high in a rect of 400, which leaves 100 above it.
    // The camera was already placed, so it glides there from scale 0.5.
    entry.setFitRect(QRectF(0, 0, 400, 400));
    time.frame(0us); // the first frame shows the start
    time.frame(95ms);
    const double halfway = entry.camera().value().m11();
    EXPECT_GT(halfway, 0.5);
    EXPECT_LT(halfway, 1.0);
    // 95 ms and 95 ms make the full 190 ms, so the end value is compared exactly; half-way only
    // the bounds are checked, which leaves the easing curve free.
    time.frame(95ms);
    EXPECT_EQ(entry.camera().value(), QTransform(1, 0, 0, 1, 0, 100));
}

TEST_F(ComposeEntryTest, AnImageWithoutEditsSendsItsFileAndCapturesItsSource) {
    ComposeEntry entry(photo({64, 48}), options());
    EXPECT_FALSE(entry.hasEdits());
    // No composed image means that the file itself can be sent. captureImage still gives a
    // picture, taken from the source without a render.
    EXPECT_FALSE(runTask(entry.composedImage()));
    const auto captured = runTask(entry.captureImage());
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->size(), QSize(64, 48));
    EXPECT_EQ(renders.load(), 0);
}

TEST_F(ComposeEntryTest, ACropOnlyOutputIsTheCropRectTruncated) {
    ComposeEntry entry(photo({400, 300}), options());
    const auto tools = std::make_shared<ScriptedTools>();
    // The fractions tell truncating from rounding: 150.9 by 120.8 becomes 150 by 120, where
    // rounding would give 151 by 121. The left edge 100.4 becomes column 100 in the same way.
    tools->nextCrop = QRectF(100.4, 50.2, 150.9, 120.8);
    runTask(entry.openCropEditor(tools));
    ASSERT_TRUE(entry.hasEdits());
    const auto output = runTask(entry.composedImage());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), QSize(150, 120));
    // Column 0 of the output is source column 100.
    EXPECT_NEAR(qRed(output->pixel(1, 60)), 101, 2);
    // Opening the crop and asking for the output cost one render together, so the output made for
    // the edit is reused.
    EXPECT_EQ(renders.load(), 1);
}

TEST_F(ComposeEntryTest, CallersDuringARenderShareItAndAnEditMeanwhileGivesTheNewer) {
    ComposeEntry entry(photo({400, 300}), options());
    const auto tools = std::make_shared<ScriptedTools>();
    tools->nextCrop = QRectF(0, 0, 200, 150);
    runTask(entry.openCropEditor(tools));
    // Nobody has asked for an output yet: a confirmed crop renders by itself before its task ends.
    ASSERT_EQ(renders.load(), 1);

    // A second confirmed crop while two callers wait for the first render of it.
    tools->nextCrop = QRectF(0, 0, 100, 100);
    // None of these four tasks is run to its end before the last has been started, so both callers
    // ask between two edits and must get the later 80 by 60, not the 100 by 100 of the edit before
    // them.
    auto editing = entry.openCropEditor(tools);
    auto first = entry.composedImage();
    auto second = entry.composedImage();
    tools->nextCrop = QRectF(0, 0, 80, 60);
    auto newer = entry.openCropEditor(tools);
    runTask(std::move(editing));
    runTask(std::move(newer));
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), QSize(80, 60));
    EXPECT_EQ(b->size(), QSize(80, 60));
    // One render belongs to the first crop, which leaves at most two for two further edits and two
    // callers. A render for each caller on top of those would go past three.
    EXPECT_LE(renders.load(), 3);
}

TEST_F(ComposeEntryTest, AnOutputAskedWhileAToolIsClosingHasItsEdit) {
    ComposeEntry entry(photo({400, 300}), options());
    const auto tools = std::make_shared<ScriptedTools>();
    tools->nextCrop = QRectF(0, 0, 200, 150);
    runTask(entry.openCropEditor(tools));
    ASSERT_EQ(renders.load(), 1);

    // Done on a new crop, and a send before the tool's answer arrived.
    Promise<bool> answer;
    // Copies of a promise share one state, so completing `answer` below also answers the copy the
    // tool waits on.
    tools->closing = answer;
    tools->nextCrop = QRectF(0, 0, 100, 100);
    auto editing = entry.openCropEditor(tools);
    // The 200 by 150 output of the first crop is already there. Giving it out at once would send a
    // picture without the crop the user has just confirmed, so the request has to wait for the
    // open tool.
    auto sent = entry.composedImage();
    answer.complete(true);
    runTask(std::move(editing));
    const auto output = runTask(std::move(sent));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), QSize(100, 100)) << "not the crop before it";
}

TEST_F(ComposeEntryTest, AToolWaitingForAnotherOpensNothingOnceThePageThatLentTheToolsWent) {
    ComposeEntry entry(photo({400, 300}), options());
    // The source is decoded up front, so that the opens below do not have to wait for it.
    ASSERT_TRUE(runTask(entry.ensureSource()));
    auto tools = std::make_shared<ScriptedTools>();
    const std::weak_ptr<ScriptedTools> lent = tools;

    // Done on a crop whose screen is still leaving, a second crop tapped meanwhile, and then the
    // compose page (the one that holds the tools) closed before the first answer came.
    Promise<bool> answer;
    tools->closing = answer;
    tools->nextCrop = QRectF(0, 0, 100, 100);
    auto editing = entry.openCropEditor(tools);
    auto waiting = entry.openCropEditor(tools);
    // The test gives up its own reference while one open waits for its answer and the other waits
    // for the first. The weak pointer later shows that neither keeps the tools alive once it is
    // done.
    tools.reset();
    answer.complete(true);
    runTask(std::move(editing));
    runTask(std::move(waiting));

    EXPECT_TRUE(lent.expired());
    const auto output = runTask(entry.composedImage());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), QSize(100, 100)) << "the first crop still applies";
}

TEST_F(ComposeEntryTest, StrokesGoIntoTheOutputAtTheSourcesSize) {
    ComposeEntry entry(photo({400, 300}), options());
    ASSERT_TRUE(runTask(entry.ensureSource()));
    auto drawing = std::make_shared<ComposePictureDrawing>(*entry.source());
    entry.setDrawing(drawing);
    EXPECT_FALSE(entry.hasEdits()) << "an empty drawing is no edit";

    // The layer belongs to the drawing the entry was given, so a stroke added here turns up in the
    // entry's edits without another setDrawing.
    DrawImageLayer& layer = drawing->picture().drawing();
    layer.beginStroke({40, 150}, 1);
    // Adds ten points, from x 70 to 340, on the line y 150. The pixel checked at x 200 lies well
    // inside the stroke.
    for (double x = 70; x <= 360; x += 30) {
        time.advance(20ms);
        layer.addPoint({x, 150});
    }
    layer.endStroke();
    ASSERT_TRUE(entry.hasEdits());

    const auto output = runTask(entry.composedImage());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), QSize(400, 300));
    const QColor ink = layer.strokeColorFor(0);
    const QRgb onLine = output->pixel(200, 150);
    EXPECT_NEAR(qRed(onLine), ink.red(), 8);
    EXPECT_NEAR(qGreen(onLine), ink.green(), 8);
    EXPECT_NEAR(qBlue(onLine), ink.blue(), 8);
    // Row 20 is far from the stroke, so column 200 still has its own red level of 200.
    EXPECT_NEAR(qRed(output->pixel(200, 20)), 200, 2) << "the picture away from the line";
}

TEST_F(ComposeEntryTest, ACancelledCropRendersNothing) {
    ComposeEntry entry(photo({64, 48}), options());
    const auto tools = std::make_shared<ScriptedTools>();
    // No crop is scripted either, so the layer stays as it was given. The `opened` count proves
    // that the tool did run and that the cancel, not a tool that never opened, is why nothing
    // rendered.
    tools->apply = false;
    runTask(entry.openCropEditor(tools));
    EXPECT_EQ(tools->opened, 1);
    EXPECT_FALSE(entry.hasEdits());
    EXPECT_EQ(renders.load(), 0);
}

TEST_F(ComposeEntryTest, AnUndecodableFileOpensNoTool) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("broken.png"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and begins like a PNG, but holds no picture, so it is the decoding that
    // fails and not the opening of the file.
    broken.write("\x89PNG not really");
    broken.close();
    ComposeEntry entry(std::make_shared<ImageMedia>(path), options());
    const auto tools = std::make_shared<ScriptedTools>();
    runTask(entry.openCropEditor(tools));
    EXPECT_EQ(tools->opened, 0);
    EXPECT_FALSE(runTask(entry.captureImage()));
}

TEST_F(ComposeEntryTest, TheCropOfAVideoBecomesItsExportGeometry) {
    CropImageLayer layer(QImage(1920, 1080, QImage::Format_RGB32));
    // The crop keeps the middle 960 columns. The matrix is written row by row, and its -480 moves
    // source column 480 to output column 0; the scale stays 1, so the output has the size of the
    // crop.
    layer.setCrop(QRectF(480, 0, 960, 1080));
    const VideoCropGeometry geometry = ComposeEntry::cropGeometryFrom(layer);
    EXPECT_EQ(geometry.outputWidth, 960);
    EXPECT_EQ(geometry.outputHeight, 1080);
    EXPECT_EQ(geometry.transform, (std::array<double, 9>{1, 0, -480, 0, 1, 0, 0, 0, 1}));
}

// ---- the page's submit ----

class ComposePageTest : public ComposeEntryTest {
protected:
    // Hands out a submit that notes its results before any wait, so `submits` also counts calls
    // still under way. The captures live in the closure and not in the coroutine frame, so they
    // are read before the wait and not after it.
    ComposePageModel::Submit recordingSubmit(std::chrono::milliseconds takes = 0ms) {
        return
            [this, takes](
                std::vector<ComposeResult> results) -> QCoro::Task<std::optional<ChatSendResult>> {
                submits.push_back(results);
                if (takes > 0ms) {
                    Promise<void> later;
                    // The timer completes a copy that shares its state with `later`, and its
                    // handle stays in the coroutine frame until the wait is over.
                    auto timer = timers().oneShot(takes, [later]() mutable { later.complete(); });
                    co_await later.result();
                }
                co_return ChatSendResult{{QStringLiteral("cid-1")}, {}};
            };
    }

    ComposePageModel::Options pageOptions(ComposePurpose purpose = ComposePurpose::mediaMessage,
                                          std::optional<int> extent = std::nullopt) {
        ComposePageModel::Options made;
        made.purpose = purpose;
        made.maxImageExtent = extent;
        made.entries = options();
        return made;
    }

    static void typeCaption(ComposeEntry& entry, const QString& text) {
        // The installed fake host supplies the captions, hence the cast. ASSERT_TRUE ends only
        // this helper on a failure; the test that called it goes on.
        auto* caption = dynamic_cast<tovik::test::FakeMediaCaption*>(entry.caption());
        ASSERT_TRUE(caption);
        caption->value = text;
    }

    std::vector<std::vector<ComposeResult>> submits;
};

TEST_F(ComposePageTest, EveryItemGivesOneResultInOrderWithItsOwnCaption) {
    ComposePageModel page({photo({8, 8}, "a.png"), photo({8, 8}, "b.png"), photo({8, 8}, "c.png")},
                          recordingSubmit(), pageOptions());
    typeCaption(*page.entries()[0], QStringLiteral("sunset"));
    typeCaption(*page.entries()[1], QStringLiteral("   "));
    typeCaption(*page.entries()[2], QStringLiteral(" @bob "));
    const auto results = runTask(page.submit());
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3U);
    EXPECT_EQ((*results)[0].caption, page.entries()[0]->caption());
    // A caption of nothing but spaces counts as none, while " @bob " still hands on its caption
    // object. The item with no caption keeps its place in the list.
    EXPECT_EQ((*results)[1].caption, nullptr);
    EXPECT_EQ((*results)[2].caption, page.entries()[2]->caption());
    EXPECT_TRUE((*results)[1].media->file().endsWith(QStringLiteral("b.png")));
    // Unedited photos carry no rendered image, so the receiver works from the media's file.
    EXPECT_FALSE((*results)[0].image);
    EXPECT_FALSE((*results)[0].avatarBytes);
    EXPECT_EQ(page.currentHideId(), QStringLiteral("cid-1"));
}

TEST_F(ComposePageTest, AnAvatarIsAPngOfAtMostTheExtentNeverEnlarged) {
    struct Case {
        QSize photo;
        QSize avatar;
    };
    // 4000 by 3000 is scaled by 1280 / 4000 = 0.32 to 1280 by 960. 800 by 600 is already within
    // the extent and keeps its size.
    for (const Case& c : {Case{{4000, 3000}, {1280, 960}}, Case{{800, 600}, {800, 600}}}) {
        SCOPED_TRACE(c.photo.width());
        ComposePageModel page({photo(c.photo)}, recordingSubmit(),
                              pageOptions(ComposePurpose::avatar, 1280));
        typeCaption(*page.entries()[0], QStringLiteral("not for avatars"));
        const auto results = runTask(page.submit());
        ASSERT_TRUE(results && results->size() == 1);
        EXPECT_EQ((*results)[0].caption, nullptr);
        const QByteArray png = runTask((*results)[0].resolveImageBytes());
        QBuffer buffer(const_cast<QByteArray*>(&png));
        QImageReader reader(&buffer, "png");
        EXPECT_EQ(reader.size(), c.avatar);
    }
}

TEST_F(ComposePageTest, ATapWhileASlowSubmitRunsIsIgnoredEvenAfterTheGuard) {
    ComposePageModel page({photo({8, 8})}, recordingSubmit(3s), pageOptions());
    auto first = page.submit();
    time.advance(2s);
    EXPECT_FALSE(runTask(page.submit())); // at 2 s, past the 1.5 s guard, still running
    // This completes the 3 s the submit takes, so the first tap gets its answer. The single entry
    // in `submits` shows that the second tap never reached the callback.
    time.advance(1s);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(submits.size(), 1U);
}

TEST_F(ComposePageTest, AfterAFailedSubmitATapPastTheGuardIsAccepted) {
    ManualAppLifecycle foreground(true); // the guard's time runs while the program is in front
    int calls = 0;
    ComposePageModel page(
        {photo({8, 8})},
        [&calls](std::vector<ComposeResult>) -> QCoro::Task<std::optional<ChatSendResult>> {
            if (++calls == 1) {
                // Thrown inside a coroutine, so it travels in the task and comes out where the
                // page awaits it; submit turns it into an empty answer.
                throw std::runtime_error("no dialog");
            }
            co_return ChatSendResult{};
        },
        pageOptions());
    EXPECT_FALSE(runTask(page.submit()));
    EXPECT_FALSE(runTask(page.submit())); // within 1.5 s
    // Exactly 1.5 s after the first tap is enough. The final count of 2 shows that the tap within
    // the guard did not call the submit.
    time.advance(1500ms);
    EXPECT_TRUE(runTask(page.submit()));
    EXPECT_EQ(calls, 2);
}

// The page closes (its chat went) while Send waits for an edited photo's output: once the output
// is there, the submit ends with nothing and reads nothing of the page or its items.
TEST_F(ComposePageTest, APageGoneWhileItsSubmitWaitsForAnOutputEndsTheSubmitWithNothing) {
    std::promise<void> release;
    // The renderer is copied along with the options, and each copy must be able to wait, which a
    // plain future does not allow.
    const std::shared_future<void> released = release.get_future().share();
    ComposePageModel::Options held = pageOptions();
    held.entries.renderer = [released](const ComposeRenderInput& input) {
        released.wait(); // on the worker, until the test lets the output through
        return renderComposedOutput(input);
    };
    auto page = std::make_unique<ComposePageModel>(std::vector<XMediaPtr>{photo({400, 300})},
                                                   recordingSubmit(), held);
    // Valid only until the page is reset below; after that the two tasks are all the test may
    // still touch.
    ComposeEntry& entry = *page->entries().front();
    ASSERT_TRUE(runTask(entry.ensureSource()));
    const auto tools = std::make_shared<ScriptedTools>();
    tools->nextCrop = QRectF(0, 0, 200, 150);
    auto cropping = entry.openCropEditor(tools); // applied; its output renders on the worker
    auto sending = page->submit();               // waits for that output
    page.reset();
    // Released only after the page has gone, so the output cannot arrive while the page still
    // exists.
    release.set_value();
    EXPECT_FALSE(runTask(std::move(sending)));
    // The crop's task also outlives its entry and has to come to its end without it.
    runTask(std::move(cropping));
    EXPECT_TRUE(submits.empty()) << "nothing was handed on";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo

// The picker sheet's motions in the running program against the simulator, driven by the mouse
// through the window and recorded frame by frame on a stepped frame clock: the selected toggle
// pops in with the first choice and shrinks away with the last, a click on it cross-fades the
// grid and the strip of the chosen (the fading grid takes no clicks), and a strip tile let go
// shrinks away while the tiles after it close up and renumber.

#include "tests/app/shell/look_pictures.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "tests/support/stepped_frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/picker/selection_ring_motion.h"

#include <QTest>

#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

const QColor kPhotoColours[] = {QColor(200, 60, 60), QColor(40, 90, 200), QColor(60, 170, 80)};

// A look that changed in a frame, and the frame's time on the stepped clock.
template <typename Look> struct Framed {
    std::chrono::microseconds at;
    Look look;
};

// Reads a look at every frame from now on and keeps each one that differs from the one before.
// Each frame reads what the frame before it left (the motions it follows started after it), so
// times are one frame late at both ends alike.
template <typename Look> class FrameRecorder {
public:
    explicit FrameRecorder(std::function<Look()> read) : _read(std::move(read)) {
        _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds at) {
            const Look look = _read();
            if (_seen.empty() || !(look == _seen.back().look)) {
                _seen.push_back({at, look});
            }
        });
    }
    ~FrameRecorder() { stop(); }
    // Whether it has read a frame yet: what was there before a click made after it.
    bool started() const { return !_seen.empty(); }
    void stop() { _frames.reset(); }

    const std::vector<Framed<Look>>& seen() const { return _seen; }
    const Look& last() const { return _seen.back().look; }
    bool lastIs(const std::function<bool(const Look&)>& test) const {
        return !_seen.empty() && test(_seen.back().look);
    }
    // From the first frame that moved to the one it came to rest in.
    std::chrono::microseconds span() const {
        return _seen.size() < 3 ? std::chrono::microseconds{0} : _seen.back().at - _seen[1].at;
    }

private:
    std::function<Look()> _read;
    vexo::TimerPtr _frames;
    std::vector<Framed<Look>> _seen;
};

struct Toggle {
    double opacity;
    double scale;
    bool operator==(const Toggle&) const = default;
};

struct Layers {
    double grid;
    double strip;
    bool operator==(const Layers&) const = default;
};

// The strip while its second chosen tile leaves: how much of the leaving tile shows (0 once it
// is gone), where the tile after it stands and the number on that tile's ring.
struct Strip {
    double leaving;
    double nextLeft;
    std::optional<int> nextNumber;
    bool operator==(const Strip&) const = default;
};

class PickerMotionLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // Three photos of one colour each, newest first.
    void writeLibrary() override {
        writeOneColourPhotos({std::begin(kPhotoColours), std::end(kPhotoColours)});
    }
    std::size_t listedItems() const override { return 3; }

    // The picker over Alice's chat with Bob in a wide window, with its model.
    vexo::PickerSheetView* openPicker() {
        launchAliceBesideBob({1200, 800});
        vexo::PickerSheetView* sheet = openPickerFromChat();
        picker = active<vexo::MediaPickerPage>();
        return picker ? sheet : nullptr;
    }
    vexo::MediaPickerModel& model() { return picker->model(); }

    static Toggle toggleOf(const vexo::PickerSheetView& sheet) {
        const vexo::ToggleLook look = sheet.toggleMotion().look();
        return {look.opacity, look.scale};
    }

    // Pictures of the window at rest in both languages and both looks, wide and narrow.
    void saveRestingPictures(const QString& name) {
        test::saveLookPictures(window(), name, [] { QTest::qWait(500); });
    }

    std::shared_ptr<vexo::MediaPickerPage> picker;
};

TEST_F(PickerMotionLaunchTest, TheTogglePopsInWithTheFirstChoiceAndShrinksAwayWithTheLast) {
    vexo::PickerSheetView* sheet = openPicker();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->pillRect().isEmpty());
    EXPECT_FALSE(sheet->toggleMotion().visible());

    test::SteppedFrameTicker& frames = stepFrames();
    FrameRecorder<Toggle> in([&] { return toggleOf(*sheet); });
    ASSERT_TRUE(waitUntil([&] { return in.started(); }, 10s));
    clickAt(*sheet, sheet->ringRect(0).center());
    ASSERT_TRUE(
        waitUntil([&] { return in.lastIs([](const Toggle& t) { return t.scale > 0.5; }); }, 10s));
    saveWindow(QStringLiteral("picker-toggle-popping-in"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return sheet->toggleMotion().resting() &&
                   in.lastIs([](const Toggle& t) { return t.scale == 1; });
        },
        10s))
        << "the toggle comes to rest";
    in.stop();
    const auto& popIn = in.seen();
    ASSERT_GE(popIn.size(), 5U) << "the toggle is seen popping in";
    EXPECT_EQ(popIn.front().look, (Toggle{0, 0})) << "from an empty slot";
    double largest = 0;
    for (std::size_t i = 1; i < popIn.size(); ++i) {
        EXPECT_GE(popIn[i].look.opacity, popIn[i - 1].look.opacity) << "it fades in at " << i;
        largest = std::max(largest, popIn[i].look.scale);
    }
    EXPECT_LT(popIn[1].look.scale, 0.5) << "it starts small";
    EXPECT_GT(largest, 1.0) << "it grows a little past its size";
    EXPECT_LT(largest, 1.15);
    EXPECT_EQ(in.last(), (Toggle{1, 1}));
    EXPECT_GE(in.span(), 150ms);
    EXPECT_LE(in.span(), 220ms) << "in about 200 ms";
    ASSERT_FALSE(sheet->pillRect().isEmpty()) << "the toggle takes clicks";
    EXPECT_TRUE(sheet->selectionCount()->isVisible()) << "its count lies over it at rest";

    FrameRecorder<Toggle> out([&] { return toggleOf(*sheet); });
    ASSERT_TRUE(waitUntil([&] { return out.started(); }, 10s));
    clickAt(*sheet, sheet->ringRect(0).center());
    EXPECT_TRUE(sheet->pillRect().isEmpty()) << "a toggle on its way out takes no clicks";
    EXPECT_TRUE(sheet->sendRect().isEmpty()) << "the footer goes with the last choice";
    ASSERT_TRUE(
        waitUntil([&] { return out.lastIs([](const Toggle& t) { return t.scale < 0.6; }); }, 10s));
    saveWindow(QStringLiteral("picker-toggle-shrinking-away"));
    ASSERT_TRUE(
        waitUntil([&] { return out.lastIs([](const Toggle& t) { return t.scale == 0; }); }, 10s))
        << "the toggle shrinks away";
    out.stop();
    frames.uninstall();
    const auto& away = out.seen();
    ASSERT_GE(away.size(), 5U) << "the toggle is seen shrinking away";
    for (std::size_t i = 1; i < away.size(); ++i) {
        EXPECT_LE(away[i].look.scale, away[i - 1].look.scale) << "it shrinks at " << i;
        EXPECT_LE(away[i].look.opacity, away[i - 1].look.opacity) << "and fades at " << i;
    }
    EXPECT_LE(out.span(), 220ms);
    EXPECT_FALSE(sheet->toggleMotion().visible());
    EXPECT_FALSE(sheet->selectionCount()->isVisible());
}

TEST_F(PickerMotionLaunchTest, TheToggleCrossFadesTheGridAndTheStripAndAFadingGridTakesNoClicks) {
    vexo::PickerSheetView* sheet = openPicker();
    ASSERT_NE(sheet, nullptr);
    clickAt(*sheet, sheet->ringRect(0).center());
    clickAt(*sheet, sheet->ringRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return sheet->toggleMotion().resting(); }, 10s));
    saveRestingPictures(QStringLiteral("picker-motion-grid-chosen"));

    test::SteppedFrameTicker& frames = stepFrames();
    const auto layersOf = [&] {
        return Layers{sheet->layerFade().gridOpacity(), sheet->layerFade().stripOpacity()};
    };
    FrameRecorder<Layers> toStrip(layersOf);
    ASSERT_TRUE(waitUntil([&] { return toStrip.started(); }, 10s));
    clickAt(*sheet, sheet->pillRect().center());
    EXPECT_EQ(model().displayMode(), vexo::PickerDisplayMode::selected);
    ASSERT_TRUE(waitUntil(
        [&] { return toStrip.lastIs([](const Layers& l) { return l.grid <= 0.6; }); }, 10s));
    saveWindow(QStringLiteral("picker-layers-cross-fading"));
    {
        // Half faded, the middle photo's blue shows through the sheet's background.
        const QImage shown = window().grab().toImage();
        const auto colourAt = [&](QPointF at) {
            return shown.pixelColor(sheet->mapTo(&window(), at.toPoint()) *
                                    shown.devicePixelRatio());
        };
        const QColor photo = colourAt(sheet->tileRect(1).center());
        const QColor background =
            colourAt({sheet->width() - 20.0, sheet->tileRect(1).center().y()});
        const auto apart = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        EXPECT_GT(apart(photo, kPhotoColours[1]), 30) << "the grid is fading";
        EXPECT_GT(apart(photo, background), 30) << "and still shows";
    }
    // The middle tile's ring, which the grid still shows faintly, over none of the strip's.
    const QRectF ring = sheet->ringRect(1);
    ASSERT_GT(sheet->layerFade().gridOpacity(), 0.1);
    ASSERT_FALSE(ring.intersects(sheet->stripTileRect(0)) ||
                 ring.intersects(sheet->stripTileRect(1)));
    clickAt(*sheet, ring.center());
    EXPECT_EQ(model().selection().size(), 2) << "a fading grid takes no clicks";
    ASSERT_TRUE(waitUntil(
        [&] { return toStrip.lastIs([](const Layers& l) { return l.strip == 1; }); }, 10s))
        << "the strip comes to rest";
    toStrip.stop();

    FrameRecorder<Layers> toGrid(layersOf);
    ASSERT_TRUE(waitUntil([&] { return toGrid.started(); }, 10s));
    clickAt(*sheet, sheet->pillRect().center());
    EXPECT_EQ(model().displayMode(), vexo::PickerDisplayMode::all);
    ASSERT_TRUE(
        waitUntil([&] { return toGrid.lastIs([](const Layers& l) { return l.grid == 1; }); }, 10s))
        << "the grid comes back";
    toGrid.stop();
    frames.uninstall();

    for (const auto* fade : {&toStrip, &toGrid}) {
        const bool stripComes = fade == &toStrip;
        SCOPED_TRACE(stripComes ? "to the strip" : "back to the grid");
        const auto& seen = fade->seen();
        ASSERT_GE(seen.size(), 8U) << "the fade is seen on its way";
        for (std::size_t i = 1; i < seen.size(); ++i) {
            const double grew = seen[i].look.strip - seen[i - 1].look.strip;
            EXPECT_TRUE(stripComes ? grew >= 0 : grew <= 0) << "monotonic at " << i;
            EXPECT_NEAR(seen[i].look.grid + seen[i].look.strip, 1, 1e-9);
        }
        EXPECT_GE(fade->span(), 200ms);
        EXPECT_LE(fade->span(), 270ms) << "in about 250 ms";
    }
    EXPECT_EQ(model().selection().size(), 2);
}

TEST_F(PickerMotionLaunchTest, AStripTileLetGoShrinksAwayAndTheOneAfterItClosesUpAsNumberTwo) {
    vexo::PickerSheetView* sheet = openPicker();
    ASSERT_NE(sheet, nullptr);
    for (int i = 0; i < 3; ++i) {
        clickAt(*sheet, sheet->ringRect(i).center());
    }
    ASSERT_TRUE(waitUntil([&] { return sheet->toggleMotion().resting(); }, 10s));
    clickAt(*sheet, sheet->pillRect().center());
    ASSERT_TRUE(waitUntil(
        [&] { return sheet->layerFade().resting() && sheet->stripTiles().resting(); }, 10s));
    const std::vector<vexo::XAsset> chosen = model().selection().items();
    ASSERT_EQ(chosen.size(), 3U);
    const QString thirdRing = QStringLiteral("s|") + chosen[2].id;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto ring = sheet->rings().shown(thirdRing);
            return ring && ring->number == 3 && ring->numberShown == 1;
        },
        10s))
        << "the third tile's ring reads 3";
    saveRestingPictures(QStringLiteral("picker-motion-strip"));
    const QRectF second = sheet->stripTileRect(1);
    const QRectF third = sheet->stripTileRect(2);

    test::SteppedFrameTicker& frames = stepFrames();
    FrameRecorder<Strip> strip([&] {
        Strip look{0, sheet->stripTileRect(model().selection().size() - 1).left(), std::nullopt};
        for (const vexo::StripTile& tile : sheet->stripTiles().tiles()) {
            if (tile.leaving) {
                look.leaving = tile.shown;
            }
        }
        if (const auto ring = sheet->rings().shown(thirdRing)) {
            look.nextNumber = ring->numberShown == 1 ? ring->number : std::nullopt;
        }
        return look;
    });
    ASSERT_TRUE(waitUntil([&] { return strip.started(); }, 10s));
    // Let go with its ring, in the tile's top right corner.
    clickAt(*sheet, QPointF(second.right() - 6 - 12, second.top() + 6 + 12));
    ASSERT_EQ(model().selection().size(), 2);
    ASSERT_TRUE(waitUntil(
        [&] {
            return strip.lastIs([](const Strip& s) { return s.leaving > 0 && s.leaving < 0.6; });
        },
        10s));
    saveWindow(QStringLiteral("picker-strip-tile-shrinking"));
    // The part of the leaving tile that still shows, between the first tile and the third.
    const double leftOfLeaving = sheet->stripTileRect(0).right() + 8;
    clickAt(*sheet, QPointF(leftOfLeaving + 4, second.center().y()));
    EXPECT_EQ(model().selection().size(), 2) << "a tile on its way out takes no clicks";
    EXPECT_FALSE(model().busy()) << "nor opens the compose page";
    ASSERT_TRUE(waitUntil(
        [&] {
            return sheet->stripTiles().resting() && sheet->stripTiles().tiles().size() == 2 &&
                   strip.lastIs([](const Strip& s) { return s.leaving == 0 && s.nextNumber == 2; });
        },
        10s))
        << "the tile is gone and the one after it reads 2";
    strip.stop();
    frames.uninstall();

    const auto& seen = strip.seen();
    ASSERT_GE(seen.size(), 8U) << "the tile is seen shrinking";
    EXPECT_DOUBLE_EQ(seen.front().look.leaving, 0) << "nothing left before the click";
    EXPECT_DOUBLE_EQ(seen.front().look.nextLeft, third.left());
    for (std::size_t i = 2; i < seen.size(); ++i) {
        EXPECT_LE(seen[i].look.leaving, seen[i - 1].look.leaving) << "it shrinks at " << i;
        EXPECT_LE(seen[i].look.nextLeft, seen[i - 1].look.nextLeft)
            << "the next closes up at " << i;
    }
    EXPECT_DOUBLE_EQ(strip.last().nextLeft, second.left()) << "into the place of the one let go";
    EXPECT_EQ(model().selection().indexOf(chosen[2].id), 2);
    EXPECT_EQ(sheet->stripTileRect(2), QRectF());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

// The picker's tiles in the running program against the simulator, driven by the mouse through
// the window and followed frame by frame on a stepped frame clock: a click on a tile flies its
// picture into the compose page while the tile stays empty, closing the page (its close button, a
// drag down, Escape) flies it back into the tile, and a tile's selection ring pops in when the grid
// first shows it, fills as the tile is chosen and empties as it is let go.

#include "tests/app/shell/media_picker_launch_fixture.h"
#include "tests/support/monotonic_path.h"
#include "tests/support/stepped_frame_ticker.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_flight.h"
#include "vexo/src/media/picker/selection_ring_motion.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

const QColor kTileColours[] = {QColor(200, 60, 60), QColor(40, 90, 200), QColor(60, 170, 80)};

// Where the flying picture was in one frame (window coordinates), and whether the tile it stands
// for was hidden then.
struct FlightSample {
    QRect rect;
    bool tileHidden = false;
};

class PickerFlightLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // Three photos of one colour each, newest first.
    void writeLibrary() override {
        writeOneColourPhotos({std::begin(kTileColours), std::end(kTileColours)});
    }
    std::size_t listedItems() const override { return 3; }

    QRect inWindow(QWidget& widget, const QRectF& rect) {
        return QRectF(widget.mapTo(&window(), rect.topLeft()), rect.size()).toRect();
    }

    // Every frame of the compose page's tile flight until `done`: where the picture flies and
    // whether the tile of `assetId` is hidden meanwhile. Once, half way, a picture of the window
    // named `picture`, unless that is empty.
    std::vector<FlightSample> sampleTileFlight(std::shared_ptr<vexo::ComposePage>& page,
                                               const QString& assetId, const QString& picture,
                                               const std::function<bool()>& done) {
        std::vector<FlightSample> samples;
        bool pictured = false;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (!page) {
                    page = active<vexo::ComposePage>();
                }
                QWidget* view = named(QStringLiteral("ComposePage"));
                vexo::MediaFlight* flight = page ? page->tileFlight() : nullptr;
                if (view && flight && flight->covering() && flight->flyingRect()) {
                    const QRect rect = inWindow(*view, *flight->flyingRect());
                    if (samples.empty() || samples.back().rect != rect) {
                        samples.push_back(
                            {rect, vexo::HiddenMediaController::instance().isHidden(assetId)});
                    }
                    if (!pictured && !picture.isEmpty() && flight->progress() >= 0.4 &&
                        flight->progress() <= 0.8) {
                        pictured = true;
                        saveWindow(picture);
                    }
                }
                return done();
            },
            20s))
            << "the flight ends";
        // A loaded machine may run several frames between two looks: the flight's last frame
        // is the one it landed on.
        QWidget* view = named(QStringLiteral("ComposePage"));
        vexo::MediaFlight* flight = page ? page->tileFlight() : nullptr;
        if (view && flight && flight->flyingRect()) {
            const QRect rect = inWindow(*view, *flight->flyingRect());
            if (!samples.empty() && samples.back().rect != rect) {
                samples.push_back(
                    {rect, vexo::HiddenMediaController::instance().isHidden(assetId)});
            }
        }
        return samples;
    }

    // The rectangles the picture flew through, each frame flown with the tile empty.
    static std::vector<QRect> pathWithTileEmpty(const std::vector<FlightSample>& samples) {
        std::vector<QRect> path;
        for (const FlightSample& sample : samples) {
            path.push_back(sample.rect);
            EXPECT_TRUE(sample.tileHidden)
                << "the tile is empty while its picture flies, at step " << path.size();
        }
        return path;
    }

    // The photo of the compose page's item in view, where the page shows it (window
    // coordinates).
    QRect shownPicture(vexo::ComposePage& page) {
        vexo::ComposeEntry& entry = page.model().focusedEntry();
        QWidget* view = named(QStringLiteral("ComposePage"));
        if (!view || !entry.source() || !entry.isCameraPlaced()) {
            ADD_FAILURE() << "the compose page shows the photo";
            return {};
        }
        return inWindow(*view, (entry.camera().value() * entry.viewer().value())
                                   .mapRect(QRectF(QPointF(), QSizeF(entry.source()->size()))));
    }

    // A left-button drag of `widget` from its middle `dy` down, as a mouse moves.
    void dragDown(QWidget& widget, double dy) {
        const QPointF from = QRectF(widget.rect()).center();
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int i = 1; i <= 10; ++i) {
            QTest::qWait(16);
            const QPointF at = from + QPointF(0, dy * i / 10);
            QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&widget, &move);
        }
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier,
                            (from + QPointF(0, dy)).toPoint());
    }

    static bool near(const QColor& seen, const QColor& expected) {
        return std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                   std::abs(seen.blue() - expected.blue()) <
               40;
    }

    // The look of the grid ring of `asset` at every frame until `done`, from the first one that
    // differs from how it looked before.
    std::vector<vexo::RingLook> sampleRing(vexo::PickerSheetView& sheet, const vexo::XAsset& asset,
                                           const std::function<bool(const vexo::RingLook&)>& done) {
        const QString tile = QStringLiteral("g|") + asset.id;
        const std::optional<vexo::RingLook> before = sheet.rings().shown(tile);
        std::vector<vexo::RingLook> samples;
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::optional<vexo::RingLook> look = sheet.rings().shown(tile);
                if (!look) {
                    return false;
                }
                const auto same = [](const vexo::RingLook& a, const vexo::RingLook& b) {
                    return a.fill == b.fill && a.number == b.number &&
                           a.numberShown == b.numberShown && a.leaving == b.leaving &&
                           a.leavingShown == b.leavingShown;
                };
                const bool moved = !samples.empty() || !before || !same(*look, *before);
                if (moved && (samples.empty() || !same(*look, samples.back()))) {
                    samples.push_back(*look);
                }
                return !samples.empty() && done(*look);
            },
            10s))
            << "the ring comes to rest";
        return samples;
    }
};

// Where the compose page is opened from and how it is closed.
enum class OpenedFrom { grid, strip };
enum class ClosedBy { closeButton, dragDown, escape };

TEST_F(PickerFlightLaunchTest, ATileFliesIntoTheComposePageAndClosingFliesItBackIntoTheTile) {
    struct Way {
        const char* name;
        OpenedFrom from;
        ClosedBy close;
    };
    // The strip's way comes last: it leaves the picker showing the chosen only.
    const Way ways[] = {
        {"a grid tile, closed by the close button", OpenedFrom::grid, ClosedBy::closeButton},
        {"a grid tile, closed by a drag down", OpenedFrom::grid, ClosedBy::dragDown},
        {"a strip tile, closed by Escape", OpenedFrom::strip, ClosedBy::escape},
    };
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    const vexo::XAsset asset = picker->model().assets()[1];
    bool pictured = false;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.from == OpenedFrom::strip) {
            clickAt(*sheet, sheet->ringRect(1).center());
            clickAt(*sheet, sheet->pillRect().center());
            ASSERT_EQ(picker->model().displayMode(), vexo::PickerDisplayMode::selected);
        }
        const auto tileInSheet = [&] {
            return way.from == OpenedFrom::grid ? sheet->tileRect(1) : sheet->stripTileRect(0);
        };
        const auto tileShowsPhoto = [&] {
            const QImage shown = window().grab().toImage();
            const QPoint at = inWindow(*sheet, tileInSheet()).center();
            return near(shown.pixelColor(at * shown.devicePixelRatio()), kTileColours[1]);
        };
        ASSERT_TRUE(waitUntil(tileShowsPhoto, 20s))
            << "the tile shows its photo, the picture that flies";
        const QRect tile = inWindow(*sheet, tileInSheet());

        test::SteppedFrameTicker& opening = stepFrames();
        clickAt(*sheet, tileInSheet().center());
        std::shared_ptr<vexo::ComposePage> page;
        const auto out = sampleTileFlight(
            page, asset.id, pictured ? QString() : QStringLiteral("picker-flight-opening"),
            [&] { return page && page->tileFlight() && page->tileFlight()->landed(); });
        opening.uninstall();
        ASSERT_NE(page, nullptr);
        const QRect shown = shownPicture(*page);
        ASSERT_GE(out.size(), 3U) << "the picture is seen on its way";
        test::expectMonotonicPath(pathWithTileEmpty(out), tile, shown);
        EXPECT_LT((out.front().rect.center() - tile.center()).manhattanLength(),
                  (out.front().rect.center() - shown.center()).manhattanLength())
            << "the picture takes off from the tile";
        EXPECT_LE((out.back().rect.topLeft() - shown.topLeft()).manhattanLength(), 2);
        EXPECT_LE(std::abs(out.back().rect.width() - shown.width()), 2)
            << "the picture lands where the page shows the photo";
        EXPECT_TRUE(vexo::HiddenMediaController::instance().isHidden(asset.id))
            << "the tile stays empty while the page shows its photo";
        if (!pictured) {
            saveWindow(QStringLiteral("picker-flight-landed"));
        }

        QWidget* view = named(QStringLiteral("ComposePage"));
        QWidget* close = named(QStringLiteral("ComposeClose"));
        ASSERT_TRUE(view && close);
        ASSERT_TRUE(settles(*close));
        test::SteppedFrameTicker& closing = stepFrames();
        switch (way.close) {
        case ClosedBy::closeButton:
            clickOn(*close);
            break;
        case ClosedBy::dragDown:
            dragDown(*view, 300);
            break;
        case ClosedBy::escape:
            QTest::keyClick(view, Qt::Key_Escape);
            break;
        }
        const auto back = sampleTileFlight(
            page, asset.id, pictured ? QString() : QStringLiteral("picker-flight-closing"),
            [&] { return page->popped() && named(QStringLiteral("ComposePage")) == nullptr; });
        closing.uninstall();
        pictured = true;
        ASSERT_GE(back.size(), 3U) << "the picture is seen on its way back";
        test::expectMonotonicPath(pathWithTileEmpty(back), back.front().rect, tile);
        EXPECT_LT((back.back().rect.center() - tile.center()).manhattanLength(),
                  (back.front().rect.center() - tile.center()).manhattanLength())
            << "the picture flies towards the tile";
        EXPECT_FALSE(vexo::HiddenMediaController::instance().isHidden(asset.id));
        EXPECT_TRUE(waitUntil(tileShowsPhoto, 10s)) << "the photo is back in its tile";
    }
}

TEST_F(PickerFlightLaunchTest, ARingPopsInWithItsTileThenFillsAndEmptiesAsTheTileIsChosen) {
    launchAliceBesideBob({1200, 800});
    // The rings pop in as the grid first shows them: the first tile's ring is watched from the
    // moment the sheet appears, every frame on the stepped clock.
    test::SteppedFrameTicker& frames = stepFrames();
    std::vector<vexo::RingLook> popIn;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto picker = active<vexo::MediaPickerPage>();
        auto* sheet =
            dynamic_cast<vexo::PickerSheetView*>(named(QStringLiteral("PickerSheetView")));
        if (!picker || !sheet || picker->model().assets().empty()) {
            return;
        }
        const auto look =
            sheet->rings().shown(QStringLiteral("g|") + picker->model().assets()[0].id);
        if (look && (popIn.empty() || popIn.back().scale != look->scale)) {
            popIn.push_back(*look);
        }
    });
    watch.start(0);
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !popIn.empty() && popIn.back().opacity == 1; }, 10s));
    watch.stop();
    ASSERT_GE(popIn.size(), 3U) << "the ring is seen popping in";
    EXPECT_LT(popIn.front().scale, 1);
    EXPECT_LT(popIn.front().opacity, 1);
    double largest = 0;
    for (std::size_t i = 1; i < popIn.size(); ++i) {
        EXPECT_GE(popIn[i].opacity, popIn[i - 1].opacity) << "it fades in at step " << i;
        largest = std::max(largest, popIn[i].scale);
    }
    EXPECT_GT(largest, 1.0) << "it overshoots a little before it settles";
    EXPECT_EQ(popIn.back().scale, 1);

    auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    const vexo::XAsset asset = picker->model().assets()[1];
    clickAt(*sheet, sheet->ringRect(1).center());
    const auto chosen = sampleRing(*sheet, asset, [](const vexo::RingLook& look) {
        return look.fill == 1 && look.numberShown == 1;
    });
    ASSERT_GE(chosen.size(), 3U) << "the ring is seen filling";
    EXPECT_LT(chosen.front().fill, 1);
    EXPECT_LT(chosen.front().numberShown, 1);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(chosen[i].number, 1) << "the ring shows its position at step " << i;
        if (i > 0) {
            EXPECT_GE(chosen[i].fill, chosen[i - 1].fill) << "it fills at step " << i;
            EXPECT_GE(chosen[i].numberShown, chosen[i - 1].numberShown);
        }
    }
    saveWindow(QStringLiteral("picker-ring-chosen"));

    clickAt(*sheet, sheet->ringRect(1).center());
    const auto letGo = sampleRing(
        *sheet, asset, [](const vexo::RingLook& look) { return look.fill == 0 && !look.leaving; });
    frames.uninstall();
    ASSERT_GE(letGo.size(), 3U) << "the ring is seen emptying";
    EXPECT_GT(letGo.front().fill, 0);
    EXPECT_EQ(letGo.front().leaving, 1) << "the number goes out";
    for (std::size_t i = 0; i < letGo.size(); ++i) {
        EXPECT_EQ(letGo[i].number, std::nullopt);
        if (i > 0) {
            EXPECT_LE(letGo[i].fill, letGo[i - 1].fill) << "it empties at step " << i;
        }
    }
    EXPECT_EQ(picker->model().selection().size(), 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

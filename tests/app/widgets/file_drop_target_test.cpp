// The drop area with a hold: what a drag resting, moving, leaving, dropping, or the area going
// away does to the hold and to the files.

#include "app/widgets/file_drop_target.h"
#include "tests/support/fake_drop_host.h"
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/drop/x_drop.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tovik;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// A drag event from the host carrying `files` files, settled before the test looks.
void sendDrag(test::FakeDropHost& host, const char* type, QPointF at, int files = 1) {
    // A count of 0 leaves the list empty, which is how the table sends a drop that carries
    // nothing.
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << QStringLiteral("/home/u/%1.pdf").arg(i);
    }
    host.send(type, at, paths);
    QCoreApplication::processEvents();
    // The second pass handles events that were queued while the first one ran.
    QCoreApplication::processEvents();
}

class FileDropTargetTest : public ::testing::Test {
public:
    // Public: the cases of a table act on the fixture.
    void SetUp() override {
        window.resize(300, 200);
        FileDropTarget::Settings settings;
        settings.onFiles = [this](const QList<vexo::XDropFile>& items) {
            drops.push_back(static_cast<int>(items.size()));
        };
        settings.onHover = [this](bool hovering) { hovers.push_back(hovering); };
        settings.holdDuration = 1s;
        settings.onHold = [this] { ++holds; };
        // The area is a child of the window and is also owned by the pointer, so it has to go
        // before the window does. It covers only the upper 100 of the window's 200 pixels, which
        // leaves room for a drag that is in the window but not over the area.
        target = std::make_unique<FileDropTarget>(drop, std::move(settings), &window);
        target->setGeometry(0, 0, 300, 100);
        window.show();
        // A drag sent before the area listens could be missed, so no test starts until the host
        // has seen a listener.
        ASSERT_TRUE(test::waitUntil([&] { return host.listened(); }, 10s))
            << "the area listens to the host's drags";
    }

    // The callbacks write to drops and hovers, which are declared after target and would be
    // destroyed before it. Resetting here lets the area go while they still exist.
    void TearDown() override { target.reset(); }

    static constexpr QPointF kInside{150, 50};
    // Below the area, whose height is 100, yet inside the window, so a drag can leave the one
    // without leaving the other.
    static constexpr QPointF kOutside{150, 150};

    test::FakeTime time;
    vexo::MessengerPair messengers;
    test::FakeDropHost host{messengers};
    vexo::XDrop drop{messengers.app()};
    QWidget window;
    std::unique_ptr<FileDropTarget> target;
    std::vector<int> drops;
    std::vector<bool> hovers;
    int holds = 0;
};

// Each case starts a hold, acts at 600 ms, looks at 999 ms and looks again at 2999 ms. The first
// look catches a hold that runs early, the second one that runs although it was called off, or
// runs twice.
TEST_F(FileDropTargetTest, OnlyADragRestingInsideForTheWholeHoldRunsIt) {
    struct Case {
        const char* what;
        // What happens 600 ms after the drag came in.
        std::function<void(FileDropTargetTest&)> then;
        int holds;
        std::vector<int> drops;
    };
    const std::vector<Case> cases{
        {"it rests", [](FileDropTargetTest&) {}, 1, {}},
        {"it moves inside",
         [](FileDropTargetTest& t) {
             sendDrag(t.host, "update", {20, 20});
         },
         1,
         {}},
        {"it leaves the area",
         [](FileDropTargetTest& t) { sendDrag(t.host, "update", kOutside); },
         0,
         {}},
        {"it leaves the window",
         [](FileDropTargetTest& t) { sendDrag(t.host, "exit", {}); },
         0,
         {}},
        {"the files are dropped",
         [](FileDropTargetTest& t) { sendDrag(t.host, "drop", kInside, 2); },
         0,
         {2}},
        {"the files are dropped elsewhere",
         [](FileDropTargetTest& t) { sendDrag(t.host, "drop", kOutside, 2); },
         0,
         {}},
        {"nothing is dropped",
         [](FileDropTargetTest& t) { sendDrag(t.host, "drop", kInside, 0); },
         0,
         {}},
        {"the area is disabled",
         [](FileDropTargetTest& t) { t.target->setDropsEnabled(false); },
         0,
         {}},
        {"the area hides", [](FileDropTargetTest& t) { t.target->hide(); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        holds = 0;
        drops.clear();
        hovers.clear();
        // Earlier cases may have hidden or disabled the area, and the fixture is shared by the
        // whole table, so both are undone before the next drag.
        target->show();
        target->setDropsEnabled(true);
        QCoreApplication::processEvents();

        sendDrag(host, "enter", kInside);
        EXPECT_TRUE(target->holding());
        EXPECT_EQ(hovers, std::vector<bool>{true});
        time.advance(600ms);
        c.then(*this);
        // 600 + 399 = 999 ms since the drag came in, one short of the hold.
        time.advance(399ms);
        EXPECT_EQ(holds, 0) << "not before the second is up";
        time.advance(2s);
        EXPECT_EQ(holds, c.holds);
        EXPECT_EQ(drops, c.drops);
        // Where the hold ran, the drag is still over the area and the hover goes on, so only the
        // called-off cases expect the closing false.
        if (c.holds == 0) {
            EXPECT_FALSE(target->holding());
            EXPECT_EQ(hovers, (std::vector<bool>{true, false})) << "the hover ended";
        }
        // Ends whatever drag the case left open, so that the next enter begins a new one.
        sendDrag(host, "exit", {});
    }
}

// The two stays inside add up to 1800 ms, so a hold that went on counting, or merely paused while
// outside, would have run before the first check. Only the last 100 ms complete a full second
// since the return.
TEST_F(FileDropTargetTest, ComingBackStartsTheHoldAnew) {
    sendDrag(host, "enter", kInside);
    time.advance(900ms);
    sendDrag(host, "update", kOutside);
    sendDrag(host, "update", kInside);
    time.advance(900ms);
    EXPECT_EQ(holds, 0);
    time.advance(100ms);
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false, true}));
}

// The callback destroys the object that is calling it. The area must not touch its own members
// afterwards, and no timer or drag listener of it may outlive it.
TEST_F(FileDropTargetTest, AHoldThatRemovesTheAreaEndsThere) {
    FileDropTarget::Settings settings;
    settings.holdDuration = 1s;
    settings.onHold = [this] {
        // Counting comes before the reset, because the reset can destroy this very closure
        // together with the captured this.
        ++holds;
        target.reset();
    };
    // The new area is built before the assignment deletes the one from SetUp. It gets no onFiles
    // or onHover, so those callbacks stay empty.
    target = std::make_unique<FileDropTarget>(drop, std::move(settings), &window);
    target->setGeometry(0, 0, 300, 100);
    target->show();
    QCoreApplication::processEvents();
    sendDrag(host, "enter", kInside);
    time.advance(1s);
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(target, nullptr);
    // A drop and two more seconds after the area is gone: the count stays at 1 only if nothing of
    // it still reacts.
    sendDrag(host, "drop", kInside);
    time.advance(2s);
    EXPECT_EQ(holds, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace

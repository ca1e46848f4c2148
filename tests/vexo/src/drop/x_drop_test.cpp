/*
 * Checks file drops and folder zipping between the app and a fake host joined by a messenger pair.
 * Drag events go from the host through an event sink to the receiver and on to the regions, while
 * region changes, zip requests and cancellations go back as method calls that the fake records.
 * Zip answers are held until a test gives them, so it decides when and how a job ends. Because
 * calls arrive through the event loop, tests let it run between an action and the check of its
 * effect on the other side. Two tests end the receiver or the channels early to check the order of
 * destruction.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/drop/x_drop.h"
#include "vexo/src/drop/x_drop_region.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;
using vexo::XDropEvent;
using vexo::XDropFile;

// The host's side of both drop channels: it records "setHasRegions" and answers zips as told.
class FakeDropHost {
public:
    // The event channel is a temporary, while the method channel is a member because progress()
    // calls out through it. It is declared after the lists its handler fills, so they exist when
    // the first call comes.
    explicit FakeDropHost(vexo::MessengerPair& messengers)
        : _methods(messengers.host(), QStringLiteral("vexo/drop")) {
        vexo::EventChannel(messengers.host(), QStringLiteral("vexo/drop/events"))
            .setStreamHandler(
                {.onListen = [this](const Value&,
                                    vexo::EventSink events) -> std::optional<vexo::PlatformError> {
                     // The sink arrives only once the app side listens, so a test must check that
                     // it is there before sending events.
                     sink = events;
                     return std::nullopt;
                 },
                 .onCancel = {}});
        _methods.setMethodCallHandler(
            [this](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (call.method == QLatin1String("setHasRegions")) {
                    regions << *call.arguments.get<bool>();
                    result.success();
                } else if (call.method == QLatin1String("zipDirectory")) {
                    zipCalls << call.arguments;
                    // The result is kept unanswered, so the job stays open after this handler
                    // returns. Its place in the list follows the order in which the jobs reached
                    // the host.
                    pendingZips.push_back(std::move(result));
                } else if (call.method == QLatin1String("cancelZip")) {
                    cancelled << vexo::toString(call.arguments).value_or(QString());
                    result.success();
                }
            });
    }

    // Goes the other way from the calls above, from host to app. The callbacks are empty because
    // no answer is awaited.
    void progress(const QString& jobId, double fraction) {
        _methods.invokeMethod(QStringLiteral("zipProgress"),
                              ValueMap{{"jobId", Value(jobId)}, {"fraction", Value(fraction)}}, {},
                              {});
    }

    std::optional<vexo::EventSink> sink;
    QList<bool> regions;
    QList<Value> zipCalls;
    QStringList cancelled;
    std::vector<vexo::MethodResult> pendingZips;

private:
    vexo::MethodChannel _methods;
};

// Handling one event can post another, such as an answer to a call, so a single round might stop
// halfway.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

TEST(XDropEvent, ParsesWhatTheHostSendsAndSkipsWhatIsUnusable) {
    // An unknown type and a value that is no map both give no event instead of an error.
    EXPECT_FALSE(XDropEvent::parse(ValueMap{{"type", Value("hover")}}));
    EXPECT_FALSE(XDropEvent::parse(Value("drop")));

    const auto exit = XDropEvent::parse(ValueMap{{"type", Value("exit")}});
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->phase, XDropEvent::Phase::exit);
    // An exit needs no coordinates; missing ones read as 0.
    EXPECT_EQ(exit->position, QPointF(0, 0));

    const auto drop = XDropEvent::parse(
        ValueMap{{"type", Value("drop")},
                 {"x", Value(3)},
                 {"y", Value(4.5)},
                 {"items", ValueList{ValueMap{{"path", Value("")}}, Value("not a map"),
                                     ValueMap{{"path", Value("/home/a/报告.pdf")}},
                                     ValueMap{{"path", Value("/x")}, {"mimeType", Value(7)}},
                                     ValueMap{{"path", Value("/d")},
                                              {"name", Value("Folder")},
                                              {"isDirectory", Value(true)},
                                              {"bookmark", Value(QByteArray("bm"))}}}}});
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->position, QPointF(3, 4.5));
    // Two of five entries survive. The empty path, the entry that is no map and the one whose
    // mimeType is a number are left out; the last shows that a field of the wrong type costs the
    // whole item.
    ASSERT_EQ(drop->items.size(), 2);
    // No name was sent, so it is the last part of the path.
    EXPECT_EQ(drop->items[0].name, QStringLiteral("报告.pdf"));
    EXPECT_FALSE(drop->items[0].isDirectory);
    EXPECT_EQ(drop->items[1], (XDropFile{.path = "/d",
                                         .name = "Folder",
                                         .mimeType = std::nullopt,
                                         .bookmark = QByteArray("bm"),
                                         .isTemporaryCopy = false,
                                         .isDirectory = true}));
}

// The order of the members matters: host and receiver both use the messengers, so these come first
// and go last. The receiver goes before the host, while the channels still exist.
class XDropTest : public ::testing::Test {
protected:
    vexo::MessengerPair messengers;
    FakeDropHost host{messengers};
    vexo::XDrop drop{messengers.app()};
};

TEST_F(XDropTest, TheHostHearsOnlyWhenTheFirstRegionComesAndTheLastGoes) {
    const auto first = drop.add([](const XDropEvent&) {});
    const auto second = drop.add([](const XDropEvent&) {});
    settle();
    // Two regions give one message, since only the step from none to one is news to the host.
    EXPECT_EQ(host.regions, QList<bool>{true});

    drop.remove(first);
    drop.remove(second);
    // The count falls to zero and is back at one before the event loop runs, so the host hears
    // neither change. Telling it at once would add false and true to the list.
    const auto third = drop.add([](const XDropEvent&) {}); // in the same piece of work
    settle();
    EXPECT_EQ(host.regions, QList<bool>{true});

    drop.remove(third);
    settle();
    EXPECT_EQ(host.regions, (QList<bool>{true, false}));
}

TEST_F(XDropTest, ARegionHoversEntersLeavesAndTakesDropsInsideIt) {
    QWidget window;
    window.resize(400, 300);
    int entered = 0;
    int left = 0;
    QList<QList<XDropFile>> dropped;
    // The region is declared after its parent window and so destroyed first; otherwise the window
    // would try to delete a child that lives on the stack. The callbacks refer to the counters
    // above, which outlive it.
    vexo::XDropRegion region(drop,
                             {.onDrop = [&](const QList<XDropFile>& items) { dropped << items; },
                              .onEnter = [&] { ++entered; },
                              .onLeave = [&] { ++left; }},
                             &window);
    // Covers 100 to 200 both ways in the window, so 150,150 is inside while 10,10 and 20,20 are
    // outside.
    region.setGeometry(100, 100, 100, 100);
    window.show();
    settle();
    ASSERT_TRUE(host.sink);

    // Every event carries a file, so that only its type decides whether onDrop runs.
    auto send = [&](const char* type, double x, double y) {
        host.sink->success(ValueMap{{"type", Value(type)},
                                    {"x", Value(x)},
                                    {"y", Value(y)},
                                    {"items", ValueList{ValueMap{{"path", Value("/tmp/a")}}}}});
        settle();
    };
    send("enter", 150, 150);
    EXPECT_TRUE(region.isHovering());
    send("update", 160, 160); // still inside: nothing new
    // The host sends no exit here: moving outside the region is enough for it to report a leave.
    send("update", 10, 10);
    EXPECT_FALSE(region.isHovering());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);

    // An update inside starts hovering just as an enter does.
    send("update", 150, 150);
    send("drop", 150, 150);
    EXPECT_FALSE(region.isHovering());
    EXPECT_EQ(left, 1) << "a drop is no leave";
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][0].path, QStringLiteral("/tmp/a"));

    // The region is hovered again, but the drop lands elsewhere: it gets neither the files nor a
    // leave, so both counts stay at 1.
    send("update", 150, 150);
    send("drop", 20, 20); // outside every region
    EXPECT_EQ(dropped.size(), 1);
    EXPECT_EQ(left, 1);

    send("enter", 150, 150);
    // Leaving is reported at once, before the event loop runs. This was the only region, so the
    // host then hears false.
    region.setDropsEnabled(false);
    EXPECT_EQ(left, 2) << "disabled while hovered";
    settle();
    EXPECT_EQ(host.regions, (QList<bool>{true, false}));
}

TEST_F(XDropTest, ARegionThatOutlivesItsReceiverHearsNothingAndGoesQuietly) {
    // Kept on the heap so that the receiver can go before the region, the reverse of the usual
    // order.
    auto receiver = std::make_unique<vexo::XDrop>(messengers.app());
    QWidget window;
    int dropped = 0;
    auto region = std::make_unique<vexo::XDropRegion>(
        *receiver,
        vexo::XDropRegion::Callbacks{
            .onDrop = [&](const QList<XDropFile>&) { ++dropped; }, .onEnter = {}, .onLeave = {}},
        &window);
    ASSERT_TRUE(region->isListening());
    receiver.reset();
    region->setDropsEnabled(false);
    // Enabling again must not reach for the receiver that is gone; the region simply stays without
    // one.
    region->setDropsEnabled(true);
    EXPECT_FALSE(region->isListening()) << "nobody to listen to";
    // The destructor also has to cope with having nobody to sign off from.
    region.reset();
    settle();
    EXPECT_EQ(dropped, 0);
}

TEST(XDropOutlivingItsHost, ItsLastCallsFailWithoutReachingTheGoneChannels) {
    // The receiver may go after the host's channels (a screen's region leaves as the program
    // ends): what it still sends fails, and nothing touches the channels that are gone.
    auto messengers = std::make_unique<vexo::MessengerPair>();
    auto host = std::make_unique<FakeDropHost>(*messengers);
    vexo::XDrop drop{messengers->app()};
    // Registered and settled while the host still lives, so that the removal below has a change to
    // report to channels that are gone.
    const auto region = drop.add([](const XDropEvent&) {});
    settle();
    // The host goes first because its method channel was built on the messengers.
    host.reset();
    messengers.reset();

    drop.remove(region);
    // Starting the job does not throw although nobody can take it, and neither does cancelling it.
    // The failure shows only when the result is awaited.
    const vexo::XZipJob job = drop.startZip(XDropFile{.path = "/folder",
                                                      .name = "folder",
                                                      .mimeType = std::nullopt,
                                                      .bookmark = std::nullopt,
                                                      .isTemporaryCopy = false,
                                                      .isDirectory = true});
    job.cancel();
    settle();
    EXPECT_THROW(tovik::test::runTask(job.result.result()), vexo::MissingPluginException);
}

TEST_F(XDropTest, ZipJobsAreNumberedFollowProgressAndEndQuietlyWhenCancelled) {
    const XDropFile folder{.path = "/home/a/Photos",
                           .name = "Photos",
                           .mimeType = std::nullopt,
                           .bookmark = std::nullopt,
                           .isTemporaryCopy = false,
                           .isDirectory = true};
    auto first = drop.startZip(folder);
    auto second = drop.startZip(folder);
    // The numbers start at 0 for this test's own receiver, so the count must not be shared with
    // receivers of other tests.
    EXPECT_EQ(first.id, QStringLiteral("zip0"));
    EXPECT_EQ(second.id, QStringLiteral("zip1"));
    settle();
    // Both jobs must be waiting at the host before they are answered by index below.
    ASSERT_EQ(host.pendingZips.size(), 2u);
    EXPECT_EQ(vexo::stringArg(host.zipCalls[0], QStringLiteral("path")), folder.path);

    // Progress is capped, so 1.7 becomes 1.0. The report for zip7 fits no job and is ignored,
    // leaving the second job at 0.
    host.progress(QStringLiteral("zip0"), 1.7);
    host.progress(QStringLiteral("zip7"), 0.5);
    settle();
    EXPECT_EQ(first.progress->value(), 1.0);
    EXPECT_EQ(second.progress->value(), 0.0);

    host.pendingZips[0].success(ValueMap{{"path", Value("/tmp/x/Photos.zip")}});
    const auto archive = runTask(first.result.result());
    ASSERT_TRUE(archive);
    // The host sent only a path; the name is taken from its last part, and the mark as a temporary
    // copy is added on the app side.
    EXPECT_EQ(archive->name, QStringLiteral("Photos.zip"));
    EXPECT_TRUE(archive->isTemporaryCopy);

    // Cancelling only sends the id to the host. The job ends when the host answers, here with the
    // error "cancelled", which becomes an empty result instead of an exception.
    second.cancel();
    settle();
    EXPECT_EQ(host.cancelled, QStringList{"zip1"});
    host.pendingZips[1].error(QStringLiteral("cancelled"), QStringLiteral("cancelled"));
    EXPECT_EQ(runTask(second.result.result()), std::nullopt);

    // A later report of a finished job changes nothing.
    host.progress(QStringLiteral("zip1"), 0.9);
    settle();
    EXPECT_EQ(second.progress->value(), 0.0);
}

} // namespace TOVIK_UNITY_ID
} // namespace

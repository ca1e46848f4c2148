// The home screen's connection status without widgets, against a fake session whose account
// graphs the test replaces.

#include "app/pages/home/home_view_model.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// The session emitter outlives each graph, while the connection emitter is replaced with it. A
// model that reads the connection only once would therefore miss the new graph.
class FakeConnection final : public ConnectionStatusSource {
public:
    vexo::Emitter& session() override { return _session; }
    vexo::ValueEmitter<LinkState>& connectionState() override { return *graph; }
    vexo::ValueEmitter<int>& inFlight() override { return _inFlight; }
    bool handshakeDone() const override { return true; }
    void reconnectNow() override { ++reconnects; }

    // A logout: the next graph's connection replaces the old one.
    void replaceGraph() {
        // The new emitter has to be in place before the session notifies, because a listener that
        // calls connectionState() during the notification must get the new one. The assignment
        // also destroys the old emitter.
        graph = std::make_unique<vexo::ValueEmitter<LinkState>>();
        _session.notifyListeners();
    }

    std::unique_ptr<vexo::ValueEmitter<LinkState>> graph =
        std::make_unique<vexo::ValueEmitter<LinkState>>();
    int reconnects = 0;

private:
    vexo::PublicEmitter _session;
    vexo::ValueEmitter<int> _inFlight;
};

TEST(HomeViewModel, WithoutAConnectionThereIsNoStatus) {
    HomeViewModel model(nullptr);
    EXPECT_FALSE(model.hasStatus());
    EXPECT_FALSE(model.statusShown());
    model.reconnectNow(); // nothing to ask
}

TEST(HomeViewModel, TheStatusShowsWhileTheConnectionIsNotUp) {
    const LinkState states[] = {
        LinkState::disconnected(),
        LinkState::connecting(),
        LinkState::reconnecting(2, QDateTime::fromSecsSinceEpoch(100)),
        LinkState::connected(),
    };
    auto owned = std::make_unique<FakeConnection>();
    // Taken before the move: the model owns the fake afterwards, but the object itself stays where
    // it is, so the reference holds while the model keeps it.
    FakeConnection& connection = *owned;
    HomeViewModel model(std::move(owned));
    ASSERT_TRUE(model.hasStatus());
    for (const LinkState& state : states) {
        connection.graph->setValue(state);
        EXPECT_EQ(model.linkState(), state);
        // Of the four states only the last, connected, hides the status.
        EXPECT_EQ(model.statusShown(), state.phase != LinkPhase::connected)
            << static_cast<int>(state.phase);
    }
    model.reconnectNow();
    EXPECT_EQ(connection.reconnects, 1);
}

TEST(HomeViewModel, FollowsTheConnectionOfTheCurrentGraph) {
    auto owned = std::make_unique<FakeConnection>();
    FakeConnection& connection = *owned;
    HomeViewModel model(std::move(owned));
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(model, [&] { ++notified; });
    connection.graph->setValue(LinkState::connected());
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(model.statusShown());

    // Replacing the graph counts as one notification, from 1 to 2, and the fresh emitter starts
    // out not connected.
    connection.replaceGraph(); // the old graph's connection is gone
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(model.statusShown()) << "the new graph is not connected yet";
    // Set on the new emitter, so a count of 3 shows that the model now listens there.
    connection.graph->setValue(LinkState::connecting());
    EXPECT_EQ(notified, 3);
    // The callback writes to a local that dies before the model does, so it is detached first.
    unsubscribe();
}

} // namespace TOVIK_UNITY_ID
} // namespace

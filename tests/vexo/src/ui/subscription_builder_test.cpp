/*
 * Drives a SubscriptionBuilder with real emitters and counts how often its two callbacks run. The
 * subscribe callback names the sources, and the build callback runs at construction, at a new
 * configuration and at a notification from a source. The tests follow a builder from first build
 * through reconfiguration to destruction, where its sources must be left without listeners.
 */
#include "vexo/src/core/emitter.h"
#include "vexo/src/ui/subscription_builder.h"

#include <QLabel>

#include <gtest/gtest.h>

using vexo::SubscriptionBuilder;

namespace {
namespace TOVIK_UNITY_ID {

TEST(SubscriptionBuilder, UpdatesItsChildWheneverASourceChanges) {
    vexo::ValueEmitter<int> count(1);
    vexo::PublicEmitter other;
    auto* label = new QLabel;
    int builds = 0;
    SubscriptionBuilder builder([&](vexo::Subscription& s) { s.add(count).add(other); },
                                [&](QWidget* child) {
                                    ++builds;
                                    static_cast<QLabel*>(child)->setText(
                                        QString::number(count.value()));
                                },
                                label);
    // Construction builds once, before any source has notified. The setValue and notifyListeners
    // calls below add one build each, which gives the 3.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(label->text(), QStringLiteral("1"));
    count.setValue(2);
    EXPECT_EQ(label->text(), QStringLiteral("2"));
    other.notifyListeners();
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(builder.child(), label);
}

TEST(SubscriptionBuilder, NewConfigurationSubscribesAnewEvenWithTheSameSources) {
    vexo::PublicEmitter first;
    vexo::PublicEmitter second;
    int subscribes = 0;
    int builds = 0;
    auto subscribeTo = [&](vexo::PublicEmitter& source) {
        return [&subscribes, &source](vexo::Subscription& s) {
            ++subscribes;
            s.add(source);
        };
    };
    auto build = [&](QWidget*) { ++builds; };
    SubscriptionBuilder builder(subscribeTo(first), build);
    builder.setConfiguration(subscribeTo(first), build);
    EXPECT_EQ(subscribes, 2);
    first.notifyListeners();
    EXPECT_EQ(builds, 3); // twice at the configurations, once now: the old one is gone

    builder.setConfiguration(subscribeTo(second), build);
    // The new configuration has just built once itself, so the count restarts at zero; a leftover
    // subscription to first would then show as 1.
    builds = 0;
    first.notifyListeners();
    EXPECT_EQ(builds, 0);
    second.notifyListeners();
    EXPECT_EQ(builds, 1);
}

TEST(SubscriptionBuilder, RemovalUnsubscribesFromEverySource) {
    vexo::PublicEmitter source;
    {
        SubscriptionBuilder builder([&](vexo::Subscription& s) { s.add(source); }, [](QWidget*) {});
        EXPECT_TRUE(source.hasListeners());
    }
    EXPECT_FALSE(source.hasListeners());
}

} // namespace TOVIK_UNITY_ID
} // namespace

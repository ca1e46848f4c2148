/*
 * Ties emitter subscriptions to a widget through the bag that lifetimeOf gives for it, and checks
 * that they end with the widget, whether it is deleted directly or by its parent. Watcher puts its
 * subscription in its own bag; the test notifies the source and reads the counter that the
 * watchers share.
 */
#include "vexo/src/core/emitter.h"
#include "vexo/src/ui/lifetime.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TOVIK_UNITY_ID {

// A widget that repaints its label whenever the source notifies.
class Watcher final : public QWidget {
public:
    Watcher(vexo::PublicEmitter& source, int& refreshes) : _label(new QLabel(this)) {
        // The callback holds this and a reference to the caller's counter, so it must not run once
        // either is gone.
        vexo::disposeBy(vexo::subscribe(source,
                                        [this, &refreshes] {
                                            ++refreshes;
                                            _label->setText(QStringLiteral("changed"));
                                        }),
                        vexo::lifetimeOf(*this));
    }

private:
    QLabel* _label;
};

TEST(LifetimeOf, IsOneBagPerWidget) {
    QWidget widget;
    QWidget other;
    EXPECT_EQ(&vexo::lifetimeOf(widget), &vexo::lifetimeOf(widget));
    EXPECT_NE(&vexo::lifetimeOf(widget), &vexo::lifetimeOf(other));
}

TEST(LifetimeOf, DestroyingTheWidgetDropsItsSubscriptions) {
    vexo::PublicEmitter source;
    int refreshes = 0;
    auto parent = std::make_unique<QWidget>();
    auto* watcher = new Watcher(source, refreshes);
    // The parent owns the watcher from here. Deleting it directly also takes it off the parent's
    // child list, so the later reset does not delete it twice.
    watcher->setParent(parent.get());
    source.notifyListeners();
    EXPECT_EQ(refreshes, 1);

    delete watcher; // a call after this writes to a dead label
    EXPECT_FALSE(source.hasListeners());
    source.notifyListeners();
    EXPECT_EQ(refreshes, 1);

    // Also when the widget goes with its parent.
    new Watcher(source, refreshes);
    auto* child = new Watcher(source, refreshes);
    child->setParent(parent.get());
    parent.reset();
    source.notifyListeners();
    EXPECT_EQ(refreshes, 2) << "only the parentless watcher is left";
}

} // namespace TOVIK_UNITY_ID
} // namespace

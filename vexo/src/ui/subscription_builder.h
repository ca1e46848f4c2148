#pragma once

#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

// A widget that brings a piece of UI up to date whenever any of several sources changes. The
// subscribe function adds the sources to a `Subscription`; the builder updates the child (sets
// texts, states, sizes; it never re-creates it) and runs once at the start and once per
// notification, followed by a repaint and a re-layout:
//
//   new SubscriptionBuilder(
//       [&](Subscription& s) { s.add(session.state()); },
//       [label, &session](QWidget*) { label->setText(titleFor(session.state().value())); },
//       label, parent);
//
// The child fills the builder's area and gives it its size hints.
class SubscriptionBuilder : public QWidget {
public:
    using Subscribe = std::function<void(Subscription& subscription)>;
    using Builder = std::function<void(QWidget* child)>;

    SubscriptionBuilder(Subscribe subscribe, Builder builder, QWidget* child = nullptr,
                        QWidget* parent = nullptr);
    ~SubscriptionBuilder() override;

    // A new configuration: the old subscription is disposed and the new subscribe function
    // subscribes anew (also when it names the same sources), then the builder runs.
    void setConfiguration(Subscribe subscribe, Builder builder);

    QWidget* child() const { return _child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void subscribeAnew();
    void build();

    Subscribe _subscribe;
    Builder _builder;
    QPointer<QWidget> _child;
    std::unique_ptr<Subscription> _subscription;
};

} // namespace vexo

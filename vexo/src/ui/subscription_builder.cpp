/*
 * Keeps a child widget in step with a set of sources: construction and setConfiguration() both
 * subscribe first and then build, and a later notification runs build() again. The child fills
 * this widget and supplies its size hints.
 */
#include "vexo/src/ui/subscription_builder.h"

#include <QLayout>

namespace vexo {

SubscriptionBuilder::SubscriptionBuilder(Subscribe subscribe, Builder builder, QWidget* child,
                                         QWidget* parent)
    : QWidget(parent)
    , _subscribe(std::move(subscribe))
    , _builder(std::move(builder))
    , _child(child) {
    // Reparenting hands the child's ownership to this widget.
    if (_child) {
        _child->setParent(this);
    }
    subscribeAnew();
    build();
}

SubscriptionBuilder::~SubscriptionBuilder() {
    if (_subscription) {
        _subscription->dispose();
    }
}

void SubscriptionBuilder::setConfiguration(Subscribe subscribe, Builder builder) {
    _subscribe = std::move(subscribe);
    _builder = std::move(builder);
    subscribeAnew();
    build();
}

void SubscriptionBuilder::subscribeAnew() {
    if (_subscription) {
        _subscription->dispose();
    }
    // A fresh Subscription for each configuration, so sources of the previous one cannot trigger
    // the new builder.
    _subscription = std::make_unique<Subscription>();
    if (_subscribe) {
        _subscribe(*_subscription);
    }
    _subscription->addListener([this] { build(); });
}

void SubscriptionBuilder::build() {
    if (_builder) {
        _builder(_child);
    }
    // Checked after the builder has run, because the QPointer turns null if the child was deleted.
    if (_child) {
        if (auto* layout = _child->layout()) {
            layout->invalidate();
        }
        _child->updateGeometry();
        _child->update();
    }
    // The hints come from the child, so a parent layout must be told to ask for them again.
    updateGeometry();
    update();
}

QSize SubscriptionBuilder::sizeHint() const {
    return _child ? _child->sizeHint() : QWidget::sizeHint();
}

QSize SubscriptionBuilder::minimumSizeHint() const {
    return _child ? _child->minimumSizeHint() : QWidget::minimumSizeHint();
}

void SubscriptionBuilder::resizeEvent(QResizeEvent*) {
    if (_child) {
        _child->setGeometry(rect());
    }
}

} // namespace vexo

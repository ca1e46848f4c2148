/*
 * Connects a lazily built set of slot widgets to the scroll view that shows them. The view queues
 * at most one layout request at a time, and its layout step hands over to the pane's
 * performLayout, which adds and removes slots. Pane and view hold plain pointers to each other, so
 * either one's destructor has to detach the other.
 */
#include "vexo/src/anim/pane.h"

#include "vexo/src/core/error_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace vexo {

Pane::Pane() = default;

Pane::~Pane() {
    // Detaching through the view makes it call unmount, which drops the slot widgets and clears
    // both pointers.
    if (_view) {
        _view->setPane(nullptr);
    }
    dispose();
}

void Pane::setupParentData(QWidget&, Slot) {}

void Pane::paint(QPainter&) {}

QSizeF Pane::size() const {
    return _view ? QSizeF(_view->size()) : QSizeF();
}

void Pane::markNeedsLayout() {
    if (_view) {
        _view->requestLayout();
    }
}

void Pane::markNeedsPaint() {
    if (_view) {
        _view->update();
    }
}

void Pane::flushLayoutSync() {
    if (_view) {
        _view->relayout();
    }
}

QWidget* Pane::boxOf(Slot slot) const {
    const auto it = std::find_if(_boxes.begin(), _boxes.end(),
                                 [slot](const auto& entry) { return entry.first == slot; });
    return it == _boxes.end() ? nullptr : it->second.data();
}

QWidget* Pane::buildChild(Slot slot) {
    if (!_view) {
        return nullptr;
    }
    QWidget* existing = boxOf(slot);
    QWidget* built = nullptr;
    try {
        built = itemBuilder(slot, existing);
    } catch (...) {
        reportUiError({.error = std::current_exception(),
                       .library = QStringLiteral("pane"),
                       .context = QStringLiteral("building a slot")});
        return existing;
    }
    if (built == existing) {
        return existing;
    }
    // The old entry goes before the new one is added, because boxOf returns the first match for a
    // slot. The replacement therefore moves to the end of the list.
    if (existing) {
        removeSlotElement(slot);
    }
    if (!built) {
        return nullptr;
    }
    built->setParent(_view);
    setupParentData(*built, slot);
    _boxes.emplace_back(slot, built);
    // Qt hides a widget when its parent is set, so it has to be shown explicitly.
    built->show();
    return built;
}

// Returns a slot's present widget without running the builder; call buildChild to bring it up to
// date.
QWidget* Pane::invokeLayoutUpsert(Slot slot) {
    if (!_view) {
        return nullptr;
    }
    if (QWidget* existing = boxOf(slot)) {
        return existing;
    }
    return buildChild(slot);
}

void Pane::invokeLayoutRemove(Slot slot) {
    if (_view) {
        removeSlotElement(slot);
    }
}

void Pane::removeSlotElement(Slot slot) {
    const auto it = std::find_if(_boxes.begin(), _boxes.end(),
                                 [slot](const auto& entry) { return entry.first == slot; });
    if (it == _boxes.end()) {
        return;
    }
    QPointer<QWidget> box = it->second;
    _boxes.erase(it);
    if (box) {
        // Later, never now: the slot's own input handler may be what removed it.
        box->hide();
        box->deleteLater();
    }
}

void Pane::mount(PaneView& view) {
    _view = &view;
}

void Pane::unmount() {
    // The list is emptied first, so code reached through hide() finds no slots.
    const auto boxes = std::exchange(_boxes, {});
    for (const auto& [slot, box] : boxes) {
        if (box) {
            box->hide();
            box->deleteLater();
        }
    }
    _view = nullptr;
}

PaneView::PaneView(Pane* pane, QWidget* parent, ScrollController* controller,
                   std::shared_ptr<const ScrollPhysics> physics)
    : ScrollView(parent, controller, std::move(physics)) {
    setPane(pane);
}

PaneView::~PaneView() {
    if (_pane) {
        _pane->unmount();
    }
}

void PaneView::setPane(Pane* pane) {
    if (pane == _pane) {
        return;
    }
    if (_pane) {
        _pane->unmount();
    }
    _pane = pane;
    if (_pane) {
        _pane->mount(*this);
        requestLayout();
    }
}

void PaneView::requestLayout() {
    // The exchange yields the old flag: three calls before the event is handled post one event.
    if (std::exchange(_layoutQueued, true)) {
        return;
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest), Qt::HighEventPriority);
}

bool PaneView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && _layoutQueued) {
        relayout();
        return true;
    }
    return ScrollView::event(event);
}

void PaneView::layoutContent() {
    // Cleared before the pane lays out, so a request made during the pass queues another one.
    _layoutQueued = false;
    if (_pane) {
        _pane->performLayout();
    }
    update();
}

void PaneView::paintEvent(QPaintEvent*) {
    if (_pane) {
        QPainter painter(this);
        _pane->paint(painter);
    }
}

// Agrees to leave at once; a screen that must ask first overrides this.
QCoro::Task<bool> PaneStacked::mayLeave() {
    co_return true;
}

} // namespace vexo

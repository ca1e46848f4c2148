#pragma once

#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <utility>
#include <vector>

class QPainter;

namespace vexo {

class PaneView;

// Owns the children of one scrolling area and builds them lazily, one keyed slot at a time,
// from inside its own layout pass: the subclass lays out (`performLayout`) by asking for the
// widget of each slot it wants to show (`invokeLayoutUpsert`) and dropping those that left
// (`invokeLayoutRemove`); it positions them and paints whatever lies between them itself. It
// reads scrolling from the view's position. A pane outlives its view and builds nothing while
// no view shows it.
class Pane : public Emitter {
public:
    using Slot = std::int64_t;

    Pane();
    ~Pane() override;

    // The widget of `slot`: `existing` brought up to date (it keeps its state), or a new widget
    // that replaces it. A builder that throws leaves the slot as it was.
    virtual QWidget* itemBuilder(Slot slot, QWidget* existing) = 0;
    // Gives a new slot widget what the subclass's layout needs to know about it.
    virtual void setupParentData(QWidget& box, Slot slot);
    // Lays out and positions the slot widgets; only while a view shows the pane.
    virtual void performLayout() = 0;
    // Paints under the slot widgets, in the view's coordinates.
    virtual void paint(QPainter& painter);

    PaneView* view() const { return _view; }
    // The view's size (only meaningful while shown).
    QSizeF size() const;
    void markNeedsLayout();
    void markNeedsPaint();
    // Lays out now, so that positions are current before the caller measures.
    void flushLayoutSync();

    QWidget* buildChild(Slot slot);
    QWidget* invokeLayoutUpsert(Slot slot);
    void invokeLayoutRemove(Slot slot);
    void removeSlotElement(Slot slot);

    // The slot widgets in the order their slots were first built.
    const std::vector<std::pair<Slot, QPointer<QWidget>>>& boxes() const { return _boxes; }
    QWidget* boxOf(Slot slot) const;

private:
    friend class PaneView;
    void mount(PaneView& view);
    void unmount();

    PaneView* _view = nullptr;
    std::vector<std::pair<Slot, QPointer<QWidget>>> _boxes;
};

// A scroll view whose content is a pane: every layout of the view is the pane's.
class PaneView : public ScrollView {
public:
    explicit PaneView(Pane* pane, QWidget* parent = nullptr, ScrollController* controller = nullptr,
                      std::shared_ptr<const ScrollPhysics> physics = {});
    ~PaneView() override;

    Pane* pane() const { return _pane; }
    // Moves the view to another pane; the old one drops its children.
    void setPane(Pane* pane);
    void requestLayout();

protected:
    void layoutContent() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Pane* _pane = nullptr;
    bool _layoutQueued = false;
};

// Screens that can stand in the home screen's detail pane: before replacing them, the home
// screen asks each, topmost first, whether it may leave.
class PaneStacked {
public:
    virtual ~PaneStacked() = default;
    virtual QCoro::Task<bool> mayLeave();
};

} // namespace vexo

#pragma once

#include "vexo/src/drop/x_drop.h"

#include <QWidget>

#include <functional>

namespace vexo {

// An area of the window that takes dropped files. While it is enabled it listens to `XDrop`
// (so the host accepts drags at all); a drag over it sets `isHovering` and calls `onEnter`, a
// drag leaving it calls `onLeave`, and a drop inside it hands the items to `onDrop` in the
// host's order. Its owner lays its content into it and shows the hover state as it likes. A
// region that outlives its `XDrop` hears nothing more.
class XDropRegion : public QWidget {
public:
    struct Callbacks {
        std::function<void(const QList<XDropFile>& items)> onDrop;
        std::function<void()> onEnter;
        std::function<void()> onLeave;
    };

    XDropRegion(XDrop& drop, Callbacks callbacks, QWidget* parent = nullptr);
    ~XDropRegion() override;

    bool isHovering() const { return _hovering; }
    bool isListening() const { return _listener.has_value(); }

    // A disabled region stops listening; a drag hovering over it then leaves.
    void setDropsEnabled(bool enabled);

protected:
    void hideEvent(QHideEvent* event) override;
    // After `isHovering` changed, before `onEnter` or `onLeave` if one is called. A drop or
    // hiding ends the hover without a leave, so an owner that keeps its own hover state follows
    // it here.
    virtual void hoveringChanged() { update(); }

private:
    void onDropEvent(const XDropEvent& event);
    void setOver(bool over);
    bool contains(const QPointF& windowPosition) const;

    Weak<XDrop> _drop;
    Callbacks _callbacks;
    std::optional<XDrop::ListenerId> _listener;
    bool _hovering = false;
};

} // namespace vexo

#pragma once

#include "vexo/src/core/emitter.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

// The id a thumbnail stands for (absent: it stands for nothing).
using HiddenMediaId = std::optional<QString>;

// One full-screen view's request to hide the thumbnail it shows; known by identity.
class HideSlot {
public:
    HiddenMediaId id;
};

// Which thumbnail is hidden because a full-screen view shows its item: the id of the newest
// held slot (full-screen views stack; only the top one hides its origin). Notifies, at once,
// whenever that id changes.
class HiddenMediaController : public Emitter {
public:
    static HiddenMediaController& instance();

    // A new newest slot for `id`.
    std::shared_ptr<HideSlot> acquire(HiddenMediaId id);
    // Moves a held slot to another id; a slot that is not held is ignored.
    void update(const std::shared_ptr<HideSlot>& slot, HiddenMediaId id);
    // Drops a held slot; one that is not held (never acquired, released already) is ignored.
    void release(const std::shared_ptr<HideSlot>& slot);

    // The newest held slot's id; absent when no slot is held.
    HiddenMediaId hidden() const;
    // False for an absent id, whatever the slots hold.
    bool isHidden(const HiddenMediaId& id) const;

private:
    HiddenMediaController() = default;
    void notifyIfChanged(const HiddenMediaId& before);

    std::vector<std::shared_ptr<HideSlot>> _slots; // oldest first
};

// For painted elements that can be the origin of a flight: whether any of their ids is hidden,
// and a call whenever that may have changed (to repaint; the element keeps its layout).
class HiddenMediaWatch {
public:
    explicit HiddenMediaWatch(std::function<void()> changed);
    ~HiddenMediaWatch();
    HiddenMediaWatch(const HiddenMediaWatch&) = delete;
    HiddenMediaWatch& operator=(const HiddenMediaWatch&) = delete;

    // Replaces the ids; calls `changed` at once when that changes whether the element is hidden.
    void setIds(std::vector<HiddenMediaId> ids);
    const std::vector<HiddenMediaId>& ids() const { return _ids; }
    bool hidden() const;

private:
    std::vector<HiddenMediaId> _ids;
    std::function<void()> _changed;
    Unsubscribe _unsubscribe;
};

// A thumbnail that vanishes while a full-screen view shows its item: it keeps its size, paints
// nothing, lets pointers through to what lies below and leaves the accessibility tree.
class HiddenMedia final : public QWidget {
public:
    HiddenMedia(std::vector<HiddenMediaId> ids, QWidget* child, QWidget* parent = nullptr);

    void setIds(std::vector<HiddenMediaId> ids);
    bool isMediaHidden() const { return _watch.hidden(); }
    QWidget* child() const { return _child; }

private:
    void apply();

    QWidget* _child;
    bool _passesPointers;
    HiddenMediaWatch _watch;
};

} // namespace vexo

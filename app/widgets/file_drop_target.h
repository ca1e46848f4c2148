#pragma once

#include "vexo/src/core/timers.h"
#include "vexo/src/drop/x_drop_region.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// An area that takes files dragged from the desktop, laid over its owner by the owner: it says
// when files start and stop hovering over it, hands a drop of one or more items to `onFiles`
// (the hover ends first), and, with a hold, runs `onHold` once a drag has rested inside for
// `holdDuration`. Leaving, a drop, disabling or hiding the area cancels a running hold. It takes
// no clicks: the owner under it keeps them.
class FileDropTarget final : public vexo::XDropRegion {
    Q_OBJECT

public:
    struct Settings {
        std::function<void(const QList<vexo::XDropFile>& items)> onFiles;
        std::function<void(bool hovering)> onHover;
        std::optional<vexo::Duration> holdDuration;
        std::function<void()> onHold;
    };

    FileDropTarget(vexo::XDrop& drop, Settings settings, QWidget* parent = nullptr);
    ~FileDropTarget() override;

    bool holding() const { return _hold != nullptr; }

protected:
    void hoveringChanged() override;

private:
    void setHover(bool hovering);
    void startHold();
    void cancelHold();

    Settings _settings;
    vexo::TimerPtr _hold;
    bool _hover = false;
};

} // namespace tovik

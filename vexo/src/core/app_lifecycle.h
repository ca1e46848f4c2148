#pragma once

#include "vexo/src/core/emitter.h"

namespace vexo {

// Whether the application is in front and active ("resumed"); notifies when that changes.
class AppLifecycle : public Emitter {
public:
    virtual bool isResumed() const = 0;
};

// The process-wide lifecycle: the installed `ManualAppLifecycle` if any, otherwise the Qt
// application's state (active means resumed; without a GUI application, always resumed).
AppLifecycle& appLifecycle();

// A lifecycle that changes only when told. While it lives it is the process-wide one.
class ManualAppLifecycle final : public AppLifecycle {
public:
    explicit ManualAppLifecycle(bool resumed = true);
    ~ManualAppLifecycle() override;

    bool isResumed() const override { return _resumed; }
    void setResumed(bool resumed);

private:
    bool _resumed;
    AppLifecycle* _previous;
};

} // namespace vexo

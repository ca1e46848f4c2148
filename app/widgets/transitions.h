#pragma once

#include "vexo/src/navi/screen_transitions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {
class Emitter;
class PublicEmitter;
class ScreenSlot;
} // namespace vexo

namespace tovik {

class MotionToken;
class SheetTransition;

// The enter and leave animations of the application's screens, sheets and dialogs, for
// `Screen::buildTransition`. Each reads the screen's entry (its controller runs to 1 on entry
// and back to 0 on exit) through `ScreenSlot::curved`, so a back swipe drives it directly.
namespace TovikTransitions {

// From this window width on, pushed pages fade in where they stand instead of sliding.
inline constexpr double kWideMinWidth = 600;

// Pages: on narrow windows a slide in from the right; on wide ones a fade in without movement
// (no fade on the way out). A leaving page takes no pointer input; a modal one takes none
// while any transition runs.
vexo::TransitionFrame push(const vexo::ScreenSlot& slot, bool modal = false);

// A slide in from the right on every window width, without fading.
vexo::TransitionFrame slide(const vexo::ScreenSlot& slot);

// Dialogs: a fade along the token's curve; no pointer input while it runs.
vexo::TransitionFrame dialog(const vexo::ScreenSlot& slot, const MotionToken& token);

// Sheets: the entry stays in place while `sheet` slides its child up from below and fades its
// barrier in; no pointer input while it runs. The sheet screen calls this from its
// `buildTransition` with the transition widget it built as its presenter.
vexo::TransitionFrame sheet(const vexo::ScreenSlot& slot, SheetTransition& sheet);

} // namespace TovikTransitions

// The presenter of a sheet: a barrier filling the screen and the sheet's child aligned to the
// bottom centre, placed by the sheet's curved animation (`progress`, 0 hidden, 1 in place).
class SheetTransition final : public QWidget {
    Q_OBJECT

public:
    // Builds the barrier for the sheet; it may follow `progress` (through `progressChanges`)
    // and calls `dismiss` when tapped.
    using BarrierBuilder =
        std::function<QWidget*(SheetTransition& sheet, std::function<void()> dismiss)>;

    struct Settings {
        std::function<void()> onTapOutside;
        BarrierBuilder barrier; // empty: the default barrier
        bool dim = true;        // the default barrier shows the scrim
    };

    SheetTransition(QWidget* child, Settings settings, QWidget* parent = nullptr);
    ~SheetTransition() override;

    QWidget* child() const { return _child; }
    QWidget* barrier() const { return _barrier; }
    double progress() const { return _progress; }
    void setProgress(double progress);
    vexo::Emitter& progressChanges();
    bool dims() const { return _settings.dim; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class DefaultBarrier;

    void place();

    Settings _settings;
    QPointer<QWidget> _child;
    QPointer<QWidget> _barrier;
    double _progress = 0;
    std::unique_ptr<vexo::PublicEmitter> _progressChanges;
};

} // namespace tovik

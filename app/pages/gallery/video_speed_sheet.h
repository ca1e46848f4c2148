#pragma once

#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace tovik {

class SheetTransition;

// The four speeds on a sheet; its result is the chosen rate. The barrier, Escape and back close
// it without one.
class VideoSpeedSheet final : public vexo::ResultScreen<double> {
public:
    static constexpr double kRates[] = {0.5, 1.0, 1.5, 2.0};

    explicit VideoSpeedSheet(double current);
    ~VideoSpeedSheet() override;

    double current() const { return _current; }
    // The rows as built, in order; empty before the router showed the sheet.
    std::vector<QWidget*> rows() const;

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

private:
    double _current;
    QPointer<QWidget> _content;
    QPointer<SheetTransition> _sheet;
};

} // namespace tovik

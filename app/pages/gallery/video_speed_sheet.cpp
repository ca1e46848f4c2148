/*
 * Builds a sheet with one tappable row per playback rate and pops the tapped rate as the screen's
 * result. The inner widgets only draw and report taps; the screen hands them a callback that pops,
 * and wraps them in a transition that dims the page and closes on a tap outside. buildPresenter
 * has to run before buildTransition, which dereferences the sheet made there.
 */
#include "app/pages/gallery/video_speed_sheet.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "app/widgets/pressable.h"
#include "app/widgets/transitions.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace tovik {
namespace {

constexpr double kSheetRadius = 28;

// A rate's label on the left, with a tick on the right if it is the current one. The selection is
// fixed at construction: a tap does not move the tick but runs the callback, which closes the
// sheet.
class SpeedRow final : public Pressable {
public:
    SpeedRow(double rate, bool selected, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent), _rate(rate), _selected(selected) {
        setFill(fills::surface);
        // The rows fill the sheet's width and follow each other without gaps, so a ring outside a
        // row would have no room.
        setRingInside(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(formatRateLabel(rate));
        setOnTap(std::move(onTap));
    }

    static constexpr double kHeight = 46;

protected:
    // The width is only a hint, since the sheet's resizeEvent gives each row its full width.
    QSizeF visualSizeHint() const override { return {200, kHeight}; }

    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& palette = designColors().palette();
        const QRectF inner = visual.adjusted(16, 12, -16, -12);
        painter.setFont(designText().bodyStrong.font());
        painter.setPen(palette.textPrimary);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, formatRateLabel(_rate));
        if (_selected) {
            icons().paint(painter, DesignIcons::check,
                          QRectF(inner.right() - 20, inner.center().y() - 10, 20, 20),
                          palette.brand);
        }
    }

private:
    double _rate;
    bool _selected;
};

class SpeedSheetContent final : public QWidget {
public:
    SpeedSheetContent(double current, std::function<void(double)> choose) {
        setAttribute(Qt::WA_NoSystemBackground);
        for (const double rate : VideoSpeedSheet::kRates) {
            // The comparison is exact, so a current rate outside kRates, such as 1.25, leaves
            // every row without a tick. The rows are children of this widget, which deletes them;
            // the vector only keeps their order.
            rows.push_back(new SpeedRow(
                rate, rate == current, [choose, rate] { choose(rate); }, this));
        }
    }

    QSize sizeHint() const override {
        // 16 px above the rows and 8 below: four rows give 16 + 184 + 8 = 208. The 16 has to match
        // the start in resizeEvent.
        return {100'000, static_cast<int>(16 + rows.size() * SpeedRow::kHeight + 8)};
    }

    std::vector<QWidget*> rows;

protected:
    void resizeEvent(QResizeEvent*) override {
        double y = 16;
        for (QWidget* row : rows) {
            row->setGeometry(0, static_cast<int>(y), width(), static_cast<int>(SpeedRow::kHeight));
            y += SpeedRow::kHeight;
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = rect();
        // Runs clockwise from the bottom left and rounds only the top corners. Qt counts angles
        // counter-clockwise from three o'clock, so 180 with a sweep of -90 leads from the left
        // side to the top, and 90 with -90 from the top to the right side.
        shape.moveTo(box.bottomLeft());
        shape.lineTo(box.left(), box.top() + kSheetRadius);
        shape.arcTo(QRectF(box.left(), box.top(), 2 * kSheetRadius, 2 * kSheetRadius), 180, -90);
        shape.lineTo(box.right() - kSheetRadius, box.top());
        shape.arcTo(
            QRectF(box.right() - 2 * kSheetRadius, box.top(), 2 * kSheetRadius, 2 * kSheetRadius),
            90, -90);
        shape.lineTo(box.bottomRight());
        shape.closeSubpath();
        painter.fillPath(shape, designColors().palette().surface);
    }
};

} // namespace

VideoSpeedSheet::VideoSpeedSheet(double current) : _current(current) {}

VideoSpeedSheet::~VideoSpeedSheet() = default;

std::vector<QWidget*> VideoSpeedSheet::rows() const {
    // The pointer is null before buildPresenter ran and after the widget was destroyed; the cast
    // then yields null and the list is empty.
    if (auto* content = dynamic_cast<SpeedSheetContent*>(_content.data())) {
        return content->rows;
    }
    return {};
}

QWidget* VideoSpeedSheet::buildPresenter(QWidget* parent) {
    auto* content = new SpeedSheetContent(_current, [this](double rate) {
        // A second tap can arrive while the sheet is still closing; the first rate chosen stands.
        if (!popped()) {
            pop(rate);
        }
    });
    _content = content;
    _sheet = new SheetTransition(content, {.onTapOutside = popAction(), .dim = true}, parent);
    return _sheet;
}

vexo::TransitionFrame VideoSpeedSheet::buildTransition(const vexo::ScreenSlot& slot) const {
    return TovikTransitions::sheet(slot, *_sheet);
}

std::chrono::milliseconds VideoSpeedSheet::transitionDuration() const {
    return motion().sheet.duration();
}

} // namespace tovik

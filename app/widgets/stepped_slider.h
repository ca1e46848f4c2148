#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/dispose.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace tovik {

// A slider that picks one of a fixed number of steps: a track with a dot per step, a round
// thumb on the current one, the current step's label at its end and every step's label under
// its dot. The parent owns the value: a tap, a drag or an arrow key only asks for a new step
// (once per step it moves to), and the slider shows whatever step the parent sets next.
class SteppedSlider final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        int count = 2;
        int index = 0;
        std::function<void(int)> onChanged;
        std::function<QString(int)> labelOf;
        Phrase semanticLabel;
    };

    // Inset of the first and last step from the track's ends.
    static constexpr double kStepInset = 14;
    static constexpr double kThumbDiameter = 28;
    static constexpr double kFocusRingDiameter = 36;
    static constexpr double kLabelGap = 12;
    static constexpr double kRowGap = 4;

    // The centre of step `step` on a track `width` wide.
    static double stepX(int step, int count, double width);
    // The step nearest to `x` on a track `width` wide (an exact half goes to the higher step).
    static int seekStep(double x, double width, int count);

    explicit SteppedSlider(Settings settings, QWidget* parent = nullptr);
    ~SteppedSlider() override;

    // The parent's value changed.
    void setIndex(int index);
    int index() const { return _settings.index; }
    int count() const { return _settings.count; }
    QString labelOf(int step) const;
    QString currentLabel() const;
    // The number a step stands for: its label when every step's label is a number, else the
    // step itself.
    double valueOf(int step) const;
    // Asks the parent for `step` (clamped to the steps), as a tap on it would.
    void select(int step);
    QString semanticLabel() const;
    // Where the track lies in the widget.
    QRectF trackRect() const;
    // The thumb's centre in the widget.
    QPointF thumbCentre() const;
    bool showsFocusRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void seek(double x);
    double labelColumnWidth() const;
    double trackHeight() const;
    void paintTrack(QPainter& painter, const QRectF& track) const;
    void paintNotchLabels(QPainter& painter, const QRectF& track) const;

    Settings _settings;
    // The step last asked for or set: a drag asks once per step it crosses.
    int _step;
    bool _dragging = false;
    bool _keyboardFocus = false;
    double _pressX = 0;
    vexo::Dispose _languageLifetime;
};

} // namespace tovik

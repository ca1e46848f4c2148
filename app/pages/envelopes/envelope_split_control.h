#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace vexo {
class ReaderSpot;
}

namespace tovik {

// The form's choice between equal and lucky shares: two segments on a rounded track, the chosen
// one filled. A click on the other segment chooses it. It is one stop for Tab: Left chooses
// Equal, Right chooses Lucky and Space the other one, and a ring marks the chosen segment while
// the keys are here. A screen reader reads the two segments as choices, the chosen one checked, and
// hears the change when the choice changes.
class EnvelopeSplitControl final : public QWidget {
public:
    static constexpr double kHeight = 44;

    explicit EnvelopeSplitControl(QWidget* parent = nullptr);
    ~EnvelopeSplitControl() override;

    void setLucky(bool lucky);
    bool lucky() const { return _lucky; }
    // Called with the new value when the user chooses the other segment.
    void setOnChoose(std::function<void(bool lucky)> onChoose) { _onChoose = std::move(onChoose); }
    // Words the segments again (after a language switch) and takes their new widths.
    void reword();

    // Where the segment of `lucky` lies, in the control.
    QRectF segmentRect(bool lucky) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double segmentWidth(bool lucky) const;
    void choose(bool lucky);
    void announceChoice();
    void placeSpots();

    bool _lucky = true;
    std::optional<bool> _pressed;
    std::function<void(bool)> _onChoose;
    // The segments as assistive technology reads them; the keys stay with the control.
    std::array<vexo::ReaderSpot*, 2> _spots{};
};

} // namespace tovik

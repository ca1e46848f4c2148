#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>

namespace tovik {

// The row of folder chips above the chat list: "All" and one chip per folder, the chosen one
// filled; a chip can carry a dot (unread chats inside). It scrolls sideways and keeps the
// chosen chip in view.
class ChipBar final : public QWidget {
    Q_OBJECT

public:
    explicit ChipBar(std::function<void(int)> onSelect, QWidget* parent = nullptr);
    ~ChipBar() override;

    static constexpr double kSidePadding = 14;
    static constexpr double kChipGap = 4;
    // Above and below: 8 less half of what the tap target adds to a chip.
    static double verticalPadding();

    void setChips(QStringList labels, int index, std::set<int> dotted);
    const QStringList& labels() const { return _labels; }
    int index() const { return _index; }
    const std::set<int>& dotted() const { return _dotted; }
    double scrollOffset() const { return _offset; }
    QRectF chipRect(int chip) const; // in widget coordinates, scrolled

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double chipWidth(int chip) const;
    double contentWidth() const;
    void revealSelected();
    void scrollTo(double offset);

    std::function<void(int)> _onSelect;
    QStringList _labels;
    int _index = 0;
    std::set<int> _dotted;
    double _offset = 0;
};

} // namespace tovik

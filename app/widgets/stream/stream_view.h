#pragma once

#include "app/models/stream/stream_controller.h"
#include "vexo/src/anim/scroll_view.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace tovik {

class StreamStampLayer;

// How sections look: the chat screen gives the stream one of these for its section kinds.
class StreamSectionViews {
public:
    virtual ~StreamSectionViews() = default;
    // A widget that shows `section`. `recycled`, when given, is a widget this object built
    // earlier for a section that has left the visible range: returning it, brought up to date
    // for `section`, reuses it; returning another widget leaves it for later. The stream sizes
    // the widget by its height for the stream's width (`heightForWidth`, else its size hint)
    // and measures it again after it asks for it (`updateGeometry`).
    virtual QWidget* build(StreamSection& section, QWidget* recycled) = 0;
    // The avatar that rides along a run of one sender's sections (`oldest` is the run's oldest
    // section); none by default. It sits at the run's top, sticks under the top padding while
    // the run is on screen, and stays above the sections for input.
    virtual QWidget* buildAvatar(StreamSection& oldest) {
        (void)oldest;
        return nullptr;
    }
};

// Shows a `StreamController`: child widgets only for the sections near the visible range (the
// box and half its height above and below), widgets that leave it reused for those that come,
// day stamps painted above them, and the stream's scroll position moved by wheel, drag and
// touchpad like any scroll view. Of the section widgets that take the focus one is a tab stop:
// the last one focused while it is built, else the newest in view; `focusStep` walks the
// sections from there.
class StreamView final : public vexo::ScrollView, private StreamLayoutHost {
public:
    StreamView(StreamController& stream, StreamSectionViews& views, QWidget* parent = nullptr);
    ~StreamView() override;

    // The stream a section widget lies in; none outside one.
    static StreamView* around(QWidget& child);

    StreamController& stream() const { return _stream; }
    // The widget of a slot while it has one.
    QWidget* childOf(StreamSlot slot) const;
    int liveChildCount() const { return static_cast<int>(_children.size()); }
    int spareChildCount() const { return static_cast<int>(_spare.size()); }
    // Widgets created for sections since the view was made (reuse keeps this low).
    int createdChildCount() const { return _created; }
    // The avatar widget of the run whose oldest section is `oldest`, while the run is in range.
    QWidget* avatarOf(const StreamSection& oldest) const;

    // Moves the keyboard focus from `from` to the nearest section widget above (`delta` < 0) or
    // below it that takes focus, scrolling it into view; false when there is none.
    bool focusStep(QWidget& from, int delta);
    // Scrolls so that `child` lies wholly in the box (its top when it is taller).
    void reveal(QWidget& child);
    // A section widget took the focus: it becomes the stream's tab stop.
    void focusTaken(QWidget& child);

    // Widgets kept for reuse beyond those on screen.
    static constexpr int kSpareLimit = 24;

protected:
    void layoutContent() override;
    bool event(QEvent* event) override;

private:
    struct Child {
        QPointer<QWidget> widget;
        double measuredWidth = -1;
        double height = 0;
    };

    double layOutSlot(StreamSlot slot, double width) override;
    void dropSlot(StreamSlot slot) override;
    void rebuildSlot(StreamSlot slot) override;

    void requestLayout();
    void retire(QWidget* widget);
    QWidget* buildFor(StreamSlot slot, QWidget* recycled);
    void placeChildren();
    void placeAvatars();
    // The built section widgets that take the focus, top to bottom.
    std::vector<QWidget*> focusableChildren() const;

    StreamController& _stream;
    StreamSectionViews& _views;
    std::unordered_map<StreamSlot, Child> _children;
    std::vector<QPointer<QWidget>> _spare;
    std::unordered_map<const StreamSection*, QPointer<QWidget>> _avatars;
    StreamStampLayer* _stamps;
    bool _layoutQueued = false;
    int _created = 0;
};

} // namespace tovik

/*
 * Hosts the widgets of the stream's sections and avatars and places them where the stream
 * controller's layout says. Layout requests are merged into one posted event; a layout pass first
 * lets the controller compute, then places children, avatars and stamps in that order. Section
 * widgets are built and measured by layOutSlot, renewed by rebuildSlot and released by dropSlot,
 * with released ones kept hidden in a limited spare list for reuse. Keyboard focus moves among the
 * built children, scrolling as it goes.
 */
#include "app/widgets/stream/stream_view.h"

#include "app/models/x_scroll.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/stream/stream_stamp_layer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {
// The stream's own layout requests; a child's `LayoutRequest` means its size changed.
const QEvent::Type kStreamLayoutEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

StreamView::StreamView(StreamController& stream, StreamSectionViews& views, QWidget* parent)
    : vexo::ScrollView(parent, &stream.scrollController())
    , _stream(stream)
    , _views(views)
    , _stamps(new StreamStampLayer(stream, this)) {
    setAccessibleRole(*this, QAccessible::List);
    _stream.attachView(
        {.requestLayout = [this] { requestLayout(); }, .flushLayout = [this] { relayout(); }});
    requestLayout();
}

StreamView::~StreamView() {
    // The callbacks given to the stream capture this view, so they must not outlive it.
    _stream.detachView();
}

QWidget* StreamView::childOf(StreamSlot slot) const {
    const auto it = _children.find(slot);
    return it == _children.end() ? nullptr : it->second.widget.data();
}

void StreamView::requestLayout() {
    // Further requests before the next layout join the event already posted.
    if (std::exchange(_layoutQueued, true)) {
        return;
    }
    QCoreApplication::postEvent(this, new QEvent(kStreamLayoutEvent), Qt::HighEventPriority);
}

bool StreamView::event(QEvent* event) {
    if (event->type() == kStreamLayoutEvent) {
        // A direct layout may have run since the event was posted and cleared the flag; the event
        // then has nothing left to do.
        if (_layoutQueued) {
            relayout();
        }
        return true;
    }
    if (event->type() == QEvent::LayoutRequest) {
        // A section's widget changed its size: measure the built ones again.
        for (auto& [slot, child] : _children) {
            // No real width equals -1, so the next layOutSlot measures the widget again even at an
            // unchanged width.
            child.measuredWidth = -1;
        }
        requestLayout();
        return true;
    }
    return vexo::ScrollView::event(event);
}

void StreamView::layoutContent() {
    // Cleared before the work, so a request made during this pass posts a new event instead of
    // being lost.
    _layoutQueued = false;
    _stream.performLayout(*this, QSizeF(size()));
    placeChildren();
    placeAvatars();
    _stamps->setGeometry(rect());
    _stamps->raise();
    _stamps->update();
}

void StreamView::placeChildren() {
    const int w = width();
    for (auto& [slot, child] : _children) {
        if (!child.widget || !_stream.hasSlot(slot)) {
            continue;
        }
        const StreamSection& section = _stream.sectionAt(slot);
        const int top = static_cast<int>(std::round(section.offset.y()));
        // The height is rounded up so that content is not clipped: 48.2 becomes 49.
        child.widget->setGeometry(0, top, w, static_cast<int>(std::ceil(child.height)));
        // A collapsing section no longer takes input.
        child.widget->setAttribute(Qt::WA_TransparentForMouseEvents,
                                   section.removalProgress.value() > 0);
        if (child.widget->isHidden()) {
            child.widget->show();
        }
    }
    const std::vector<QWidget*> widgets = focusableChildren();
    QWidget* newestInView = nullptr;
    // The widgets are sorted from top to bottom, so the walk from the end finds the lowest one
    // that starts above the view's bottom edge. It is offered as the tab stop.
    for (auto it = widgets.rbegin(); it != widgets.rend() && !newestInView; ++it) {
        if ((*it)->geometry().top() < height()) {
            newestInView = *it;
        }
    }
    keepTabStop(widgets, newestInView);
}

StreamView* StreamView::around(QWidget& child) {
    for (QWidget* parent = child.parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* stream = dynamic_cast<StreamView*>(parent)) {
            return stream;
        }
    }
    return nullptr;
}

std::vector<QWidget*> StreamView::focusableChildren() const {
    std::vector<QWidget*> widgets;
    for (const auto& [slot, child] : _children) {
        // A widget may have been deleted elsewhere, which leaves its guarded pointer null.
        if (child.widget && !child.widget->isHidden() &&
            child.widget->focusPolicy() != Qt::NoFocus) {
            widgets.push_back(child.widget);
        }
    }
    // The map's order says nothing about position on screen, and the focus steps rely on
    // top-to-bottom order.
    std::sort(widgets.begin(), widgets.end(),
              [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return widgets;
}

void StreamView::focusTaken(QWidget& child) {
    takeTabStop(child, focusableChildren());
}

bool StreamView::focusStep(QWidget& from, int delta) {
    // The neighbour may not be built yet: bring the edge of `from` in view first, which builds
    // what lies half a box beyond it.
    reveal(from);
    // Collected after the reveal, since its layout can build or drop children.
    const std::vector<QWidget*> widgets = focusableChildren();
    const auto at = std::find(widgets.begin(), widgets.end(), &from);
    if (at == widgets.end()) {
        return false;
    }
    // Only the sign of the step counts: a delta of -3 still moves to the direct neighbour above.
    const auto index = (at - widgets.begin()) + (delta < 0 ? -1 : 1);
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(widgets.size())) {
        return false;
    }
    QWidget* next = widgets[static_cast<std::size_t>(index)];
    reveal(*next);
    next->setFocus(Qt::OtherFocusReason);
    return true;
}

void StreamView::reveal(QWidget& child) {
    XScrollPosition* position = _stream.position();
    if (!position) {
        return;
    }
    // A box y is a content y moved by the box height less the offset: raising the offset moves
    // the content up.
    const QRect box = child.geometry();
    double shift = 0;
    // A child taller than the view is aligned by its top. Otherwise the shift is the least that
    // shows it: in a view 600 high, a child at 580 with height 50 ends at 630 and needs 30.
    // QRect's bottom is the last row inside, hence the added 1.
    if (box.top() < 0 || box.height() > height()) {
        shift = box.top();
    } else if (box.bottom() + 1 > height()) {
        shift = box.bottom() + 1 - height();
    }
    if (shift == 0) {
        return;
    }
    const double target = std::clamp(position->pixels() + shift, position->minScrollExtent(),
                                     position->maxScrollExtent());
    position->jumpTo(target);
    // Laid out at once rather than queued, so callers see the new geometry and the newly built
    // children.
    relayout();
}

QWidget* StreamView::avatarOf(const StreamSection& oldest) const {
    const auto it = _avatars.find(&oldest);
    return it == _avatars.end() ? nullptr : it->second.data();
}

void StreamView::placeAvatars() {
    // Avatars still in use move from the old map to this one; what remains in the old map belongs
    // to runs that are gone.
    std::unordered_map<const StreamSection*, QPointer<QWidget>> kept;
    const double top = _stream.padding().top;
    for (const StreamRun& run : _stream.runs()) {
        QPointer<QWidget> avatar;
        if (const auto it = _avatars.find(run.section); it != _avatars.end()) {
            avatar = it->second;
            _avatars.erase(it);
        } else {
            avatar = _views.buildAvatar(*run.section);
            if (avatar) {
                avatar->setParent(this);
            }
        }
        if (!avatar) {
            continue;
        }
        const QSize size = avatar->sizeHint().expandedTo(avatar->minimumSize());
        // The avatar sticks below the top padding while its run lasts, then leaves with the run's
        // end. With padding 10, a run from -80 to 30 and an avatar 36 high, the top is held at 10
        // but the run's end pulls it to -6.
        const double y = std::min(std::max(run.top, top), run.bottom - size.height());
        avatar->setGeometry(0, static_cast<int>(std::round(y)), size.width(), size.height());
        avatar->show();
        avatar->raise();
        kept.emplace(run.section, avatar);
    }
    for (auto& [section, avatar] : _avatars) {
        if (avatar) {
            avatar->hide();
            // Deletion waits for the event loop, in case the avatar's own handler led to this
            // layout.
            avatar->deleteLater();
        }
    }
    _avatars = std::move(kept);
}

QWidget* StreamView::buildFor(StreamSlot slot, QWidget* recycled) {
    QWidget* widget = _views.build(_stream.sectionAt(slot), recycled);
    // A reused widget already has this view as its parent; only new ones are counted and adopted.
    if (widget && widget != recycled) {
        ++_created;
        widget->setParent(this);
    }
    return widget;
}

double StreamView::layOutSlot(StreamSlot slot, double width) {
    auto it = _children.find(slot);
    if (it == _children.end() || !it->second.widget) {
        QWidget* recycled = nullptr;
        // Spares deleted in the meantime are null and are skipped.
        while (!_spare.empty() && !recycled) {
            recycled = _spare.back().data();
            _spare.pop_back();
        }
        QWidget* widget = buildFor(slot, recycled);
        // The views may refuse the offered widget, which then goes back to the spares or is
        // deleted.
        if (recycled && widget != recycled) {
            retire(recycled);
        }
        it = _children.insert_or_assign(slot, Child{widget, -1, 0}).first;
        if (widget) {
            widget->show();
        }
    }
    Child& child = it->second;
    // The height is kept per width, so repeated passes at the same width do not measure again.
    if (child.widget && child.measuredWidth != width) {
        QWidget& w = *child.widget;
        const int asked = static_cast<int>(std::round(width));
        child.height = w.hasHeightForWidth() ? w.heightForWidth(asked) : w.sizeHint().height();
        child.measuredWidth = width;
    }
    return child.height;
}

void StreamView::dropSlot(StreamSlot slot) {
    const auto it = _children.find(slot);
    if (it == _children.end()) {
        return;
    }
    QPointer<QWidget> widget = it->second.widget;
    // The entry goes first, so the slot no longer refers to a widget that is about to be a spare.
    _children.erase(it);
    retire(widget);
}

void StreamView::rebuildSlot(StreamSlot slot) {
    const auto it = _children.find(slot);
    if (it == _children.end()) {
        return;
    }
    QWidget* existing = it->second.widget;
    QWidget* widget = buildFor(slot, existing);
    if (existing && widget != existing) {
        retire(existing);
    }
    // The reset width makes the next layOutSlot measure the new content, even if the widget is the
    // same.
    it->second = Child{widget, -1, 0};
}

void StreamView::retire(QWidget* widget) {
    if (!widget) {
        return;
    }
    // Hidden, never deleted here: the widget's own input handler may be what removed it.
    widget->hide();
    if (static_cast<int>(_spare.size()) < kSpareLimit) {
        _spare.emplace_back(widget);
    } else {
        widget->deleteLater();
    }
}

} // namespace tovik

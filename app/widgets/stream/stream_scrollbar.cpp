/*
 * Keeps a desktop scrollbar's visibility in step with the range of the stream's scroll position.
 */
#include "app/widgets/stream/stream_scrollbar.h"

#include "app/widgets/stream/stream_view.h"
#include "vexo/src/ui/lifetime.h"

namespace tovik {

StreamScrollbar::StreamScrollbar(StreamView& view) : _bar(new DesktopScrollbar(view)), _view(view) {
    vexo::disposeBy(vexo::subscribe(view.position(), [this] { update(); }),
                    vexo::lifetimeOf(*_bar));
    update();
}

bool StreamScrollbar::shown() const {
    const vexo::ScrollPosition& position = _view.position();
    // The extents are read only after the position has dimensions. A range of exactly 1 still
    // hides the bar; 1.5 shows it.
    return position.hasContentDimensions() &&
           position.maxScrollExtent() - position.minScrollExtent() > kMinimumRange;
}

void StreamScrollbar::update() {
    _bar->setVisible(shown());
}

} // namespace tovik

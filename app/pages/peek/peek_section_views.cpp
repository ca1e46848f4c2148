/*
 * Gives each message section a new bubble carrying its status and link actions, and hands other
 * sections, along with the `recycled` widget, to the text views.
 */
#include "app/pages/peek/peek_section_views.h"

#include <memory>

namespace tovik {

QWidget* PeekSectionViews::build(StreamSection& section, QWidget* recycled) {
    if (const auto* entry = dynamic_cast<const PeekMessageSection*>(&section)) {
        MessageBubble::Options options;
        options.ownUid = _ownUid;
        options.status = entry->status;
        return new MessageBubbleView(
            std::make_unique<MessageBubble>(entry->message, options, _links));
    }
    return _lines.build(section, recycled);
}

} // namespace tovik

#pragma once

#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_message_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/screen.h"

#include <QWidget>

namespace tovik::test {

// A screen as the router shows it: its presenter filling `window`, which is shown and active,
// then the screen pushed and active.
inline void showScreenIn(vexo::Screen& screen, QWidget& window) {
    QWidget* presenter = screen.buildPresenter(&window);
    presenter->setGeometry(window.rect());
    showActive(window);
    screen.onPush();
    screen.onActive();
}

// The row of a message while the chat's stream shows it; null otherwise.
inline ChatMessageRow* messageRowOf(ChatView& view, std::int64_t messageId) {
    StreamView* stream = view.stream();
    if (!stream) {
        return nullptr;
    }
    StreamController& controller = view.model().controller();
    for (StreamSlot slot = controller.oldestSlot(); slot <= controller.newestSlot(); ++slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(stream->childOf(slot));
        if (row && row->isVisible() && row->section() &&
            row->section()->message().id == messageId) {
            return row;
        }
    }
    return nullptr;
}

} // namespace tovik::test

/*
 * Turns a key press on a row into a focus step within its surrounding stream or a call of the menu
 * callback.
 */
#include "app/pages/chat/stream_row_keys.h"

#include "app/widgets/stream/stream_view.h"

#include <QKeyEvent>
#include <QWidget>

namespace tovik {

bool answerStreamRowKey(QWidget& row, const QKeyEvent& event,
                        const std::function<void()>& openMenu) {
    const int key = event.key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (StreamView* stream = StreamView::around(row)) {
            stream->focusStep(row, key == Qt::Key_Up ? -1 : 1);
        }
        // Counts as answered even when the row has no stream around it.
        return true;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier)) {
        openMenu();
        return true;
    }
    return false;
}

} // namespace tovik

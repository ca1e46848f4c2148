/*
 * Moves the keyboard focus between the composer and the message rows through two event filters.
 * ComposerBacktab turns Shift+Tab in its field into a call of focusMessages, which picks a row and
 * focuses it; MessagesTabOut watches the stream's rows and hands a plain Tab back to the field. A
 * key that finds no target is passed on unhandled.
 */
#include "app/pages/chat/chat_keys.h"

#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/stream/stream_view.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tovik {

bool focusMessages(StreamView& stream, Qt::FocusReason reason) {
    ChatMessageRow* target = nullptr;
    for (auto* row : stream.findChildren<ChatMessageRow*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isVisible()) {
            continue;
        }
        // The first visible row with StrongFocus wins at once, even over a lower row already kept
        // as the fallback.
        if (row->focusPolicy() == Qt::StrongFocus) {
            target = row;
            break;
        }
        // Without one, the lowest row wins: tops at 40, 300 and 180 give the row at 300.
        if (!target || row->y() > target->y()) {
            target = row;
        }
    }
    if (!target) {
        return false;
    }
    stream.reveal(*target);
    target->setFocus(reason);
    return true;
}

bool editsText(const QWidget* widget) {
    // Null gives false too, as each qobject_cast of null yields null.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

ComposerBacktab::ComposerBacktab(QWidget& field, std::function<StreamView*()> stream)
    : QObject(&field), _stream(std::move(stream)) {
    field.installEventFilter(this);
}

bool ComposerBacktab::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
    // Asked anew at each Shift+Tab, since the stream's widget may not exist then.
    StreamView* stream = backtab ? _stream() : nullptr;
    if (!stream) {
        return false;
    }
    return focusMessages(*stream, Qt::BacktabFocusReason);
}

MessagesTabOut::MessagesTabOut(StreamView& stream, QWidget& field)
    : QObject(&stream), _field(&field) {
    stream.installEventFilter(this);
    for (auto* row : stream.findChildren<ChatMessageRow*>(Qt::FindDirectChildrenOnly)) {
        row->installEventFilter(this);
    }
}

bool MessagesTabOut::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (auto* row = qobject_cast<ChatMessageRow*>(static_cast<QChildEvent*>(event)->child())) {
            row->installEventFilter(this);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || !qobject_cast<ChatMessageRow*>(watched)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Tab without modifiers counts, so Ctrl+Tab keeps its usual meaning; _field turns null
    // once the field is deleted.
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier || !_field ||
        !_field->isVisible()) {
        return false;
    }
    _field->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace tovik

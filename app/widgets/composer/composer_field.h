#pragma once

#include "app/models/composer/composer_text_controller.h"

#include <QPlainTextEdit>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class ComposerFieldHighlighter;

// The composer's text input: Qt's input-method-aware plain text editor bound to a
// `ComposerTextController`. Every edit of the document (typing, input method commits, undo,
// drops) becomes a value of the controller; whatever the controller changes (the cap, pastes,
// insertions, formatting) is written back, and the controller's formatting is drawn over the
// text. Committed input-method text is marked as composing, so the cap never cuts it.
//
// Keys go to `keyHandler` first; Enter while an input method holds a preedit never reaches
// it. The field's own context menu is replaced by `contextMenu`.
class ComposerField final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ComposerField(ComposerTextController& controller, QWidget* parent = nullptr);
    ~ComposerField() override;

    ComposerTextController& controller() const { return _controller; }

    // Answers whether it took the key.
    std::function<bool(QKeyEvent&)> keyHandler;
    // Whether a key that a window shortcut could take belongs to `keyHandler` instead.
    std::function<bool(const QKeyEvent&)> claimsShortcut;
    // Asked for a menu at a global position.
    std::function<void(QPoint)> contextMenu;
    // Dropped or middle-clicked text.
    std::function<void(const QString&)> insertPlain;

    // Whether an input method is composing (a preedit string is shown).
    bool isComposing() const { return !_preedit.isEmpty(); }
    const QString& preedit() const { return _preedit; }
    // The document's text as the controller counts it (line breaks as "\n").
    QString documentText() const;
    // Laid-out lines of the text, at least one.
    int visualLineCount() const;
    // The line height of the text style.
    int lineHeight() const;

    // The field's own undo, after the controller declined.
    void undoEdit() { QPlainTextEdit::undo(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    void onControllerChanged();
    ComposerSelection documentSelection() const;

    ComposerTextController& _controller;
    std::unique_ptr<ComposerFieldHighlighter> _highlighter;
    QString _preedit;
    bool _inInputMethodEvent = false;
    bool _fromDocument = false;
    bool _writing = false;
};

} // namespace tovik

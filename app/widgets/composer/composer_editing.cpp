// The composer's editing commands: its keys, the clipboard, links and the context menu.
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/rich_clipboard.h"
#include "vexo/src/clipboard/x_clipboard.h"
#include "vexo/src/core/detach.h"

#include <QKeyEvent>

#include <algorithm>

namespace tovik {
namespace {

// Drops the keypad modifier so that a key from the numeric keypad compares equal to the same
// shortcut typed elsewhere.
QKeySequence composerPressed(const QKeyEvent& event) {
    return QKeySequence(
        QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
}

MenuAction composerMenuRow(std::optional<IconGlyph> icon, QString label, QKeySequence shortcut,
                           std::function<void()> onTap) {
    MenuAction row;
    row.icon = icon;
    row.color = designColors().palette().textSecondary;
    row.label = std::move(label);
    row.shortcut = std::move(shortcut);
    row.onTap = std::move(onTap);
    return row;
}

} // namespace

// Has to name the same shortcuts that handleKey acts on; a key added to one belongs in the other
// too. Enter is left out here and is dealt with in handleKey alone.
bool Composer::claimsKey(const QKeyEvent& event) {
    const QKeySequence pressed = composerPressed(event);
    return std::any_of(formatKeys().begin(), formatKeys().end(),
                       [&pressed](const auto& entry) { return entry.second == pressed; }) ||
           pressed == linkKey() || event.matches(QKeySequence::Undo) ||
           event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) ||
           event.matches(QKeySequence::Paste);
}

// Returns true when the key is used up here and false when it is left to the field. Key handling
// works on the controller, so formats and links stay in step with the text.
bool Composer::handleKey(QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        if (modifiers != Qt::NoModifier) {
            return false; // Shift+Enter breaks the line in the field
        }
        // A plain Enter is used up even when nothing can be sent, so it does not add an empty
        // line. The keypad's Enter acts the same, since its modifier was masked out above.
        if (canSend() && _settings.onSubmit) {
            _settings.onSubmit();
        }
        return true;
    }
    const QKeySequence pressed = composerPressed(event);
    for (const auto& [type, shortcut] : formatKeys()) {
        if (pressed == shortcut) {
            _controller.toggleFormat(type);
            return true;
        }
    }
    if (pressed == linkKey()) {
        onLinkKey();
        return true;
    }
    if (event.matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (event.matches(QKeySequence::Copy)) {
        copySelection(false);
        return true;
    }
    if (event.matches(QKeySequence::Cut)) {
        copySelection(true);
        return true;
    }
    if (event.matches(QKeySequence::Paste)) {
        // The key runs the caller's media paste and the text paste side by side, unlike the menu
        // row, which tries media first and pastes text only if that did not happen.
        if (_settings.onPasteKey) {
            _settings.onPasteKey();
        }
        pasteText();
        return true;
    }
    return false;
}

// A conversion made by the controller is taken back first; only when there is none does the field
// undo its own last edit.
void Composer::undo() {
    if (!_controller.undoConversion()) {
        _field->undoEdit();
    }
}

void Composer::copySelection(bool cut) {
    const auto rich = _controller.selectedRich();
    // Leaving here also covers cutting: without a clipboard the selected text is not removed, so
    // it cannot be lost.
    if (!rich || !_settings.clipboard) {
        return;
    }
    _settings.clipboard->copy(*rich);
    if (cut) {
        const ComposerSelection selection = _controller.selection();
        const QString& text = _controller.text();
        // Keeps the text on both sides of the selection and puts the caret where it began. Cutting
        // 5 to 11 out of "hello world" leaves "hello" with the caret at 5.
        _controller.setValue({text.first(selection.start()) + text.sliced(selection.end()),
                              ComposerSelection::collapsed(selection.start())});
    }
}

void Composer::pasteText() {
    if (!_settings.clipboard) {
        return;
    }
    if (const auto rich = _settings.clipboard->paste()) {
        _controller.paste(*rich);
    }
}

// The caller's media paste goes first. An answer of false or no answer falls through to the text
// paste; only true ends it here.
QCoro::Task<void> Composer::pasteMediaFirst() {
    const auto self = vexo::weak(this);
    if (_settings.onPaste) {
        const std::optional<bool> pasted = co_await _settings.onPaste();
        // The composer may be destroyed during the wait, so the weak handle is tested before any
        // member is touched again.
        if (!self || pasted == true) {
            co_return;
        }
    }
    pasteText();
}

// A link under the selection is edited; otherwise a new one needs a selection that is not empty
// and not monospace.
void Composer::onLinkKey() {
    if (auto link = _controller.selectedLink()) {
        editLink(std::move(link));
        return;
    }
    const ComposerSelection& selection = _controller.selection();
    if (selection.isValid() && !selection.isCollapsed() && !_controller.selectsMonospace()) {
        editLink(std::nullopt);
    }
}

void Composer::editLink(std::optional<ComposerLink> link) {
    if (!_settings.push) {
        return;
    }
    if (link) {
        // Uses the link's own range, so the whole link changes even when only part of it is
        // selected.
        vexo::detach(askAndSetLink({link->start, link->end}, link->url));
        return;
    }
    const ComposerSelection& selection = _controller.selection();
    vexo::detach(askAndSetLink({selection.start(), selection.end()}, QString()));
}

// The range is taken by value before the question opens, so a selection that changes meanwhile
// does not move the link. No answer leaves the text alone, while an empty address is still passed
// on to setLink.
QCoro::Task<void> Composer::askAndSetLink(TextRange range, QString initial) {
    const auto self = vexo::weak(this);
    const std::optional<QString> url = co_await askLinkUrl(std::move(initial), _settings.push);
    if (!self || !url) {
        co_return;
    }
    _controller.setLink(range, *url);
}

// Keeps the last answer in _clipboardHasMedia, because the menu is built without waiting. With no
// onPaste the answer would have no use, so the clipboard is not asked.
QCoro::Task<void> Composer::refreshClipboardMedia() {
    if (!_settings.onPaste) {
        co_return;
    }
    const auto self = vexo::weak(this);
    bool hasMedia = false;
    try {
        if (_settings.clipboardHasMedia) {
            hasMedia = co_await _settings.clipboardHasMedia();
        } else {
            hasMedia = co_await vexo::XClipboard::hasMedia();
        }
    } catch (const std::exception&) {
        hasMedia = false; // a failing check counts as no media
    }
    // Refreshes only when the answer changed, and only if the composer outlived the wait.
    if (!self || hasMedia == _clipboardHasMedia) {
        co_return;
    }
    _clipboardHasMedia = hasMedia;
    refresh();
}

// Rows depend on the state at this moment, so the level is built anew for each opening. The row
// actions capture the composer and must not run after it is gone.
std::shared_ptr<const MenuLevel> Composer::contextMenuLevel() {
    const AppLocalizations& texts = l10n();
    const ComposerSelection& selection = _controller.selection();
    const bool selected = selection.isValid() && !selection.isCollapsed();
    const auto paste = [this] {
        if (_settings.onPaste) {
            vexo::detach(pasteMediaFirst());
        } else {
            pasteText();
        }
    };
    auto level = std::make_shared<MenuLevel>();
    auto& rows = level->actions;
    if (selected) {
        rows.push_back(composerMenuRow(std::nullopt, texts.cutAction(), QKeySequence::Cut,
                                       [this] { copySelection(true); }));
        rows.push_back(composerMenuRow(DesignIcons::copy, texts.copyAction(), QKeySequence::Copy,
                                       [this] { copySelection(false); }));
    }
    // Reads the clipboard only to learn whether it has something to insert; nothing is pasted
    // here.
    const bool clipboardHasText = _settings.clipboard && _settings.clipboard->paste().has_value();
    if (clipboardHasText || (_settings.onPaste && _clipboardHasMedia)) {
        rows.push_back(
            composerMenuRow(DesignIcons::paste, texts.pasteAction(), QKeySequence::Paste, paste));
    }
    // With everything selected the row would do nothing: for "abc", a selection from 0 to 3 hides
    // it and one from 0 to 2 keeps it.
    const bool allSelected =
        selected && selection.start() == 0 && selection.end() == _controller.text().size();
    if (!_controller.text().isEmpty() && !allSelected) {
        rows.push_back(composerMenuRow(DesignIcons::select, texts.selectAllAction(),
                                       QKeySequence::SelectAll, [this] { _field->selectAll(); }));
    }
    if (selected) {
        auto format = std::make_shared<MenuLevel>();
        format->actions = formatActions(
            _controller, [this](std::optional<ComposerLink> link) { editLink(std::move(link)); });
        MenuAction row = composerMenuRow(DesignIcons::format, texts.formatMenu(), {}, {});
        // The helper stores a key sequence even when it is empty; the reset leaves this row with
        // no shortcut at all.
        row.shortcut.reset();
        row.group = 1;
        row.submenu = std::move(format);
        rows.push_back(std::move(row));
    }
    return level;
}

void Composer::openContextMenu(QPoint globalPosition) {
    // If the check has to wait, the level below is built from the previous answer and the new one
    // serves the next opening.
    vexo::detach(refreshClipboardMedia());
    auto level = contextMenuLevel();
    if (level->actions.empty() || !_settings.showMenu) {
        return;
    }
    _settings.showMenu(std::move(level), globalPosition);
}

} // namespace tovik

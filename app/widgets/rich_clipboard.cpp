/*
 * Sends plain text to the clipboard and keeps the rich original beside it, so that a paste can
 * restore the formatting by comparing texts.
 */
#include "app/widgets/rich_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovik {

RichClipboard::RichClipboard(SystemText system) : _system(std::move(system)) {
    // Each half gets its default separately, so a caller may supply just one of them.
    if (!_system.read) {
        _system.read = [] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); };
    }
    if (!_system.write) {
        _system.write = [](const QString& text) {
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        };
    }
}

void RichClipboard::copy(const Rich& rich) {
    QString text = rich.plainText();
    _system.write(text);
    _rich = rich;
    _text = std::move(text);
}

std::optional<Rich> RichClipboard::paste() const {
    const QString text = _system.read();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (_rich && text == _text) {
        return _rich;
    }
    return Rich(text, {}, QList<UrlMatch>{});
}

} // namespace tovik

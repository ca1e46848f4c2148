#pragma once

#include "app/models/rich.h"

#include <QString>

#include <functional>
#include <optional>

namespace tovik {

// Copy and paste of formatted message text. The system clipboard only ever gets plain text (a
// link whose text is not its address followed by the address in parentheses); the formatting
// stays in memory here, and a paste gives it back while the clipboard still holds exactly the
// text copied from it. Text copied anywhere else pastes plain, and nothing of the formatting
// ever leaves the process.
class RichClipboard {
public:
    // Reading and writing the system clipboard's text; the application's clipboard when unset.
    struct SystemText {
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };

    explicit RichClipboard(SystemText system = {});

    void copy(const Rich& rich);
    // The copied rich text when the clipboard text is still the one copied from it, a plain rich
    // text of any other clipboard text, nothing for an empty clipboard.
    std::optional<Rich> paste() const;

private:
    SystemText _system;
    std::optional<Rich> _rich;
    QString _text;
};

} // namespace tovik

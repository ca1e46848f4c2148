#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/clipboard/x_clipboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tovik {

class PrivateTempRoot;

// Writes pasted image bytes (PNG) to a new file "paste_<µs since the epoch>.png" in the private
// folder for pastes, created exclusively (a name already taken gets "-1", "-2", ... before the
// extension), flushed and closed. Throws when the folder or the file cannot be made.
QString writePastedImage(const PrivateTempRoot& root, const QByteArray& png,
                         std::chrono::microseconds sinceEpoch);

// Ctrl+V in the composer beyond the text: files on the clipboard go the way of dropped files,
// else an image goes through the compose step as a new temporary file. Every step after a wait
// stops when the chat screen has closed meanwhile.
class ChatPaste final : public vexo::HasWeak {
public:
    struct Host {
        std::function<QCoro::Task<QList<vexo::XClipboardFile>>()> readFiles;
        std::function<QCoro::Task<std::optional<QByteArray>>()> readImage;
        // Whether the chat screen is still open.
        std::function<bool()> open;
        // Sends files like dropped ones (photos and videos through a compose step).
        std::function<QCoro::Task<void>(QList<vexo::XClipboardFile> files)> sendFiles;
        // Writes the image to a temporary file (`writePastedImage`).
        std::function<QString(const QByteArray& png)> writeImage;
        // Opens the compose step on the temporary image file and waits for it.
        std::function<QCoro::Task<void>(QString path)> composeImage;
    };

    explicit ChatPaste(Host host) : _host(std::move(host)) {}

    // True when anything was taken from the clipboard.
    QCoro::Task<bool> attempt();

private:
    Host _host;
};

} // namespace tovik

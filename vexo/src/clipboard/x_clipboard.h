#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class BinaryMessenger;

// One file on the system clipboard.
struct XClipboardFile {
    QString path;
    QString name; // the last path component
    std::optional<QByteArray> bookmark;

    friend bool operator==(const XClipboardFile&, const XClipboardFile&) = default;
};

// The system clipboard's media, through the host ("vexo/clipboard"): an image copied in another
// application, or files copied in the file manager. A host that fails or lacks the channel gives
// the neutral answer (nothing, no files, false); other failures reach the caller. Without a
// messenger: the default one.
class XClipboard {
public:
    // The clipboard's image as PNG bytes.
    static QCoro::Task<std::optional<QByteArray>> readImage(BinaryMessenger* messenger = nullptr);
    // The clipboard's files in clipboard order. An entry without a text "path" and "name" fails
    // with a ChannelFormatError; entries that are not maps are skipped.
    static QCoro::Task<QList<XClipboardFile>> readFiles(BinaryMessenger* messenger = nullptr);
    // Whether the clipboard holds an image or files.
    static QCoro::Task<bool> hasMedia(BinaryMessenger* messenger = nullptr);
};

} // namespace vexo

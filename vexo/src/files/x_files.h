#pragma once

#include "vexo/src/channels/value.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace vexo {

class BinaryMessenger;

// The file chosen in the open panel.
struct XPickedFile {
    QString path; // absolute; of the temporary copy when the host made one
    std::optional<QString> name;
    std::optional<QString> mimeType;
    std::optional<QByteArray> bookmark; // the access token for later calls
    bool isTemporaryCopy = false;

    friend bool operator==(const XPickedFile&, const XPickedFile&) = default;
};

// One rendered video frame.
struct XVideoThumbnail {
    QByteArray png;

    friend bool operator==(const XVideoThumbnail&, const XVideoThumbnail&) = default;
};

enum class XFileSaveStatus { saved, denied, cancelled };

// How the exporter would render a frame: a 3x3 row-major transform, the output size and a PNG
// drawn over the frame.
struct XFrameRendering {
    std::array<double, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    int outWidth = 0;
    int outHeight = 0;
    std::optional<QString> overlayPath;
};

// The file operations that need the desktop's help, each one call on "vexo/file": the open
// panel, the default viewer, the file manager, saving a copy, the sharing picker, video frames
// and scoped access through a bookmark. Every failure reaches the caller unchanged (a platform
// error, a missing handler, no messenger at all); an answer of the wrong kind is a
// ChannelFormatError. Without a messenger: the default one.
class XFiles {
public:
    // Nothing when the user cancelled or the answer names no path. `mimeTypes` narrows the panel.
    static QCoro::Task<std::optional<XPickedFile>> pick(QStringList mimeTypes = {},
                                                        BinaryMessenger* messenger = nullptr);
    // Whether the desktop took the file; a null answer is a refusal.
    static QCoro::Task<bool> open(QString path, std::optional<QString> mimeType = std::nullopt,
                                  std::optional<QByteArray> bookmark = std::nullopt,
                                  BinaryMessenger* messenger = nullptr);
    static QCoro::Task<bool> showInFolder(QString path,
                                          std::optional<QByteArray> bookmark = std::nullopt,
                                          BinaryMessenger* messenger = nullptr);
    // "saved" and "denied" as answered; any other answer, null included, is a cancel.
    static QCoro::Task<XFileSaveStatus> saveCopy(QString path,
                                                 std::optional<QString> mimeType = std::nullopt,
                                                 BinaryMessenger* messenger = nullptr);
    // `sourceRect`: the picker's anchor in logical pixels of the application's view.
    static QCoro::Task<bool> share(QString path, std::optional<QString> title = std::nullopt,
                                   std::optional<QString> mimeType = std::nullopt,
                                   std::optional<QRectF> sourceRect = std::nullopt,
                                   BinaryMessenger* messenger = nullptr);
    // The frame at `atMs`, at most `maxWidth` wide (and `maxLongest` on its longer side).
    static QCoro::Task<std::optional<XVideoThumbnail>>
    videoThumbnail(QString path, std::int64_t atMs, std::optional<int> maxWidth,
                   std::optional<XFrameRendering> rendering = std::nullopt,
                   std::optional<int> maxLongest = std::nullopt,
                   BinaryMessenger* messenger = nullptr);
    // One entry per timestamp, in their order, 96 pixels wide at most.
    static QCoro::Task<std::vector<std::optional<XVideoThumbnail>>>
    videoThumbnails(QString path, std::vector<std::int64_t> timestampsMs,
                    BinaryMessenger* messenger = nullptr);

    // Runs `action` with the path to use while the bookmark's access is held, and ends the
    // access afterwards, whether the action succeeded or failed. Without a bookmark the action
    // runs at once with `path`.
    template <typename T>
    static QCoro::Task<T> withScopedAccess(QString path, std::optional<QByteArray> bookmark,
                                           std::function<QCoro::Task<T>(QString)> action,
                                           BinaryMessenger* messenger = nullptr) {
        if (!bookmark) {
            co_return co_await action(std::move(path));
        }
        const QString used = co_await beginScopedAccess(std::move(path), *bookmark, messenger);
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await action(used);
            } catch (...) {
                failure = std::current_exception();
            }
            co_await endScopedAccess(used, messenger);
            if (failure) {
                std::rethrow_exception(failure);
            }
        } else {
            std::optional<T> result;
            try {
                result.emplace(co_await action(used));
            } catch (...) {
                failure = std::current_exception();
            }
            co_await endScopedAccess(used, messenger);
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return std::move(*result);
        }
    }

private:
    // The path the access grants: the answer's "path" when it is a text, else `path`.
    static QCoro::Task<QString> beginScopedAccess(QString path, QByteArray bookmark,
                                                  BinaryMessenger* messenger);
    static QCoro::Task<void> endScopedAccess(QString path, BinaryMessenger* messenger);
};

} // namespace vexo

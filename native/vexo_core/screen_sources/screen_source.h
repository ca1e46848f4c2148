#pragma once

// The displays and windows a caller may share, and the capture backend that lists and shoots
// them. Nothing here knows the windowing system: the backend is reached only through
// ScreenCapturing.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace orvane::screens {

enum class ScreenSourceKind { Display, Window };

// "display" or "window", the texts of the wire.
QString screenSourceKindText(ScreenSourceKind kind);

// One display or window. `id` is the decimal text of the system's id.
struct ScreenSource {
    ScreenSourceKind kind = ScreenSourceKind::Display;
    QString id;
    QString title;
    std::optional<QString> applicationName;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const ScreenSource&, const ScreenSource&) = default;
};

struct ScreenSourceSnapshotItem {
    ScreenSource source;
    // None when making the thumbnail failed.
    std::optional<QByteArray> thumbnailPng;

    friend bool operator==(const ScreenSourceSnapshotItem&,
                           const ScreenSourceSnapshotItem&) = default;
};

// The failures of listing and rendering.
class ScreenSourceError : public std::exception {
public:
    enum class Kind { EnumerationFailed, ThumbnailFailed };

    ScreenSourceError(Kind kind, QString text)
        : _kind(kind), _text(std::move(text)), _what(_text.toStdString()) {}

    Kind kind() const { return _kind; }
    const QString& text() const { return _text; }
    const char* what() const noexcept override { return _what.c_str(); }

    friend bool operator==(const ScreenSourceError& a, const ScreenSourceError& b) {
        return a._kind == b._kind && a._text == b._text;
    }

private:
    Kind _kind;
    QString _text;
    std::string _what;
};

// The capture backend. Both operations run on the main thread's loop and may fail by throwing.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;
    // Every shareable display and window: displays first, each group in the system's order.
    virtual QCoro::Task<std::vector<ScreenSource>> shareableSources() = 0;
    // An image of `source` for a thumbnail of `width` × `height` pixels: that size, or, where the
    // system cannot capture at a reduced size, the source's own size in the same proportions
    // (the renderer scales it down). A source the latest listing does not hold fails.
    virtual QCoro::Task<QImage> captureImage(ScreenSource source, int width, int height) = 0;
};

namespace ScreenSourceNormalizer {
// Titles lose surrounding white space and line breaks; an application name that is only white
// space becomes none.
ScreenSource normalize(ScreenSourceKind kind, QString id, const QString& title,
                       const std::optional<QString>& applicationName, std::int64_t width,
                       std::int64_t height);
} // namespace ScreenSourceNormalizer

} // namespace orvane::screens

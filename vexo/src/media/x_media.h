#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vexo {

// A photo or video that media screens hand around: a local file and the little the platform
// said about it, never decoded pixels or sizes. Items have no equality of their own: two items
// of the same file are two items. The kind is the class; anything else counts as no media.
class XMedia {
public:
    virtual ~XMedia() = default;
    XMedia(const XMedia&) = delete;
    XMedia& operator=(const XMedia&) = delete;

    const QString& file() const { return _file; }
    // The platform's security-scoped bookmark for the file, when the native side handed one.
    const std::optional<QByteArray>& bookmark() const { return _bookmark; }
    // The display name; never empty (an empty name is stored as none).
    const std::optional<QString>& name() const { return _name; }
    // A copy made only for this hand-off (a pasted image, a staged drop).
    bool isTemporaryCopy() const { return _isTemporaryCopy; }

protected:
    XMedia(QString file, std::optional<QByteArray> bookmark, std::optional<QString> name,
           bool isTemporaryCopy)
        : _file(std::move(file))
        , _bookmark(std::move(bookmark))
        , _name(name && !name->isEmpty() ? std::move(name) : std::nullopt)
        , _isTemporaryCopy(isTemporaryCopy) {}

private:
    QString _file;
    std::optional<QByteArray> _bookmark;
    std::optional<QString> _name;
    bool _isTemporaryCopy;
};

class ImageMedia final : public XMedia {
public:
    explicit ImageMedia(QString file, std::optional<QByteArray> bookmark = std::nullopt,
                        std::optional<QString> name = std::nullopt, bool isTemporaryCopy = false)
        : XMedia(std::move(file), std::move(bookmark), std::move(name), isTemporaryCopy) {}
};

class VideoMedia final : public XMedia {
public:
    explicit VideoMedia(QString file, std::optional<QByteArray> bookmark = std::nullopt,
                        std::optional<QString> name = std::nullopt, bool isTemporaryCopy = false)
        : XMedia(std::move(file), std::move(bookmark), std::move(name), isTemporaryCopy) {}
};

using XMediaPtr = std::shared_ptr<const XMedia>;

} // namespace vexo

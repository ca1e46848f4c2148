#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace orvane {

// A token that finds a file again later: its absolute path plus the device and inode it had
// when the token was made. A desktop without a sandbox needs nothing more; the inode tells a
// file replaced at the same path ("stale") from the one that was handed over.
//
// Layout: "VXBM", a version byte (1), the device and inode numbers (64-bit little-endian), then
// the path as UTF-8 (32-bit little-endian length first).
class FileBookmark {
public:
    struct Resolved {
        QString path;
        // The path now names another file than the one the bookmark was made for.
        bool stale = false;
    };
    // Why a bookmark did not resolve.
    struct Unresolved {
        QString reason;
    };

    // The bookmark of an existing file or folder (not followed when it is a link), or nothing.
    static std::optional<QByteArray> make(const QString& path);
    static std::variant<Resolved, Unresolved> resolve(const QByteArray& bookmark);
};

} // namespace orvane

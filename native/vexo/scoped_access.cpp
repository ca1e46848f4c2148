/*
 * Turns bookmarks into readable paths and counts how often each path is open. A begin resolves the
 * bookmark, probes the path and only then counts it, so a begin that fails needs no end. An end
 * must name the path that begin answered, not the bookmark.
 */
#include "native/vexo/scoped_access.h"

#include "native/vexo/file_bookmark.h"

#include <QFile>

#include <unistd.h>

namespace orvane {

ScopedAccess::ScopedAccess(AccessProbe probe) : _mayRead(std::move(probe)) {
    if (!_mayRead) {
        _mayRead = [](const QString& path) {
            return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
        };
    }
}

std::variant<vexo::ValueMap, ScopedAccess::Failure>
ScopedAccess::begin(const vexo::Value& arguments) {
    const auto bookmark = vexo::bytesArg(arguments, QStringLiteral("bookmark"));
    if (!bookmark) {
        return Failure{QStringLiteral("bad_args"), QStringLiteral("bookmark is required")};
    }
    const auto resolved = FileBookmark::resolve(*bookmark);
    if (const auto* unresolved = std::get_if<FileBookmark::Unresolved>(&resolved)) {
        return Failure{QStringLiteral("stale_bookmark"),
                       QStringLiteral("could not resolve bookmark: ") + unresolved->reason};
    }
    const auto& file = std::get<FileBookmark::Resolved>(resolved);
    if (!_mayRead(file.path)) {
        return Failure{QStringLiteral("access_denied"), QStringLiteral("the file cannot be read")};
    }
    // A path not yet in the table starts at 0, so two begins of one file leave 2, and the first
    // end only lowers it to 1.
    ++_open[file.path];
    vexo::ValueMap answer{{QStringLiteral("path"), file.path}};
    if (file.stale) {
        // If no fresh bookmark can be made, begin still succeeds and answers the path alone.
        if (auto fresh = FileBookmark::make(file.path)) {
            answer.insert(QStringLiteral("bookmark"), std::move(*fresh));
        }
    }
    return answer;
}

std::optional<ScopedAccess::Failure> ScopedAccess::end(const vexo::Value& arguments) {
    const auto path = vexo::stringArg(arguments, QStringLiteral("path"));
    if (!path) {
        return Failure{QStringLiteral("bad_args"), QStringLiteral("path is required")};
    }
    const auto open = _open.find(*path);
    // The lookup comes first, so a surplus end cannot push a count below zero.
    if (open != _open.end() && --open.value() == 0) {
        _open.erase(open);
    }
    return std::nullopt;
}

} // namespace orvane

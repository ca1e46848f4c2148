#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Whether both paths name the same file (the same device and inode), however they are written.
bool saveCopyIsSameFile(const QString& first, const QString& second);

// Copies `source` to `destination` through a temporary file next to it that replaces the
// destination only once the copy is whole, so a failed copy leaves an existing destination as it
// was. Answers the failure's description, or nothing.
std::optional<QString> saveCopyThroughTemporaryFile(const QString& source,
                                                    const QString& destination);

} // namespace orvane

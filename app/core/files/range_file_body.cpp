/*
 * Serves one byte range of a file in pieces, opening the file on the first read and reporting each
 * piece's length before returning it.
 */
#include "app/core/files/range_file_body.h"

#include "app/core/files/file_errors.h"

#include <algorithm>

namespace tovik::files {

QByteArray RangeFileBody::read(qint64 offset, qint64 maxBytes) {
    if (!_file.isOpen() && !_file.open(QIODevice::ReadOnly)) {
        throw FileFailure(FileError::unreadable, _file.fileName());
    }
    if (!_file.seek(_pos + offset)) {
        throw FileFailure(FileError::unreadable, _file.fileName());
    }
    // Clamped so that a read never runs into the next part.
    QByteArray bytes = _file.read(std::min(maxBytes, _size - offset));
    if (bytes.isEmpty() && offset < _size) {
        throw FileFailure(FileError::shortStaging, _file.fileName());
    }
    _onChunk(bytes.size());
    return bytes;
}

} // namespace tovik::files

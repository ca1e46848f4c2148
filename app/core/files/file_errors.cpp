#include "app/core/files/file_errors.h"

namespace tovik {

FileIdError::FileIdError(const char* kind, QString fileId)
    : std::runtime_error(std::string(kind) + "(" + fileId.toStdString() + ")")
    , _fileId(std::move(fileId)) {}

} // namespace tovik

#include "app/core/platform/picked_picture.h"

#include "app/core/platform/private_temp_root.h"

#include <QFile>

#include <utility>

namespace tovik {

// Ties a picked picture's file to one owning object: moving it empties the source's path, so the
// moved-from object deletes nothing, and drop() removes the file only when PrivateTempRoot counts
// its path as a capture.
PickedPicture::~PickedPicture() {
    drop();
}

PickedPicture::PickedPicture(PickedPicture&& other) noexcept
    : _path(std::exchange(other._path, QString())) {}

PickedPicture& PickedPicture::operator=(PickedPicture&& other) noexcept {
    // Without this test, a self-assignment would delete the picture it is meant to keep.
    if (this != &other) {
        drop();
        _path = std::exchange(other._path, QString());
    }
    return *this;
}

void PickedPicture::drop() {
    if (!_path.isEmpty() && PrivateTempRoot::isCapturePath(_path)) {
        QFile::remove(_path);
    }
    _path.clear();
}

} // namespace tovik

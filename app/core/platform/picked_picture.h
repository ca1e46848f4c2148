#pragma once

#include <QString>

namespace tovik {

// A picture the user picked for one use, such as an avatar. A photo the camera took for it is
// the program's own copy in its capture folders, read by nobody else: it is deleted when the pick
// is dropped, whoever drops it and however early. A picture from the user's library is theirs and
// stays where it is.
class PickedPicture {
public:
    explicit PickedPicture(QString path) : _path(std::move(path)) {}
    ~PickedPicture();
    PickedPicture(PickedPicture&& other) noexcept;
    PickedPicture& operator=(PickedPicture&& other) noexcept;
    PickedPicture(const PickedPicture&) = delete;
    PickedPicture& operator=(const PickedPicture&) = delete;

    const QString& path() const { return _path; }

private:
    void drop();

    QString _path;
};

} // namespace tovik

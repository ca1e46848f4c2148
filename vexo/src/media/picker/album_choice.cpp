/*
 * Compares albums by id, with one shared static id standing in when none is listed.
 */
#include "vexo/src/media/picker/album_choice.h"

namespace vexo {

const QString& recentsAlbumId() {
    static const QString id = QStringLiteral("recents");
    return id;
}

bool AlbumChoice::lists(const XAlbum& album) const {
    return listedId ? album.id == *listedId : album.id == recentsAlbumId();
}

} // namespace vexo

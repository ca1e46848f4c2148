#pragma once

#include "vexo/src/gallery/x_gallery.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vexo {

// The album that stands for the library's default listing.
const QString& recentsAlbumId();

// What the albums screen offers: the library's albums in order, and the id of the album the
// picker lists (none for the default listing).
struct AlbumChoice {
    std::vector<XAlbum> albums;
    std::optional<QString> listedId;

    // Whether `album` is the one listed now: the album of that id, or "recents" while the
    // default listing shows.
    bool lists(const XAlbum& album) const;
};

// Offers the albums and waits for the user: the album tapped, none when they went back.
using AlbumPrompt = std::function<QCoro::Task<std::optional<XAlbum>>(AlbumChoice choice)>;

} // namespace vexo

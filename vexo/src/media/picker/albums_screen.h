#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/media/picker/album_choice.h"
#include "vexo/src/navi/screen.h"

namespace vexo {

class SheetController;

// The picker's albums, pushed inside its sheet: the album the user taps is the result; back
// (the button, Escape, the sheet's back handling) pops it with none. Its list shares the
// sheet's drags while it shows.
class AlbumsScreen final : public ResultScreen<XAlbum> {
public:
    AlbumsScreen(AlbumChoice choice, Weak<SheetController> sheet);

    QWidget* buildPresenter(QWidget* parent) override;
    bool closesOnEscape() const override { return true; }

private:
    AlbumChoice _choice;
    Weak<SheetController> _sheet;
};

} // namespace vexo

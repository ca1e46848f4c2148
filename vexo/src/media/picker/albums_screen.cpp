/*
 * Builds the albums view and turns its chosen album into the screen's result, handing it the pop
 * action for going back.
 */
#include "vexo/src/media/picker/albums_screen.h"

#include "vexo/src/media/picker/albums_view.h"
#include "vexo/src/navi/sheet_controller.h"

namespace vexo {

AlbumsScreen::AlbumsScreen(AlbumChoice choice, Weak<SheetController> sheet)
    : _choice(std::move(choice)), _sheet(std::move(sheet)) {}

QWidget* AlbumsScreen::buildPresenter(QWidget* parent) {
    return new AlbumsView(
        _choice, _sheet, popAction(),
        [self = weak(this)](const XAlbum& album) {
            // Held weakly, so a choice reported after the screen is gone does nothing.
            if (self) {
                self->pop(album);
            }
        },
        parent);
}

} // namespace vexo

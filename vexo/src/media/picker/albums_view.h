#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/media/picker/album_choice.h"

#include <QWidget>

#include <functional>

namespace vexo {

class AlbumList;
class ReaderSpot;
class SheetController;
class Touch;

// The albums screen's content on the page background: a top bar with a round back button, the
// title "Albums" with its chevron centred (a box as wide as the back button balances it), and
// below it the album list, whose scroll view shares the sheet's drags while it shows.
class AlbumsView final : public QWidget {
public:
    static constexpr int kTopBarHeight = 52;

    AlbumsView(AlbumChoice choice, Weak<SheetController> sheet, std::function<void()> onBack,
               std::function<void(const XAlbum& album)> onSelect, QWidget* parent = nullptr);

    AlbumList& list() const { return *_list; }
    // The back button, with its press feedback.
    Touch& backButton() const { return *_back; }
    QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BackGlyph;

    Touch* _back = nullptr;
    ReaderSpot* _titleSpot = nullptr;
    AlbumList* _list = nullptr;
};

} // namespace vexo

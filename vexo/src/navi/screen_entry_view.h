#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo {

class ScreenSlot;

// The widget of one entry of a screen stack: the screen's content, kept at the entry's full
// size, and the focus scope of the entry. It shares the slot, since it may outlive the entry by a
// turn of the event loop.
//
// While the stack moves or fades the entry, the entry shows a picture of its content taken when
// that began, so a frame of the transition costs one picture drawn rather than every widget of
// the screen painted again (and, for a fade, painted off screen first). The live content stays
// in place underneath, unpainted and passed by pointers: it keeps the focus and any pointer
// grab, and shows again when the entry comes to rest.
class ScreenEntryView final : public QWidget {
public:
    ScreenEntryView(std::shared_ptr<ScreenSlot> slot, QWidget* parent);
    // The content goes while its screen still lives: its widgets may reach the screen's state
    // as they go, and the slot may hold the screen's last reference.
    ~ScreenEntryView() override;

    void setPresenter(QWidget* presenter);
    // A frame of a transition at `opacity` shows the picture; none shows the live content.
    void setTransitionFrame(std::optional<double> opacity);
    // The content changed while the picture shows.
    void retakePicture();
    // Hidden from painting, the live content is left out when the window paints, and what lies
    // beneath the entry is painted under the picture: a mask outside it keeps it from counting as
    // an opaque cover. Pointers pass it by meanwhile; the focus stays.
    void showLiveContent(bool live);
    // While set, a shield over the content takes every pointer event.
    void setAbsorbingPointers(bool absorbing);
    bool isAbsorbingPointers() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A covering entry keeps Tab and Shift+Tab inside itself; a beside entry hands over to its
    // parent's order.
    bool focusNextPrevChild(bool next) override;

private:
    class Picture;
    class PointerShield;

    std::shared_ptr<ScreenSlot> _slot;
    QPointer<QWidget> _presenter;
    QPointer<PointerShield> _shield;
    QPointer<Picture> _picture;
    QRegion _presenterMask; // the content's own, while the picture replaces it
    bool _takingPicture = false;
};

} // namespace vexo

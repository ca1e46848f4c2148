#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace vexo {

// The link between the picker's live camera cell and the camera page opened from it: where the
// cell is on screen, and whether the page has taken its preview away (the cell then shows
// nothing and takes no clicks, since the page's flight draws that preview). One per picker;
// listeners hear when the cell is covered or uncovered.
class CameraCellSource final : public Emitter, public HasWeak {
public:
    // Where the cell is, in global coordinates, or none when it is not laid out on screen.
    using RectReader = std::function<std::optional<QRectF>()>;

    // Set by the view that shows the cell; none forgets it.
    void setRectReader(RectReader reader) { _rect = std::move(reader); }
    std::optional<QRectF> rect() const;

    bool covered() const { return _covered; }
    void cover() { setCovered(true); }
    void uncover() { setCovered(false); }

private:
    void setCovered(bool covered);

    RectReader _rect;
    bool _covered = false;
};

} // namespace vexo

/*
 * Joins a directory macro and a fixed cascade path at compile time.
 */
#include "native/vexo_core/camera_effects/face_cascade.h"

namespace orvane::effects {

std::string frontalFaceCascadePath() {
    return TOVIK_OPENCV_DATA_DIR "/haarcascades/haarcascade_frontalface_default.xml";
}

} // namespace orvane::effects

/*
 * Maps a controller value to the displayed position after release; the previous gesture supplies
 * the starting position, so chained gestures join without a jump.
 */
#include "vexo/src/navi/back_gesture.h"

namespace vexo {

double SettlingGesture::at(const Curve& curve, double x) const {
    if (_begin == _end) {
        return x;
    }
    const double start = _from ? _from->at(curve, _begin) : _begin;
    const double t = (x - _begin) / (_end - _begin);
    return start + (_end - start) * curve(t);
}

} // namespace vexo

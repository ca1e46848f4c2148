#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <QMarginsF>

#include <chrono>
#include <vector>

namespace tovik {

// Whether the gallery's bars show and how far they keep from the window's edges. The gallery
// opens with them hidden; a tap on a photo toggles them.
class ChromeController : public vexo::Emitter {
public:
    bool visible() const { return _visible; }
    void setVisible(bool visible);
    void toggle() { setVisible(!_visible); }

    const QMarginsF& insets() const { return _insets; }
    void setInsets(const QMarginsF& insets);

private:
    bool _visible = false;
    QMarginsF _insets;
};

// The bars' fade (300 ms) and slide (400 ms) following the controller; both take no time under
// reduced motion. Notifies on every step.
class ChromeMotion : public vexo::Emitter {
public:
    static constexpr std::chrono::milliseconds kFade{300};
    static constexpr std::chrono::milliseconds kSlide{400};
    static constexpr double kTopTravel = 80.0;
    static constexpr double kBottomTravel = 120.0;

    explicit ChromeMotion(ChromeController& controller);
    ~ChromeMotion() override;

    double alpha() const { return _alpha.value(); }
    double layout() const { return _layout.value(); }
    // The bars' opacity with the page dragged `dragOffset` towards dismissal.
    double opacity(double dragOffset) const;
    // How far the top bar sits above, and the footer below, its resting place.
    double topShift() const;
    double bottomShift() const;

private:
    void follow();

    ChromeController& _controller;
    vexo::AnimationController _alpha{kFade};
    vexo::AnimationController _layout{kSlide};
    vexo::ListenerId _listener;
};

// The opacity of bars at fade value `alpha` with the page dragged `dragOffset`: gone at 50 px.
double chromeOpacity(double alpha, double dragOffset);
// How far in the bars have slid at slide value `layout` (the gallery's glide curve).
double chromeSlide(double layout);
// The gallery's backdrop while the page is dragged: gone at 80 px.
double galleryBackdropOpacity(double dragOffset);
// Bars this faint let taps through to the photo.
bool chromeTakesTaps(double opacity);
// The chrome's distance from the window's edges: the safe area, at least 8 on each side.
QMarginsF chromeInsetsFor(const QMarginsF& safeArea);

// The more sheet's rows, in their fixed order, for the actions that exist.
enum class GalleryMoreRow { save, share, reply, remove };
std::vector<GalleryMoreRow> galleryMoreRows(bool save, bool share, bool reply, bool remove);

} // namespace tovik

/*
 * Keeps a process-wide table from a screen's address to the widget its toasts sit above. Both
 * attaching and looking up first drop entries whose screen is gone, so a new screen at a reused
 * address cannot inherit an old anchor.
 */
#include "app/widgets/toast.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>

#include <map>

namespace tovik {
namespace {

struct AnchorEntry {
    vexo::Weak<const vexo::Screen> screen;
    QPointer<QWidget> target;
    double gap = 0;
};

std::map<const vexo::Screen*, AnchorEntry>& anchorRegistry() {
    static std::map<const vexo::Screen*, AnchorEntry> registry;
    return registry;
}

void pruneAnchors() {
    auto& registry = anchorRegistry();
    for (auto it = registry.begin(); it != registry.end();) {
        it = !it->second.screen ? registry.erase(it) : std::next(it);
    }
}

} // namespace

void ToastAnchor::attach(const vexo::Screen& screen, QWidget& target, double gap) {
    pruneAnchors();
    // Attaching again for the same screen overwrites its earlier anchor.
    auto& entry = anchorRegistry()[&screen];
    entry.screen = vexo::weak(&screen);
    entry.target = &target;
    entry.gap = gap;
}

std::optional<ToastAnchor::Placement> ToastAnchor::find(const vexo::Screen& screen) {
    pruneAnchors();
    const auto& registry = anchorRegistry();
    const auto it = registry.find(&screen);
    // A deleted or hidden target counts as no anchor; the entry stays, so a target shown again is
    // found again.
    if (it == registry.end() || !it->second.target || !it->second.target->isVisible()) {
        return std::nullopt;
    }
    return Placement{it->second.target, it->second.gap};
}

} // namespace tovik

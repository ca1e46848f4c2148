/*
 * Gives shells their defaults: a hosted screen fills the whole area, and a page change climbs from
 * host to host.
 */
#include "vexo/src/navi/screen_shell.h"

namespace vexo {

std::optional<QRect> ScreenShell::place(const Screen&, const QRect&) const {
    return std::nullopt;
}

void ScreenShell::didHost(const ScreenPtr&) {}

void ScreenShell::dress(const Screen&, QWidget&) const {}

void ScreenShell::pagesChanged() {
    if (auto* self = dynamic_cast<Screen*>(this)) {
        // A shell that is its own host would otherwise call itself forever.
        if (auto* host = self->parentHost(); host && host != this) {
            host->pagesChanged();
        }
    }
}

ScreenShell* asShell(const ScreenPtr& screen) {
    return dynamic_cast<ScreenShell*>(screen.get());
}

} // namespace vexo

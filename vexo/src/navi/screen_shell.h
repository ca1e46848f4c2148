#pragma once

#include "vexo/src/navi/screen.h"

#include <QRect>

class QWidget;

#include <optional>
#include <vector>

namespace vexo {

// Something that hosts nested screens itself: the router is the root shell; the home screen is
// a screen that is also a shell, showing chats and other pages in its own panes.
class ScreenShell {
public:
    virtual ~ScreenShell() = default;

    // The hosted screens currently visible through the shell, bottom first, popped ones
    // excluded.
    // Not const: a shell may make a screen the moment it is first read.
    virtual std::vector<ScreenPtr> pages() = 0;
    // Every screen the shell currently hosts, visible or not.
    virtual std::vector<ScreenPtr> hosted() = 0;
    // Offered every screen pushed while the shell is the topmost page; true means the shell now
    // hosts it, false that the router stacks it.
    virtual bool accept(const ScreenPtr& screen) = 0;
    // Makes an already hosted screen visible again (for example by switching to its tab).
    virtual void show(const ScreenPtr& screen) = 0;
    // After the router mounted a screen that `accept` took: the shell may now let go of what
    // the new screen replaced.
    virtual void didHost(const ScreenPtr& screen);
    // Forgets a hosted screen once its exit has ended.
    virtual void remove(const ScreenPtr& screen) = 0;
    // Whether the hosted screens stand beside the shell's own content rather than over it.
    virtual bool isBeside() const = 0;
    // Where the entry of a hosted screen stands within the stack's `area`; nothing for the
    // whole area.
    virtual std::optional<QRect> place(const Screen& screen, const QRect& area) const;
    // Marks the entry widget of a hosted screen with whatever its content should know of where
    // it stands (called whenever the entry is laid out). Default: nothing.
    virtual void dress(const Screen& screen, QWidget& entry) const;
    // Tells the host that the pages changed. Default: a shell that is itself a hosted screen
    // passes it on to its own host.
    virtual void pagesChanged();
};

// `screen` as a shell, or null.
ScreenShell* asShell(const ScreenPtr& screen);

} // namespace vexo

#pragma once

#include "vexo/src/channels/binary_messenger.h"

class QWidget;

namespace orvane {

// "tovik/window": its one method, `setTitle` with a plain string, sets the window's title. The
// handler holds the window weakly; once the window is gone the call still succeeds and changes
// nothing. Any other method, and `setTitle` without a string, is not implemented.
void installWindowTitleChannel(vexo::BinaryMessenger& messenger, QWidget* window);

} // namespace orvane

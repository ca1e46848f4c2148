#pragma once

#include "app/widgets/message/message_bubble.h"

namespace tovik {

class LinkLauncher;

// The bubble's link actions wired to the link launcher: a tap opens the link by the launcher's
// rules (it asks first when the text hides the address, and only allowed schemes reach the
// system), a long press or secondary click shows its "Copy link" menu. The launcher must outlive
// the bubble.
MessageBubble::Actions messageLinkActions(LinkLauncher& launcher,
                                          MessageBubble::Actions others = {});

} // namespace tovik

/*
 * Fills the two link callbacks with calls to the launcher, held by reference, and leaves the other
 * actions, such as replyTap, as they were passed in.
 */
#include "app/widgets/message/message_link_actions.h"

#include "app/widgets/link_launcher.h"
#include "vexo/src/core/detach.h"

namespace tovik {

MessageBubble::Actions messageLinkActions(LinkLauncher& launcher, MessageBubble::Actions others) {
    others.openLink = [&launcher](const QString& visibleText, const QString& url) {
        vexo::detach(launcher.open(visibleText, url));
    };
    others.linkMenu = [&launcher](const QString& url, QPoint globalPosition) {
        launcher.menu(url, globalPosition);
    };
    return others;
}

} // namespace tovik

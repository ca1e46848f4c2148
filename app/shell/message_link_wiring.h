#pragma once

namespace tovik {

class App;

// Hands the router's message links to an opener over the account signed in at the time: a link
// opens its chat at the message through the chat route (the chat's live banner goes first), or
// a toast tells why not ("Tap to retry" when offline). The router owns the opener.
void installAppMessageLinks(App& app);

} // namespace tovik

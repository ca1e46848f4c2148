#pragma once

#include <memory>

namespace tovik {

class App;
class MessageLinkOpener;

// The application's message links: resolved for the account signed in at the time, opened
// through the chat route at the message (its live banner goes first), or told apart by a toast
// ("Tap to retry" when offline).
std::unique_ptr<MessageLinkOpener> makeAppMessageLinkOpener(App& app);

} // namespace tovik

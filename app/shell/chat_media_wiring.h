#pragma once

#include "app/widgets/message/assets/message_media_env.h"

namespace tovik {

class App;

// The media environment of the application's chat screens: the files of the account signed in
// now (held while a screen shows them), the pictures' fetcher, the host's safe opener, the
// toasts and the full-screen gallery. A video page's play disc still opens the file through the
// safe opener.
// Empty without the account's file service.
MessageMediaEnvironment appMessageMediaEnvironment(App& app);

} // namespace tovik

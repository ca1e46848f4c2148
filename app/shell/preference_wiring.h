#pragma once

namespace tovik {

class AccountSession;
class PreferencesService;

// Creates the shared preferences and the chat folders on top of them for a bound graph, gives
// them to it and plugs them into its start-up reading, its catch-up and its rebuilds. The
// preference notifications reach the service through the dialog services' peers.
PreferencesService& wirePreferenceServices(AccountSession& graph);

} // namespace tovik

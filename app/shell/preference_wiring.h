#pragma once

namespace tovik {

class AccountSession;
class PreferencesService;
struct AccountPeers;

// Creates the shared preferences and the chat folders on top of them for a bound graph, gives
// them to it and plugs them into its start-up reading, its catch-up, its rebuilds and, through
// `peers`, the preference notifications.
PreferencesService& wirePreferenceServices(AccountSession& graph, AccountPeers& peers);

} // namespace tovik

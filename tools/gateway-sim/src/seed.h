#pragma once

#include <QByteArray>

namespace gwsim {

class Service;

// Fills a fresh state from a seed (JSON):
//
//   { "users":    [{"username", "password", "nickname", "bio"?, "type"?: "normal|admin|bot",
//                   "activated"?: true, "mustChangePassword"?: false,
//                   "botCommands"?: [{"cmd", "desc"}]}],
//     "contacts": [["alice", "bob"], ...],
//     "groups":   [{"name", "owner", "members": [...], "admins"?: [...], "desc"?}],
//     "messages": [{"from", "to" | "group", "text"}] }
//
// Messages are posted in the order given. Throws std::runtime_error on a malformed seed.
void applySeed(Service& service, const QByteArray& json);

} // namespace gwsim

#pragma once

#include <QByteArray>

namespace gwsim {

class Service;

// Fills a fresh state from a seed (JSON):
//
//   { "start"?:    "-7d 09:00",   // when the history began (without one: it happens now)
//     "users":    [{"username", "password", "nickname", "bio"?, "type"?: "normal|admin|bot",
//                   "activated"?: true, "mustChangePassword"?: false,
//                   "botCommands"?: [{"cmd", "desc"}]}],
//     "contacts": [["alice", "bob"], ...],
//     "groups":   [{"name", "owner", "members": [...], "admins"?: [...], "desc"?,
//                   "muteAll"?: false}],
//     "messages": [{"from", "to" | "group", "at"?: "-2d 14:05" | "-3h" | "-40m", "id"?: label,
//                   "reply"?: label, and one of
//                     "text" (mentions "@name" and links become entities),
//                     "photo": {"width", "height", "hue"}, "video": {"seconds", "hue", "width",
//                     "height", "laterSize"?: [w, h] from its middle on},
//                     "file": {"name", "size"} (each with an optional "caption", and an
//                     optional "declaredSize": the size the message declares in place of the
//                     stored file's, as a lying sender would),
//                     "envelope": {"title", "amount" (cents), "shares", "drawnBy": [...]}},
//                  {"from", "edit": label, "text"}, {"from", "delete": label},
//                  {"from", "pin": label},
//                  {"at"?, "chatter": {"user", "with": [...], "groups"?: [...],
//                   "speakers"?: [...], "language"?: "en|zh", "min"?, "max"?}}],  // small talk
//     "unread"?:  [{"user", "with" | "group", "count"}],
//     "folders":  [{"user", "name", "types"?, "with"?, "groups"?, "exclude"?: {...}}] }
//
// Everything runs through the service's own commands where one exists, at the times given
// (without one, a short pause after the previous message), so the state is what a live service
// holds. Media are made here. In the end everybody has read every dialog except what "unread"
// keeps. Throws std::runtime_error on a malformed seed.
void applySeed(Service& service, const QByteArray& json);

} // namespace gwsim

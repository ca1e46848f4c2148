#pragma once

namespace tovik::test {

// A simulator world of Alice and Bob, contacts, whose chat holds a photo from Bob between two
// texts.
inline constexpr char kPhotoChatSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"}
  ],
  "contacts": [["alice", "bob"]],
  "messages": [
    {"from": "alice", "to": "bob", "text": "Send me the view"},
    {"from": "bob", "to": "alice", "photo": {"width": 800, "height": 600, "hue": 120}},
    {"from": "bob", "to": "alice", "text": "There it is"}
  ]
})";

} // namespace tovik::test

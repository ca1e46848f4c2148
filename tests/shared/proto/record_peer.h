#pragma once

// libprotobuf as the independent peer of our generated records: random messages built through
// libprotobuf's reflection, and their values in the JSON form that our records use.

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>
#include <random>

namespace proto::test {

// Sets a random subset of `message`'s fields (nested records down to `depth` levels). Texts are
// valid UTF-8 and never empty inside lists; map keys are distinct; enum values are known members.
void fillRandomly(google::protobuf::Message& message, std::mt19937& random, int depth = 3);

// The message's values as our records' JSON form shows them (field names as keys, enums by member
// name, bytes as "<N bytes>", a oneof as a one-entry map or null), then normalised: keys whose
// values are defaults, empty lists, maps or records, or a choice's none are left out, because
// proto3 cannot tell an absent scalar from one that holds its default. Objects compare regardless
// of key order.
nlohmann::json normalizedJsonOf(const google::protobuf::Message& message);

// A JSON form of a record of `type` (ours or the above before normalising), normalised that way.
nlohmann::json normalized(const nlohmann::ordered_json& form,
                          const google::protobuf::Descriptor& type);

} // namespace proto::test

#pragma once

// libprotobuf as the independent peer of our generated records: random messages built through
// libprotobuf's reflection, and their values in the JSON form that our records use.

#include <QByteArray>

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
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

// Random messages of `Theirs` that libprotobuf writes decode as `Ours` to the same values, and
// what we write back parses to a message equal to the original.
template <class Ours, class Theirs> void expectSameAsLibprotobuf(const char* name) {
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        Theirs original;
        fillRandomly(original, random);
        const std::string theirBytes = original.SerializeAsString();

        const Ours ours = Ours::fromBytes(QByteArray::fromStdString(theirBytes));
        const nlohmann::json expected = normalizedJsonOf(original);
        const nlohmann::json got = normalized(ours.toJson(), *Theirs::descriptor());
        ASSERT_TRUE(got == expected)
            << name << " round " << round << ", differences from "
            << "libprotobuf's values: " << nlohmann::json::diff(expected, got).dump();

        Theirs back;
        ASSERT_TRUE(back.ParseFromString(ours.toBytes().toStdString())) << name;
        // Our requests write their nested records even when empty; that is the one difference
        // that EQUIVALENT (unset equals default) lets through.
        google::protobuf::util::MessageDifferencer differencer;
        differencer.set_message_field_comparison(
            google::protobuf::util::MessageDifferencer::EQUIVALENT);
        ASSERT_TRUE(differencer.Compare(original, back))
            << name << " round " << round << "\nsent:\n"
            << original.DebugString() << "\ngot back:\n"
            << back.DebugString();
    }
}

} // namespace proto::test

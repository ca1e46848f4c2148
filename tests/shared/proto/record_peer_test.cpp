// Every record of the test schema against libprotobuf's classes for the same schema: random
// messages that libprotobuf writes decode to the same values, and what we write back parses to a
// message equal to the original.

#include "conventions.pb.h"
#include "tests/shared/proto/conventions.h"
#include "tests/shared/proto/record_peer.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace proto {
namespace {

template <class Ours, class Theirs> void expectSameAsLibprotobuf(const char* name) {
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        Theirs original;
        test::fillRandomly(original, random);
        const std::string theirBytes = original.SerializeAsString();

        const Ours ours = Ours::fromBytes(QByteArray::fromStdString(theirBytes));
        const nlohmann::json expected = test::normalizedJsonOf(original);
        const nlohmann::json got = test::normalized(ours.toJson(), *Theirs::descriptor());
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

TEST(RecordPeer, EveryTestRecordMatchesLibprotobuf) {
#define TOVIK_RECORD(Name) expectSameAsLibprotobuf<proto::Name, tovik::test::Name>(#Name);
#include "tests/shared/proto/conventions_records.inc"
#undef TOVIK_RECORD
}

} // namespace
} // namespace proto

// Every record of the test schema against libprotobuf's classes for the same schema: random
// messages that libprotobuf writes decode to the same values, and what we write back parses to a
// message equal to the original.

#include "tests/shared/proto/conventions.h"
#include "tests/shared/proto/conventions.pb.h"
#include "tests/shared/proto/record_peer.h"

#include <gtest/gtest.h>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

TEST(RecordPeer, EveryTestRecordMatchesLibprotobuf) {
#define TOVIK_RECORD(Name) test::expectSameAsLibprotobuf<proto::Name, tovik::test::Name>(#Name);
#include "tests/shared/proto/conventions_records.inc"
#undef TOVIK_RECORD
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto

// Every protocol record against libprotobuf's classes compiled from the same schemas.

#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/account_service.pb.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/common_data.pb.h"
#include "shared/proto/messages/common_error.h"
#include "shared/proto/messages/common_error.pb.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/connection.pb.h"
#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/contact_service.pb.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/file_service.pb.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/group_service.pb.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_content.pb.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/message_service.pb.h"
#include "shared/proto/messages/misc.h"
#include "shared/proto/messages/misc.pb.h"
#include "shared/proto/messages/notif.h"
#include "shared/proto/messages/notif.pb.h"
#include "shared/proto/messages/user_service.h"
#include "shared/proto/messages/user_service.pb.h"
#include "tests/shared/proto/record_peer.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

// An included list supplies the record names, and each TOVIK_RECORD(Name) in it becomes one call
// in the body of the test. The name has to exist both in proto and in tovik::wire, otherwise the
// instantiation does not compile. #Name hands the same name over as text. The semicolon belongs to
// the macro, so an entry needs none of its own. The definition must stay above the first list and
// the #undef below the last.
#define TOVIK_RECORD(Name) test::expectSameAsLibprotobuf<proto::Name, tovik::wire::Name>(#Name);

TEST(RecordsPeer, CommonDataMatchesLibprotobuf){
#include "shared/proto/messages/common_data_records.inc"
}

// The lists are included inside the function body, so whatever they expand to must be valid as
// statements there. The three lists run one after another in the same test, which is why the
// record name is passed with each call: the test's own name does not tell which record differs.
TEST(RecordsPeer, ConnectionErrorAndAccountRecordsMatchLibprotobuf){
#include "shared/proto/messages/account_service_records.inc"
#include "shared/proto/messages/common_error_records.inc"
#include "shared/proto/messages/connection_records.inc"
}

TEST(RecordsPeer, MessageContentMatchesLibprotobuf){
#include "shared/proto/messages/message_content_records.inc"
}

TEST(RecordsPeer, MessageAndFileServiceRecordsMatchLibprotobuf){
#include "shared/proto/messages/file_service_records.inc"
#include "shared/proto/messages/message_service_records.inc"
}

TEST(RecordsPeer, GroupUserContactAndMiscRecordsMatchLibprotobuf){
#include "shared/proto/messages/contact_service_records.inc"
#include "shared/proto/messages/group_service_records.inc"
#include "shared/proto/messages/misc_records.inc"
#include "shared/proto/messages/user_service_records.inc"
}

TEST(RecordsPeer, NotificationRecordsMatchLibprotobuf) {
#include "shared/proto/messages/notif_records.inc"
}

#undef TOVIK_RECORD

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto

// Arbitrary bytes decoded as every protocol record: format errors are the only failure allowed;
// a record that decodes encodes to bytes that decode and encode to the same bytes again, and its
// JSON form can be written.

#include "shared/net/format_exception.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/common_error.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/misc.h"
#include "shared/proto/messages/notif.h"
#include "shared/proto/messages/user_service.h"

#include <nlohmann/json.hpp>

namespace {

template <class Record> void decodeAndRoundTrip(const proto::Bytes& bytes) {
    try {
        const Record record = Record::fromBytes(bytes);
        const QByteArray once = record.toBytes();
        const QByteArray twice = Record::fromBytes(once).toBytes();
        if (once != twice) {
            std::abort();
        }
        (void)record.toJson().dump();
    } catch (const proto::FormatException&) {
    }
}

using Decoder = void (*)(const proto::Bytes&);

#define TOVIK_RECORD(Name) &decodeAndRoundTrip<proto::Name>,
constexpr Decoder kDecoders[] = {
#include "shared/proto/messages/account_service_records.inc"
#include "shared/proto/messages/common_data_records.inc"
#include "shared/proto/messages/common_error_records.inc"
#include "shared/proto/messages/connection_records.inc"
#include "shared/proto/messages/contact_service_records.inc"
#include "shared/proto/messages/file_service_records.inc"
#include "shared/proto/messages/group_service_records.inc"
#include "shared/proto/messages/message_content_records.inc"
#include "shared/proto/messages/message_service_records.inc"
#include "shared/proto/messages/misc_records.inc"
#include "shared/proto/messages/notif_records.inc"
#include "shared/proto/messages/user_service_records.inc"
};
#undef TOVIK_RECORD

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the record type, the rest is its body.
    const Decoder decode = kDecoders[data[0] % std::size(kDecoders)];
    decode(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    return 0;
}

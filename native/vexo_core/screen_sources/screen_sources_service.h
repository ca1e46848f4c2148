#pragma once

// What "vexo/screen_sources" answers, apart from the channel itself: the decoded calls, the
// answers, the decoding and encoding of the wire, and the service that answers one call.

#include "native/vexo_core/screen_sources/screen_source.h"
#include "vexo/src/channels/value.h"

#include <QSet>

#include <memory>
#include <variant>

namespace orvane::screens {

struct ListRequest {
    QSet<QString> allowedDisplayIds;
    QSet<QString> allowedWindowIds;
    std::int64_t thumbnailWidth = 0;
    std::int64_t thumbnailHeight = 0;

    friend bool operator==(const ListRequest&, const ListRequest&) = default;
};
struct AvailableRequest {
    friend bool operator==(const AvailableRequest&, const AvailableRequest&) = default;
};
struct HasPermissionRequest {
    friend bool operator==(const HasPermissionRequest&, const HasPermissionRequest&) = default;
};
struct RequestPermissionRequest {
    friend bool operator==(const RequestPermissionRequest&,
                           const RequestPermissionRequest&) = default;
};
using ScreenSourcesRequest =
    std::variant<ListRequest, AvailableRequest, HasPermissionRequest, RequestPermissionRequest>;

struct ScreenSourcesFailure {
    QString code;
    std::optional<QString> message;

    friend bool operator==(const ScreenSourcesFailure&, const ScreenSourcesFailure&) = default;
};

// A Boolean, the listed sources, or an error answer.
using ScreenSourcesReply =
    std::variant<bool, std::vector<ScreenSourceSnapshotItem>, ScreenSourcesFailure>;

struct UnknownMethod {
    friend bool operator==(const UnknownMethod&, const UnknownMethod&) = default;
};
// A call to run, arguments refused with a failure, or a method the channel does not have.
using ScreenSourcesDecoding =
    std::variant<ScreenSourcesRequest, ScreenSourcesFailure, UnknownMethod>;

namespace ScreenSourcesWire {
// `arguments` are the call's arguments when they are a map keyed by text, else none. Method
// names match exactly.
ScreenSourcesDecoding decode(const QString& method, const vexo::ValueMap* arguments);
// The item maps in the same order; thumbnails as typed bytes, absent values as null.
vexo::ValueList encode(const std::vector<ScreenSourceSnapshotItem>& items);
} // namespace ScreenSourcesWire

// Whether screens may be recorded, and asking for it.
class ScreenPermissions {
public:
    virtual ~ScreenPermissions() = default;
    virtual bool isGranted() const = 0;
    virtual bool request() = 0;
};

// Answers one request. `capture` is none where the system cannot list screens.
class ScreenSourcesService {
public:
    // What "list" answers without a capture backend.
    static const QString kUnsupportedMessage;
    static constexpr int kMaxConcurrentRenders = 3;

    ScreenSourcesService(std::shared_ptr<ScreenCapturing> capture,
                         std::shared_ptr<ScreenPermissions> permissions)
        : _capture(std::move(capture)), _permissions(std::move(permissions)) {}

    // Never fails: every failure becomes a failure answer.
    QCoro::Task<ScreenSourcesReply> reply(ScreenSourcesRequest request) const;

    static ScreenSourcesFailure failure(const std::exception_ptr& error);

private:
    QCoro::Task<ScreenSourcesReply> list(ListRequest request) const;

    std::shared_ptr<ScreenCapturing> _capture;
    std::shared_ptr<ScreenPermissions> _permissions;
};

} // namespace orvane::screens

/*
 * Turns a channel call into a typed request, runs it, and turns the listed sources back into wire
 * values. decode() checks the method name and the arguments without touching the screen; reply()
 * then picks the action by the request's type, and a list request is the one that awaits other
 * work. list() asks for a backend and for permission before it builds a loader, and what the
 * loader throws becomes an answer through failure(). The service keeps nothing between calls
 * beyond the two shared pointers it was given.
 */
#include "native/vexo_core/screen_sources/screen_sources_service.h"

#include "native/vexo_core/screen_sources/screen_source_loader.h"

namespace orvane::screens {
namespace {

const QString kInvalid = QStringLiteral("invalid_response");

// A list whose every element is text, as a set; none when absent or of another kind.
std::optional<QSet<QString>> textSet(const vexo::ValueMap& arguments, const QString& key) {
    // An absent key, a value that is not a list and an element that is not text all end in
    // nullopt, which decodeList() reports with one message. An empty list is valid and gives an
    // empty set, and duplicates collapse: "1", "1", "2" gives two ids.
    const vexo::Value* value = arguments.find(key);
    const vexo::ValueList* list = value ? vexo::toList(*value) : nullptr;
    if (!list) {
        return std::nullopt;
    }
    QSet<QString> set;
    for (const vexo::Value& element : *list) {
        const QString* text = element.get<QString>();
        if (!text) {
            return std::nullopt;
        }
        set.insert(*text);
    }
    return set;
}

// Only an integer: a number with a fraction, or one sent as a double, is refused.
std::optional<std::int64_t> integer(const vexo::ValueMap& arguments, const QString& key) {
    const vexo::Value* value = arguments.find(key);
    const std::int64_t* number = value ? value->get<std::int64_t>() : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

// Checks the arguments in a fixed order and stops at the first bad one, so a call with several
// errors names just that one. The range of the two sizes is not checked here: zero and negative
// numbers pass into the request.
ScreenSourcesDecoding decodeList(const vexo::ValueMap* arguments) {
    if (!arguments) {
        return ScreenSourcesFailure{kInvalid, QStringLiteral("arguments: missing")};
    }
    const auto displays = textSet(*arguments, QStringLiteral("allowedDisplayIds"));
    if (!displays) {
        return ScreenSourcesFailure{kInvalid,
                                    QStringLiteral("allowedDisplayIds: expected a list of String")};
    }
    const auto windows = textSet(*arguments, QStringLiteral("allowedWindowIds"));
    if (!windows) {
        return ScreenSourcesFailure{kInvalid,
                                    QStringLiteral("allowedWindowIds: expected a list of String")};
    }
    const auto width = integer(*arguments, QStringLiteral("thumbnailWidth"));
    if (!width) {
        return ScreenSourcesFailure{kInvalid, QStringLiteral("thumbnailWidth: expected Int")};
    }
    const auto height = integer(*arguments, QStringLiteral("thumbnailHeight"));
    if (!height) {
        return ScreenSourcesFailure{kInvalid, QStringLiteral("thumbnailHeight: expected Int")};
    }
    // Filled by position, so the order must follow the fields of ListRequest. The two sets share a
    // type, as do the two sizes, so a swap would still compile.
    return ScreenSourcesRequest{ListRequest{*displays, *windows, *width, *height}};
}

// The seven keys of one listed source; a missing application name or thumbnail is null.
vexo::ValueMap itemMap(const ScreenSourceSnapshotItem& item) {
    const ScreenSource& source = item.source;
    return {
        {QStringLiteral("id"), source.id},
        {QStringLiteral("kind"), screenSourceKindText(source.kind)},
        {QStringLiteral("title"), source.title},
        {QStringLiteral("applicationName"),
         source.applicationName ? vexo::Value(*source.applicationName) : vexo::Value()},
        {QStringLiteral("sourceWidth"), source.width},
        {QStringLiteral("sourceHeight"), source.height},
        {QStringLiteral("thumbnailPng"),
         item.thumbnailPng ? vexo::Value(*item.thumbnailPng) : vexo::Value()},
    };
}

} // namespace

namespace ScreenSourcesWire {

// The arguments are read for "list" alone; the other three methods ignore whatever was sent. An
// unlisted name gets its own type instead of a failure, so the caller can tell a missing method
// from bad arguments.
ScreenSourcesDecoding decode(const QString& method, const vexo::ValueMap* arguments) {
    if (method == QLatin1String("available")) {
        return ScreenSourcesRequest{AvailableRequest{}};
    }
    if (method == QLatin1String("hasPermission")) {
        return ScreenSourcesRequest{HasPermissionRequest{}};
    }
    if (method == QLatin1String("requestPermission")) {
        return ScreenSourcesRequest{RequestPermissionRequest{}};
    }
    if (method == QLatin1String("list")) {
        return decodeList(arguments);
    }
    return UnknownMethod{};
}

vexo::ValueList encode(const std::vector<ScreenSourceSnapshotItem>& items) {
    vexo::ValueList list;
    list.reserve(items.size());
    for (const auto& item : items) {
        list.emplace_back(itemMap(item));
    }
    return list;
}

} // namespace ScreenSourcesWire

const QString ScreenSourcesService::kUnsupportedMessage =
    QStringLiteral("an X11 session is required");

// Rethrows the stored exception to find its type, so the pointer must not be null. Only the
// ThumbnailFailed kind has its own code; other kinds, standard exceptions and foreign types all
// become enumeration_failed and differ in the message.
ScreenSourcesFailure ScreenSourcesService::failure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScreenSourceError& sourceError) {
        return {sourceError.kind() == ScreenSourceError::Kind::ThumbnailFailed
                    ? QStringLiteral("thumbnail_failed")
                    : QStringLiteral("enumeration_failed"),
                sourceError.text()};
    } catch (const std::exception& other) {
        return {QStringLiteral("enumeration_failed"), QString::fromUtf8(other.what())};
    } catch (...) {
        return {QStringLiteral("enumeration_failed"), QStringLiteral("unknown error")};
    }
}

// Tasks are named before they are awaited: g++ 12 destroys temporaries of a co_await expression
// twice.
QCoro::Task<ScreenSourcesReply> ScreenSourcesService::reply(ScreenSourcesRequest request) const {
    ScreenSourcesReply answer;
    if (std::holds_alternative<AvailableRequest>(request)) {
        answer = _capture != nullptr;
    } else if (std::holds_alternative<HasPermissionRequest>(request)) {
        answer = _permissions->isGranted();
    } else if (std::holds_alternative<RequestPermissionRequest>(request)) {
        answer = _permissions->request();
    } else {
        // ListRequest is the one alternative left, so std::get cannot throw here. A request type
        // added to the variant needs its own branch above, or it would land here and throw.
        auto listing = list(std::get<ListRequest>(std::move(request)));
        answer = co_await std::move(listing);
    }
    co_return answer;
}

QCoro::Task<ScreenSourcesReply> ScreenSourcesService::list(ListRequest request) const {
    // The backend comes before the permission, so a system without one answers "unsupported"
    // whatever the permission says.
    if (!_capture) {
        co_return ScreenSourcesFailure{QStringLiteral("unsupported"), kUnsupportedMessage};
    }
    if (!_permissions->isGranted()) {
        co_return ScreenSourcesFailure{QStringLiteral("permission_denied"),
                                       QStringLiteral("screen recording is not granted")};
    }
    // The loader is a local of this coroutine, so it stays alive in the frame while its snapshot
    // is awaited.
    const ScreenSourceLoader loader(_capture, kMaxConcurrentRenders);
    ScreenSourcesReply answer;
    try {
        auto snapshot = loader.snapshot(std::move(request.allowedDisplayIds),
                                        std::move(request.allowedWindowIds), request.thumbnailWidth,
                                        request.thumbnailHeight);
        answer = co_await std::move(snapshot);
    } catch (...) {
        // Reached both when making the task throws and when the awaited task does, which keeps
        // exceptions of the loader out of the reply.
        answer = failure(std::current_exception());
    }
    co_return answer;
}

} // namespace orvane::screens

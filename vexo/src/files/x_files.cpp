/*
 * Performs desktop file operations as single method calls on one channel and turns the loosely
 * typed answers into C++ values. Each operation builds an argument map, sends it through call()
 * and awaits the answer. The operations that report a choice or a success treat null as a normal
 * outcome and raise a format error for an answer of the wrong kind. Thumbnails and scoped access
 * are lenient instead and fall back to an empty frame or the given path. No state is kept between
 * calls.
 */
#include "vexo/src/files/x_files.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

namespace vexo {
namespace {

const QString kFileChannel = QStringLiteral("vexo/file");
const QString kPathArgument = QStringLiteral("path");
const QString kNameArgument = QStringLiteral("name");
const QString kMimeTypeArgument = QStringLiteral("mimeType");
const QString kBookmarkArgument = QStringLiteral("bookmark");
const QString kPngArgument = QStringLiteral("png");
const QString kWidthArgument = QStringLiteral("width");
const QString kHeightArgument = QStringLiteral("height");
constexpr int kStripFrameWidth = 96;

// Being a coroutine, it delivers its exceptions when the task is awaited, not at the moment of the
// call. The default messenger is looked up anew on each call that passes none.
QCoro::Task<Value> call(BinaryMessenger* messenger, QString method, ValueMap arguments) {
    if (!messenger) {
        messenger = defaultMessenger();
    }
    if (!messenger) {
        throw MissingPluginException(kFileChannel, method);
    }
    // A local of the coroutine, so the channel lives in its frame until the answer has arrived.
    const MethodChannel channel(*messenger, kFileChannel);
    co_return co_await propagated(channel.invoke(std::move(method), Value(std::move(arguments))));
}

// For "open" and "something other than a boolean" the text reads: "open" on vexo/file answered
// something other than a boolean. Since it never returns, callers may dereference the pointer they
// have just tested without an else branch.
[[noreturn]] void wrongKind(const QString& method, const QString& what) {
    throw ChannelFormatError(
        QStringLiteral("\"%1\" on vexo/file answered %2").arg(method, what).toStdString());
}

// The answer of a method that answers a boolean: null is false, another kind a format error.
bool answeredBool(const QString& method, const Value& answer) {
    if (answer.isNull()) {
        return false;
    }
    const bool* value = answer.get<bool>();
    if (!value) {
        wrongKind(method, QStringLiteral("something other than a boolean"));
    }
    return *value;
}

// A key of an answer map that must be a text when present.
std::optional<QString> optionalText(const QString& method, const ValueMap& map,
                                    const QString& key) {
    const Value* value = map.find(key);
    // An explicit null counts as absent, so only a value of another kind is an error.
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    const QString* text = value->get<QString>();
    if (!text) {
        wrongKind(method, QStringLiteral("a \"%1\" that is not a text").arg(key));
    }
    return *text;
}

// A map with "png", "width" and "height"; anything else gives nothing.
std::optional<XVideoThumbnail> thumbnailOf(const Value& entry) {
    const ValueMap* map = toMap(entry);
    // Width and height only have to be present; their values are not read. Testing for the png key
    // here is also what allows the unchecked find() below.
    if (!map || !map->contains(kPngArgument) || !map->contains(kWidthArgument) ||
        !map->contains(kHeightArgument)) {
        return std::nullopt;
    }
    const QByteArray* png = map->find(kPngArgument)->get<QByteArray>();
    if (!png) {
        return std::nullopt;
    }
    return XVideoThumbnail{*png};
}

ValueMap pathArguments(const QString& path) {
    ValueMap arguments;
    arguments.insert(kPathArgument, Value(path));
    return arguments;
}

} // namespace

QCoro::Task<std::optional<XPickedFile>> XFiles::pick(QStringList mimeTypes,
                                                     BinaryMessenger* messenger) {
    const QString method = QStringLiteral("pick");
    ValueMap arguments;
    // Without a filter the key is left out altogether; an empty list is not sent.
    if (!mimeTypes.isEmpty()) {
        ValueList types;
        for (const QString& type : mimeTypes) {
            types.push_back(Value(type));
        }
        arguments.insert(QStringLiteral("mimeTypes"), Value(std::move(types)));
    }
    const Value answer = co_await call(messenger, method, std::move(arguments));
    if (answer.isNull()) {
        co_return std::nullopt; // cancelled
    }
    const ValueMap* map = toMap(answer);
    if (!map) {
        wrongKind(method, QStringLiteral("something other than a map"));
    }
    const std::optional<QString> path = optionalText(method, *map, kPathArgument);
    // Decided before the other keys are looked at, so an answer without a path counts as no choice
    // even if its name or bookmark is of the wrong kind.
    if (!path) {
        co_return std::nullopt;
    }
    XPickedFile picked;
    picked.path = *path;
    picked.name = optionalText(method, *map, kNameArgument);
    picked.mimeType = optionalText(method, *map, kMimeTypeArgument);
    if (const Value* bookmark = map->find(kBookmarkArgument); bookmark && !bookmark->isNull()) {
        // A bookmark of the wrong kind fails the whole pick, so the caller does not receive a file
        // that has silently lost its access token.
        if (!bookmark->get<QByteArray>()) {
            wrongKind(method, QStringLiteral("a \"bookmark\" that is not bytes"));
        }
        picked.bookmark = *bookmark->get<QByteArray>();
    }
    // Absent or null keeps the default of false from the struct.
    if (const Value* copy = map->find(QStringLiteral("isTemporaryCopy")); copy && !copy->isNull()) {
        if (!copy->get<bool>()) {
            wrongKind(method, QStringLiteral("an \"isTemporaryCopy\" that is not a boolean"));
        }
        picked.isTemporaryCopy = *copy->get<bool>();
    }
    co_return picked;
}

QCoro::Task<bool> XFiles::open(QString path, std::optional<QString> mimeType,
                               std::optional<QByteArray> bookmark, BinaryMessenger* messenger) {
    const QString method = QStringLiteral("open");
    ValueMap arguments = pathArguments(path);
    arguments.insertIfPresent(kMimeTypeArgument, mimeType);
    arguments.insertIfPresent(kBookmarkArgument, bookmark);
    co_return answeredBool(method, co_await call(messenger, method, std::move(arguments)));
}

QCoro::Task<bool> XFiles::showInFolder(QString path, std::optional<QByteArray> bookmark,
                                       BinaryMessenger* messenger) {
    const QString method = QStringLiteral("showInFolder");
    ValueMap arguments = pathArguments(path);
    arguments.insertIfPresent(kBookmarkArgument, bookmark);
    // Read as in open(): null and false both come back as false, and another kind throws.
    co_return answeredBool(method, co_await call(messenger, method, std::move(arguments)));
}

QCoro::Task<XFileSaveStatus> XFiles::saveCopy(QString path, std::optional<QString> mimeType,
                                              BinaryMessenger* messenger) {
    const QString method = QStringLiteral("saveCopy");
    ValueMap arguments = pathArguments(path);
    arguments.insertIfPresent(kMimeTypeArgument, mimeType);
    const Value answer = co_await call(messenger, method, std::move(arguments));
    // Null has to be handled before the type test below, which would otherwise report it as a
    // format error.
    if (answer.isNull()) {
        co_return XFileSaveStatus::cancelled;
    }
    const QString* word = answer.get<QString>();
    if (!word) {
        wrongKind(method, QStringLiteral("something other than a text"));
    }
    if (*word == u"saved") {
        co_return XFileSaveStatus::saved;
    }
    if (*word == u"denied") {
        co_return XFileSaveStatus::denied;
    }
    // An unknown word ends here without an error: "later", for example, counts as cancelled,
    // whereas a number has already thrown above.
    co_return XFileSaveStatus::cancelled;
}

QCoro::Task<bool> XFiles::share(QString path, std::optional<QString> title,
                                std::optional<QString> mimeType, std::optional<QRectF> sourceRect,
                                BinaryMessenger* messenger) {
    const QString method = QStringLiteral("share");
    ValueMap arguments = pathArguments(path);
    arguments.insertIfPresent(QStringLiteral("title"), title);
    arguments.insertIfPresent(kMimeTypeArgument, mimeType);
    // Without an anchor the key is not sent at all, and nothing is made up in its place.
    if (sourceRect) {
        ValueMap rect;
        rect.insert(QStringLiteral("x"), Value(sourceRect->left()));
        rect.insert(QStringLiteral("y"), Value(sourceRect->top()));
        // For QRectF the right edge is left plus width, so a rectangle from 10 to 40 sends a width
        // of 30, with no correction by one as the integer QRect would need.
        rect.insert(QStringLiteral("w"), Value(sourceRect->right() - sourceRect->left()));
        rect.insert(QStringLiteral("h"), Value(sourceRect->bottom() - sourceRect->top()));
        arguments.insert(QStringLiteral("sourceRect"), Value(std::move(rect)));
    }
    co_return answeredBool(method, co_await call(messenger, method, std::move(arguments)));
}

QCoro::Task<std::optional<XVideoThumbnail>>
XFiles::videoThumbnail(QString path, std::int64_t atMs, std::optional<int> maxWidth,
                       std::optional<XFrameRendering> rendering, std::optional<int> maxLongest,
                       BinaryMessenger* messenger) {
    ValueMap arguments = pathArguments(path);
    arguments.insert(QStringLiteral("atMs"), Value(atMs));
    // This key is sent even when no limit is set, with null as its value.
    arguments.insert(QStringLiteral("maxWidth"), maxWidth ? Value(*maxWidth) : Value());
    // The transform, output size and overlay belong together: without a rendering none of these
    // keys is added.
    if (rendering) {
        ValueList transform;
        // The cells go out as one flat list in row order, so the cell in row 1, column 2 (counted
        // from 0) is at index 1 * 3 + 2 = 5.
        for (const double cell : rendering->transform) {
            transform.push_back(Value(cell));
        }
        arguments.insert(QStringLiteral("transform"), Value(std::move(transform)));
        arguments.insert(QStringLiteral("outWidth"), Value(rendering->outWidth));
        arguments.insert(QStringLiteral("outHeight"), Value(rendering->outHeight));
        arguments.insertIfPresent(QStringLiteral("overlayPath"), rendering->overlayPath);
    }
    arguments.insertIfPresent(QStringLiteral("maxLongest"), maxLongest);
    const Value answer =
        co_await call(messenger, QStringLiteral("videoThumbnail"), std::move(arguments));
    // An answer that is no usable frame gives nothing, while a failed call has already thrown at
    // the await.
    co_return thumbnailOf(answer);
}

QCoro::Task<std::vector<std::optional<XVideoThumbnail>>>
XFiles::videoThumbnails(QString path, std::vector<std::int64_t> timestampsMs,
                        BinaryMessenger* messenger) {
    ValueMap arguments = pathArguments(path);
    ValueList stamps;
    for (const std::int64_t stamp : timestampsMs) {
        stamps.push_back(Value(stamp));
    }
    arguments.insert(QStringLiteral("timestampsMs"), Value(std::move(stamps)));
    arguments.insert(QStringLiteral("maxWidth"), Value(kStripFrameWidth));
    const Value answer =
        co_await call(messenger, QStringLiteral("videoThumbnails"), std::move(arguments));
    // Sized by the request and not by the answer, so that index i belongs to timestamp i. Three
    // timestamps with two entries leave the third frame empty; five entries have their last two
    // ignored. An answer that is not a list leaves every frame empty.
    std::vector<std::optional<XVideoThumbnail>> frames(timestampsMs.size());
    if (const ValueList* entries = toList(answer)) {
        for (std::size_t i = 0; i < frames.size() && i < entries->size(); ++i) {
            // An unusable entry empties its own slot only and does not shift the ones after it.
            frames[i] = thumbnailOf((*entries)[i]);
        }
    }
    co_return frames;
}

QCoro::Task<QString> XFiles::beginScopedAccess(QString path, QByteArray bookmark,
                                               BinaryMessenger* messenger) {
    // Only the bookmark is sent. The path stays here as the fallback for an answer that names
    // none.
    ValueMap arguments;
    arguments.insert(kBookmarkArgument, Value(std::move(bookmark)));
    const Value answer =
        co_await call(messenger, QStringLiteral("beginScopedAccess"), std::move(arguments));
    // The result may differ from the given path. withScopedAccess() hands this same path to the
    // action and to endScopedAccess(), so that the end names what the beginning returned.
    co_return stringArg(answer, kPathArgument).value_or(path);
}

QCoro::Task<void> XFiles::endScopedAccess(QString path, BinaryMessenger* messenger) {
    // The content of the answer is ignored, but it is awaited, so the caller continues only after
    // the host has replied and a failure still reaches it.
    co_await call(messenger, QStringLiteral("endScopedAccess"), pathArguments(path));
}

} // namespace vexo

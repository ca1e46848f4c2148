/*
 * Asks the host's clipboard channel for media and turns its answers into typed results. The three
 * public calls share one helper, which picks the messenger, invokes the method and gives a null
 * value when there is no messenger or the failure policy absorbs the error. That null then reads
 * as no image, no files or false.
 */
#include "vexo/src/clipboard/x_clipboard.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

namespace vexo {
namespace {

const QString kClipboardChannel = QStringLiteral("vexo/clipboard");
const QString kReadImage = QStringLiteral("readImage");
const QString kReadFiles = QStringLiteral("readFiles");
const QString kHasMedia = QStringLiteral("hasMedia");
const QString kPath = QStringLiteral("path");
const QString kName = QStringLiteral("name");
const QString kBookmark = QStringLiteral("bookmark");

// The clipboard channel's answer to `method`, or null when the host fails or lacks it.
QCoro::Task<Value> ask(BinaryMessenger* messenger, QString method) {
    if (!messenger) {
        messenger = defaultMessenger();
    }
    // There may be no default messenger either; that counts as a host without the channel.
    if (!messenger) {
        co_return Value();
    }
    const MethodChannel channel(*messenger, kClipboardChannel);
    co_return co_await orNeutral(channel.invoke(std::move(method)), Value());
}

// An absent key and a value that is not text both throw; an empty string passes.
QString requiredText(const ValueMap& entry, const QString& key) {
    const Value* value = entry.find(key);
    const auto text = value ? toString(*value) : std::nullopt;
    if (!text) {
        throw ChannelFormatError(
            QStringLiteral("clipboard file without a text \"%1\"").arg(key).toStdString());
    }
    return *text;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> XClipboard::readImage(BinaryMessenger* messenger) {
    const Value answer = co_await ask(messenger, kReadImage);
    co_return toBytes(answer);
}

QCoro::Task<QList<XClipboardFile>> XClipboard::readFiles(BinaryMessenger* messenger) {
    const Value answer = co_await ask(messenger, kReadFiles);
    QList<XClipboardFile> files;
    const ValueList* entries = toList(answer);
    // Covers the null answer as well as any other answer that is not a list.
    if (!entries) {
        co_return files;
    }
    for (const Value& element : *entries) {
        const ValueMap* entry = toMap(element);
        if (!entry) {
            continue;
        }
        // Braces evaluate from left to right, so an entry lacking both texts reports the path. A
        // throw here drops the files gathered so far, while a missing bookmark merely stays empty.
        files.append(XClipboardFile{requiredText(*entry, kPath), requiredText(*entry, kName),
                                    bytesArg(element, kBookmark)});
    }
    co_return files;
}

QCoro::Task<bool> XClipboard::hasMedia(BinaryMessenger* messenger) {
    const Value answer = co_await ask(messenger, kHasMedia);
    co_return toBool(answer).value_or(false);
}

} // namespace vexo

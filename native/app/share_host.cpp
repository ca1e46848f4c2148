#include "native/app/share_host.h"

#include "native/vexo/folder_zipper.h"
#include "native/vexo/keychain_secret_backend.h"
#include "vexo/src/channels/method_channel.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace orvane {
namespace {

ShareRefusal refusal(const QString& text) {
    return {QStringLiteral("orvane-share: ") + text};
}

// A file argument as App reads it: path, name, type and size; a folder becomes its archive.
std::variant<vexo::Value, ShareRefusal> fileItem(const QString& argument,
                                                 const QString& dropsFolder) {
    QString path = argument;
    if (argument.contains(QStringLiteral("://"))) {
        const QUrl url(argument);
        if (!url.isLocalFile()) {
            return refusal(QStringLiteral("not a local file: %1").arg(argument));
        }
        path = url.toLocalFile();
    }
    QFileInfo info(path);
    if (!info.exists()) {
        return refusal(QStringLiteral("no such file: %1").arg(argument));
    }
    if (!info.isReadable()) {
        return refusal(QStringLiteral("cannot read %1").arg(argument));
    }
    if (info.isDir()) {
        const std::atomic<bool> never{false};
        DropZip zipped = zipIntoDrops(dropsFolder, info.absoluteFilePath(), {}, never);
        if (zipped.failure) {
            return refusal(QStringLiteral("cannot zip %1: %2").arg(argument, *zipped.failure));
        }
        info = QFileInfo(zipped.archivePath);
    } else if (!info.isFile()) {
        return refusal(QStringLiteral("not a regular file: %1").arg(argument));
    }
    static const QMimeDatabase mimes;
    return vexo::Value(
        vexo::ValueMap{{QStringLiteral("path"), info.absoluteFilePath()},
                       {QStringLiteral("name"), info.fileName()},
                       {QStringLiteral("mimeType"), mimes.mimeTypeForFile(info).name()},
                       {QStringLiteral("sizeBytes"), static_cast<std::int64_t>(info.size())}});
}

} // namespace

std::variant<ShareRequest, ShareRefusal> parseShareCommandLine(const QStringList& arguments,
                                                               const QString& dropsFolder) {
    ShareRequest request;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && (argument == QLatin1String("--to") || argument == QLatin1String("--text"))) {
            if (i + 1 >= arguments.size()) {
                return refusal(QStringLiteral("%1 needs a value").arg(argument));
            }
            const QString& value = arguments[++i];
            if (argument == QLatin1String("--to")) {
                request.conversationId = value;
            } else {
                request.items.emplace_back(vexo::ValueMap{{QStringLiteral("text"), value}});
            }
            continue;
        }
        if (options && argument.startsWith(QLatin1String("--"))) {
            return refusal(QStringLiteral("unknown option %1").arg(argument));
        }
        auto item = fileItem(argument, dropsFolder);
        if (auto* refused = std::get_if<ShareRefusal>(&item)) {
            return *refused;
        }
        request.items.push_back(std::get<vexo::Value>(std::move(item)));
    }
    return request;
}

vexo::Value sharePayloadOf(const ShareRequest& request) {
    vexo::ValueMap payload{{QStringLiteral("items"), request.items}};
    if (request.conversationId) {
        payload.insert(QStringLiteral("conversationId"), *request.conversationId);
    }
    return payload;
}

XPlugin::Backends shareHostBackends() {
    XPlugin::Backends backends;
    backends.secretStore = [] {
        return std::make_unique<KeychainSecretBackend>(programDesktopId());
    };
    return backends;
}

const QString& ShareHost::channelName() {
    static const QString name = QStringLiteral("tovik/share_ext");
    return name;
}

ShareHost::ShareHost(ShareRequest request, XPlugin::Backends backends)
    : _request(std::move(request)), _host(std::move(backends)) {
    vexo::MethodChannel(_host.hostMessenger(), channelName())
        .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (call.method == QLatin1String("getPayload")) {
                result.success(sharePayloadOf(_request));
            } else if (call.method == QLatin1String("complete")) {
                result.success();
                end(kShareSent);
            } else if (call.method == QLatin1String("cancel")) {
                result.success();
                end(kShareCancelled);
            } else {
                result.notImplemented();
            }
        });
}

ShareHost::~ShareHost() {
    vexo::MethodChannel(_host.hostMessenger(), channelName()).setMethodCallHandler({});
}

int ShareHost::start(const QString& appLibraryPath) {
    return _host.start(appLibraryPath, kVexoShareEntrySymbol);
}

int ShareHost::start(const AppEntry& entry) {
    return _host.start(entry);
}

void ShareHost::show() {
    _host.window().resize(420, 640);
    _host.window().show();
}

int ShareHost::exitCode(int loopCode) const {
    return _outcome.value_or(loopCode == 0 ? kShareCancelled : loopCode);
}

void ShareHost::end(int exitCode) {
    if (_outcome) {
        return;
    }
    _outcome = exitCode;
    _host.window().close();
    if (onEnded) {
        onEnded(exitCode);
    }
}

} // namespace orvane

/*
 * Turns command-line arguments into a share request, runs App's share entry in a window and maps
 * the way the share ended to an exit code. The request is kept until App asks for it over the
 * method channel; "complete" and "cancel" both lead to end(), which records the outcome, closes
 * the window and then calls onEnded. An event filter on the window runs windowClosed() on a close
 * from either side, so packing stops and the drops folder is deleted whether App or the user ended
 * the share.
 */
#include "native/app/share_host.h"

#include "native/vexo/data_root.h"
#include "native/vexo/keychain_secret_backend.h"
#include "vexo/src/channels/method_channel.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QUrl>

namespace orvane {
namespace {

const QString kFolderMimeType = QStringLiteral("inode/directory");
// Longest wait for the global thread pool to drain. It is spent inside the close event, so the
// window's thread stands still for up to five seconds.
constexpr int kPackStopWaitMs = 5000;

// Closes of the watched window, before they take effect.
class CloseWatch final : public QObject {
public:
    CloseWatch(QObject& watched, std::function<void()> onClose) : _onClose(std::move(onClose)) {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            _onClose();
        }
        // False passes the event on, so the watch observes a close but cannot prevent it.
        return false;
    }

private:
    std::function<void()> _onClose;
};

// The hub's plug-ins pack into the share's own folder.
XPlugin::Backends withDrops(XPlugin::Backends backends, const ShareDrops& drops) {
    if (!drops.path().isEmpty()) {
        backends.dropsFolder = drops.path();
    }
    return backends;
}

ShareRefusal refusal(const QString& text) {
    return {QStringLiteral("orvane-share: ") + text};
}

// A file argument as App reads it: path, name, type and size (none for a folder, which App has
// packed first).
std::variant<vexo::Value, ShareRefusal> fileItem(const QString& argument) {
    QString path = argument;
    // Only text with "://" is parsed as a URL. A plain argument "a%20b.txt" therefore keeps its
    // percent sign, while the same name in a file URL is decoded to "a b.txt".
    if (argument.contains(QStringLiteral("://"))) {
        const QUrl url(argument);
        if (!url.isLocalFile()) {
            return refusal(QStringLiteral("not a local file: %1").arg(argument));
        }
        path = url.toLocalFile();
    }
    QFileInfo info(path);
    // exists() follows links, so a link whose target is gone is refused here as well.
    if (!info.exists()) {
        return refusal(QStringLiteral("no such file: %1").arg(argument));
    }
    if (!info.isReadable()) {
        return refusal(QStringLiteral("cannot read %1").arg(argument));
    }
    if (info.isDir()) {
        // Packing a large folder takes seconds: it is App's to do, behind its progress ring,
        // once the window shows. A link to a folder keeps its own path and name.
        return vexo::Value(vexo::ValueMap{{QStringLiteral("path"), info.absoluteFilePath()},
                                          {QStringLiteral("name"), info.fileName()},
                                          {QStringLiteral("mimeType"), kFolderMimeType},
                                          {QStringLiteral("sizeBytes"), vexo::Value()}});
    }
    // Pipes, sockets and devices exist and may be readable, but they have no fixed content to
    // share.
    if (!info.isFile()) {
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

// Reads the arguments once from left to right and stops at the first one it must refuse, so a
// request is returned whole or not at all. After "--" each argument is a file: `--text hi -- --to`
// gives one text item and then looks for a file named "--to". No arguments give a request without
// items.
std::variant<ShareRequest, ShareRefusal> parseShareCommandLine(const QStringList& arguments) {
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
            // The value is taken whatever it looks like, so `--text --to` shares the text "--to".
            // Advancing i here keeps the loop from reading the value again as a file. A repeated
            // `--to` replaces the earlier one.
            const QString& value = arguments[++i];
            if (argument == QLatin1String("--to")) {
                request.conversationId = value;
            } else {
                request.items.emplace_back(vexo::ValueMap{{QStringLiteral("text"), value}});
            }
            continue;
        }
        // Only a double dash marks an option; "-notes.txt" goes on to be read as a file.
        if (options && argument.startsWith(QLatin1String("--"))) {
            return refusal(QStringLiteral("unknown option %1").arg(argument));
        }
        auto item = fileItem(argument);
        if (auto* refused = std::get_if<ShareRefusal>(&item)) {
            return *refused;
        }
        request.items.push_back(std::get<vexo::Value>(std::move(item)));
    }
    return request;
}

vexo::Value sharePayloadOf(const ShareRequest& request) {
    vexo::ValueMap payload{{QStringLiteral("items"), request.items}};
    // Without a chosen chat the key is left out rather than set to null.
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

// _drops must stay declared before _host: members are initialised in declaration order, and _drops
// reads backends.dropsFolder before backends is moved into _host, which in turn needs the finished
// share folder's path.
ShareHost::ShareHost(ShareRequest request, XPlugin::Backends backends)
    : _request(std::move(request))
    , _drops(backends.dropsFolder.isEmpty() ? hostDropsFolder() : backends.dropsFolder)
    , _host(withDrops(std::move(backends), _drops)) {
    _closeWatch = std::make_unique<CloseWatch>(_host.window(), [this] { windowClosed(); });
    vexo::MethodChannel(_host.hostMessenger(), channelName())
        .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (call.method == QLatin1String("getPayload")) {
                result.success(sharePayloadOf(_request));
            } else if (call.method == QLatin1String("complete")) {
                // Answered before end(), which closes the window and may stop the event loop
                // through onEnded.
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

// The filter and the channel handler both hold a bare `this`, so they are detached while the
// members still exist. The last windowClosed() covers a share whose window never closed; after an
// earlier close it only repeats the cleanup.
ShareHost::~ShareHost() {
    _closeWatch.reset();
    vexo::MethodChannel(_host.hostMessenger(), channelName()).setMethodCallHandler({});
    windowClosed();
}

void ShareHost::windowClosed() {
    _host.stopPacks();
    // A pack under way stops at its next check. The folder goes once it has: removed while the
    // pack still writes, a file made between the listing and the removal would keep the folder.
    // The wait is bounded: a stuck read must not keep a closed share from ending.
    QThreadPool::globalInstance()->waitForDone(kPackStopWaitMs);
    // Runs whether the pool drained or the wait ran out.
    _drops.remove();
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

int ShareHost::exec() {
    show();
    return exitCode(QApplication::exec());
}

int ShareHost::exitCode(int loopCode) const {
    // A recorded outcome wins over the loop's code. Without one, a loop code of 0 becomes 1
    // (cancelled), so a window closed by hand is not reported as sent, while a loop code of 3
    // stays 3.
    return _outcome.value_or(loopCode == 0 ? kShareCancelled : loopCode);
}

void ShareHost::end(int exitCode) {
    // The first outcome stands: a "cancel" after "complete" changes nothing and does not call
    // onEnded again.
    if (_outcome) {
        return;
    }
    _outcome = exitCode;
    // close() delivers the close event before it returns, so windowClosed() has already run when
    // onEnded is called.
    _host.window().close();
    if (onEnded) {
        onEnded(exitCode);
    }
}

} // namespace orvane

#pragma once

// The share host: the command line of `orvane-share` becomes the share's payload, a window of its
// own with the plug-in hub runs App's share entry in it, and "tovik/share_ext" answers App and
// ends the program when the share ends.

#include "native/app/host.h"
#include "native/app/share_drops.h"
#include "vexo/src/channels/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orvane {

// What was shared, in command-line order, and the chat to preselect.
struct ShareRequest {
    vexo::ValueList items;
    std::optional<QString> conversationId;
};

// A command line the share cannot run: one line for standard error.
struct ShareRefusal {
    QString line;
};

// Exit codes of `orvane-share`.
inline constexpr int kShareSent = 0;
inline constexpr int kShareCancelled = 1;
inline constexpr int kShareRefused = 2;

// Reads `orvane-share [--to DIALOG_ID] [--text TEXT]... [PATH | file:// URL]...` (the arguments
// after the program's name). Files must exist and be readable; anything but a local file URL is
// refused. A folder stays a folder ("inode/directory"): the share packs it once its window shows,
// as a dropped folder is packed.
std::variant<ShareRequest, ShareRefusal> parseShareCommandLine(const QStringList& arguments);

// The payload map App asks for with "getPayload".
vexo::Value sharePayloadOf(const ShareRequest& request);

// The hub's backends of the share host: the keyring is read under the program's service, where
// the program keeps the sign-in token, not under the share host's own desktop id.
XPlugin::Backends shareHostBackends();

// Everything the share packs goes to a folder of its own in the drops folder, deleted when the
// share ends (sent, cancelled, or its window closed) and at the latest with the host; the host
// sweeps what earlier shares left there when it starts.
class ShareHost {
public:
    explicit ShareHost(ShareRequest request, XPlugin::Backends backends = shareHostBackends());
    ~ShareHost();

    ShareHost(const ShareHost&) = delete;
    ShareHost& operator=(const ShareHost&) = delete;

    // Loads App and runs its share entry. 0 when it started, otherwise the exit code.
    int start(const QString& appLibraryPath);
    // Runs `entry` as App's share entry (tests hand in the entry with settings of their own).
    int start(const AppEntry& entry);

    // Shows the share window at its size.
    void show();

    // Shows the window and runs the event loop until the share has ended or its window has
    // closed; answers the program's exit code (see exitCode).
    int exec();

    // How the share ended: kShareSent after "complete", kShareCancelled after "cancel"; none
    // while it runs. The window closes itself when the share ends.
    const std::optional<int>& outcome() const { return _outcome; }
    // Called once, when the share has ended.
    std::function<void(int exitCode)> onEnded;

    // The program's exit code once its event loop returned `loopCode`: the share's outcome, and
    // a cancel when the window was closed before the share ended.
    int exitCode(int loopCode) const;

    Host& host() { return _host; }
    // The share's own folder in the drops folder.
    const QString& dropsFolder() const { return _drops.path(); }

    static const QString& channelName();

private:
    void end(int exitCode);
    // The window closed: running packs stop and what the share packed goes.
    void windowClosed();

    ShareRequest _request;
    ShareDrops _drops;
    Host _host;
    std::unique_ptr<QObject> _closeWatch;
    std::optional<int> _outcome;
};

} // namespace orvane

#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/notification_server.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QHash>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/notifications" and "vexo/notifications/events" over the desktop's notification server.
//
// "show" {"id", "title", "body", "threadId"?, "data"?, "silent"?} posts a notification; showing
// an id again replaces the notification of that id. "cancel" {"id"}, "cancelByThread"
// {"threadId"} and "cancelAll" withdraw what is still on screen; "requestPermission" answers
// whether a server answers. The desktop has no permission step: notifications count as allowed
// while a server answers, and an "authorization" event reports each change of that. A click on
// a notification raises the application and sends {"type": "tap", "data": its data}.
//
// Titles and bodies come from other people and servers may read markup in them: both are
// escaped. Calls are served one at a time, in order, so a withdrawal always finds what an
// earlier "show" posted.
class NotificationsPlugin final : public NativePlugin,
                                  public std::enable_shared_from_this<NotificationsPlugin> {
public:
    struct Settings {
        QString appName;
        // The desktop entry the server may take the icon and name from; none when empty.
        QString desktopEntry;
        // Brings the application's window to the front; nothing when empty.
        std::function<void()> raiseWindow;
    };

    NotificationsPlugin(std::unique_ptr<NotificationServer> server, Settings settings);
    ~NotificationsPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    // Notifications posted here that the server still shows.
    int shownCount() const { return static_cast<int>(_shown.size()); }

private:
    struct Shown {
        std::uint32_t serverId;
        std::optional<QString> threadId;
        vexo::ValueMap data;
    };
    using Step = std::function<void(std::function<void()> next)>;

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void enqueue(Step step);
    void runNext();
    void show(const vexo::Value& arguments, vexo::MethodResult result, std::function<void()> next);
    void withdraw(const std::function<bool(const QString& id, const Shown& shown)>& which);
    void forgetServerId(std::uint32_t serverId);
    void clicked(std::uint32_t serverId);
    void setAuthorized(bool authorized);

    std::unique_ptr<NotificationServer> _server;
    Settings _settings;
    std::optional<vexo::EventSink> _sink;
    std::optional<bool> _authorized;
    // By our id.
    QHash<QString, Shown> _shown;
    std::deque<Step> _steps;
    bool _busy = false;
};

} // namespace orvane

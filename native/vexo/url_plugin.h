#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QUrl>

#include <memory>

namespace orvane {

// Hands a URL to the desktop's opener (the default browser, mail or phone application).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the URL.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's own opener.
std::unique_ptr<UrlOpener> makeDesktopUrlOpener();

// "vexo/url": "launch" opens {"url": text} with the desktop and answers whether it did;
// "openAppSettings" answers false, as the desktop has no settings page for one application.
// Only web, mail, telephone and text-message links ever reach the opener: a file URL, or any
// other scheme, could start a program on this desktop, so it is answered false whoever asks.
class UrlPlugin final : public NativePlugin, public std::enable_shared_from_this<UrlPlugin> {
public:
    explicit UrlPlugin(std::unique_ptr<UrlOpener> opener);

    void registerWith(PluginRegistrar& registrar) override;

    // Whether `url` may reach the opener: a valid absolute URL of an allowed scheme without
    // direction-changing or invisible formatting characters.
    static bool mayOpen(const QString& url);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    bool launch(const vexo::Value& arguments);

    std::unique_ptr<UrlOpener> _opener;
};

} // namespace orvane

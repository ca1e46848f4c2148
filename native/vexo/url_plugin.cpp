/*
 * Answers calls on a URL channel. The text of a launch call goes through a character check, a
 * strict parse and a scheme list before the opener sees it, and a refusal at any of these steps is
 * answered false, not as an error. The opener comes in through the constructor, so the checks are
 * independent of the desktop.
 */
#include "native/vexo/url_plugin.h"

#include <QDesktopServices>

#include <algorithm>

namespace orvane {
namespace {

const QString kUrlChannel = QStringLiteral("vexo/url");

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

bool isOpenableScheme(const QString& scheme) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("tel"),
                                     QStringLiteral("sms")};
    return schemes.contains(scheme.toLower());
}

// Marks that change the direction of text or hide characters: they let an address read as
// something else than it is.
bool isDisguisingCharacter(char16_t u) {
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u < 0x20 || u == 0x7F;
}

} // namespace

std::unique_ptr<UrlOpener> makeDesktopUrlOpener() {
    return std::make_unique<DesktopUrlOpener>();
}

UrlPlugin::UrlPlugin(std::unique_ptr<UrlOpener> opener) : _opener(std::move(opener)) {}

// The plug-in must already be owned by a shared_ptr here: without one weak_from_this() is empty
// and calls never reach handle(). The weak pointer keeps the channel from prolonging the plug-in's
// life.
void UrlPlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kUrlChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

bool UrlPlugin::mayOpen(const QString& url) {
    // Tested on the raw text, before parsing, so that the answer does not depend on how QUrl
    // treats such characters.
    if (std::any_of(url.begin(), url.end(),
                    [](QChar c) { return isDisguisingCharacter(c.unicode()); })) {
        return false;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    // Text such as "page.html" parses as valid but has no scheme, so isRelative() turns it away.
    return parsed.isValid() && !parsed.isRelative() && isOpenableScheme(parsed.scheme());
}

void UrlPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("launch")) {
        result.success(launch(call.arguments));
    } else if (call.method == QLatin1String("openAppSettings")) {
        result.success(false);
    } else {
        result.notImplemented();
    }
}

bool UrlPlugin::launch(const vexo::Value& arguments) {
    const auto url = vexo::stringArg(arguments, QStringLiteral("url"));
    if (!url || !mayOpen(*url)) {
        return false;
    }
    // Parsed in the same strict mode as in mayOpen(), so the opener gets the URL that was checked.
    return _opener->open(QUrl(*url, QUrl::StrictMode));
}

} // namespace orvane

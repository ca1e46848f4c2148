// Opening links with the system: which ones may be handed over, and the host's answer.
#include "app/models/x_url.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace tovik {
namespace {

const QString kUrlChannel = QStringLiteral("vexo/url");
const QString kLaunchMethod = QStringLiteral("launch");
const QString kUrlKey = QStringLiteral("url");

// The schemes the system may open. The application's own scheme and web links are routed inside
// it; everything else (files above all) never leaves it.
bool isLaunchableScheme(const QString& scheme) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("tel"),
                                     QStringLiteral("sms")};
    return schemes.contains(scheme);
}

// Marks that reorder or isolate text, so that an address reads as another.
bool isDirectionalMark(char16_t u) {
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

} // namespace

bool XUrl::isLaunchable(const QString& url) {
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0 || !isLaunchableScheme(url.first(colon).toLower())) {
        return false;
    }
    if (std::any_of(url.begin(), url.end(),
                    [](QChar c) { return isDirectionalMark(c.unicode()); })) {
        return false;
    }
    const QStringView rest = QStringView(url).sliced(colon + 1);
    return url.first(colon).toLower() != QLatin1String("tel") ||
           (!rest.contains(u'*') && !rest.contains(u'#'));
}

QCoro::Task<bool> XUrl::launch(QString url, vexo::BinaryMessenger* messenger) {
    if (!isLaunchable(url)) {
        co_return false;
    }
    if (!messenger) {
        messenger = vexo::defaultMessenger();
    }
    if (!messenger) {
        co_return false;
    }
    const vexo::MethodChannel channel(*messenger, kUrlChannel);
    vexo::ValueMap arguments;
    arguments.insert(kUrlKey, vexo::Value(url));
    vexo::Value answer;
    try {
        answer = co_await channel.invoke(kLaunchMethod, vexo::Value(std::move(arguments)));
    } catch (const vexo::PlatformException&) {
        co_return false;
    } catch (const vexo::MissingPluginException&) {
        co_return false;
    }
    co_return vexo::toBool(answer).value_or(false);
}

} // namespace tovik

#pragma once

#include "app/core/records/url_match.h"
#include "vexo/src/core/native_symbols.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

// The host's link finder: the two C functions that the executable exports. Either may be null
// when the host does not provide it.
struct NativeUrlMatcher {
    vexo::NativeMatchUrlFn match = nullptr;
    vexo::NativeFreeFn free = nullptr;

    // The functions found in the running process.
    static NativeUrlMatcher process();
    bool available() const { return match != nullptr && free != nullptr; }
};

// Finds web addresses, e-mail addresses and phone numbers in a text with the host's link finder,
// then keeps only phone numbers that stand on their own and adds links of any custom scheme
// ("tovik://...") that the finder does not know. Opens links with the system.
class XUrl {
public:
    // At most 64 native matches, in the finder's order, then merged with the custom-scheme links.
    // Empty for an empty text, for a text that cannot hold a link (none of "+.:@" and fewer than
    // five digits; the finder is not called then) and when the host has no link finder.
    // Throws proto::FormatException when the finder answers an address that is not UTF-8.
    static QList<UrlMatch> match(const QString& text);
    static QList<UrlMatch> match(const QString& text, const NativeUrlMatcher& matcher);
    // As `match`, but an answer of the finder that does not decode finds no links: what the
    // account database uses, where a bad answer must not keep a message from being stored.
    static QList<UrlMatch> matchForStorage(const QString& text);

    // The steps after the finder, exposed for their own tests.
    static QList<UrlMatch> decodeTable(QByteArrayView table);
    static QList<UrlMatch> tightenPhones(const QList<UrlMatch>& matches, const QString& text);
    static QList<UrlMatch> mergeCustomSchemes(const QList<UrlMatch>& native, const QString& text);

    // Opens `url` with the system through the host ("vexo/url"): whether it was opened. Only web,
    // mail, telephone and text-message links are ever handed over (`isLaunchable`); the
    // application's own links are routed inside it before they get here, and a file or any other
    // scheme never opens, whoever sent it. A host that fails or lacks the channel answers false;
    // other failures reach the caller. Without a messenger: the default one.
    static QCoro::Task<bool> launch(QString url, vexo::BinaryMessenger* messenger = nullptr);
    // Whether `launch` hands `url` to the host: an allowed scheme before the first ":", no
    // direction-changing marks anywhere, and no "*" or "#" in a telephone number.
    static bool isLaunchable(const QString& url);

    static constexpr int kMaxNativeMatches = 64;
};

} // namespace tovik

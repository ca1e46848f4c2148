#pragma once

#include "app/core/records/url_match.h"
#include "app/models/x_url.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik::test {

// A stand-in for the host's link finder. app_tests exports it as vexo_match_url and vexo_free, the
// way Orvane will; tests also hand it to XUrl directly. While a ScopedLinkFinder lives, the finder
// reports every occurrence of each needle, in the order of the needles; otherwise it finds nothing.
struct FakeFinding {
    QString needle;
    UrlMatchKind kind = UrlMatchKind::web;
    QString url;
};

// One entry of the native table, written as the host writes it.
struct NativeEntry {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::uint32_t kind = 0;
    QByteArray url;
};
QByteArray nativeTable(std::uint32_t count, const std::vector<NativeEntry>& entries);

class ScopedLinkFinder {
public:
    explicit ScopedLinkFinder(std::vector<FakeFinding> findings);
    // Answers these bytes as the table, with this size (the table's own size by default).
    explicit ScopedLinkFinder(QByteArray table, std::optional<std::int32_t> reportedSize = {});
    ~ScopedLinkFinder();
    ScopedLinkFinder(const ScopedLinkFinder&) = delete;
    ScopedLinkFinder& operator=(const ScopedLinkFinder&) = delete;

    int calls() const;
    // Tables handed out and not yet given back.
    int tablesOutstanding() const;
    QString lastText() const;
};

// The fake's functions, to hand to XUrl without the process lookup.
NativeUrlMatcher fakeMatcher();

} // namespace tovik::test

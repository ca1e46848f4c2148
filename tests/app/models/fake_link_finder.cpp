/*
 * Answers the host's link search from one process-wide record that a ScopedLinkFinder fills when
 * it is made and clears when it dies. A search stores the text it was given, then returns either
 * the preset bytes or a table built from the recorded needles, in malloc memory that the caller
 * gives back through the matching free function. The exported C functions and fakeMatcher reach
 * the same pair of functions, so the counters cover both routes. Because the record is shared, a
 * second finder made while one lives replaces its answers and counts.
 */
#include "tests/app/models/fake_link_finder.h"

#include <cstdlib>
#include <cstring>

namespace tovik::test {
namespace {

struct FinderState {
    bool active = false;
    std::vector<FakeFinding> findings;
    std::optional<QByteArray> table;
    std::optional<std::int32_t> reportedSize;
    int calls = 0;
    int outstanding = 0;
    QString lastText;
};

FinderState& state() {
    static FinderState current;
    return current;
}

// Writes the low byte first whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
void appendU32(QByteArray& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

QByteArray tableFor(const QString& text) {
    std::vector<NativeEntry> entries;
    // Offsets count UTF-16 units and the end is exclusive. The search resumes after the match, so
    // "aa" in "aaaa" gives 0 to 2 and 2 to 4; a needle needs at least one character for the search
    // to advance.
    for (const FakeFinding& finding : state().findings) {
        for (qsizetype at = text.indexOf(finding.needle); at >= 0;
             at = text.indexOf(finding.needle, at + finding.needle.size())) {
            entries.push_back({static_cast<std::int32_t>(at),
                               static_cast<std::int32_t>(at + finding.needle.size()),
                               static_cast<std::uint32_t>(finding.kind), finding.url.toUtf8()});
        }
    }
    return entries.empty() ? QByteArray() : nativeTable(entries.size(), entries);
}

std::uint8_t* fakeMatchUrl(const std::uint16_t* text, std::int32_t length, std::int32_t* outSize) {
    FinderState& s = state();
    ++s.calls;
    s.lastText = QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
    // The text must be followed by a zero unit. When it is not, the recorded text becomes a
    // marker, so a test comparing lastText() fails visibly.
    if (text[length] != 0) {
        s.lastText = QStringLiteral("<text without a terminating zero>");
    }
    if (!s.active) {
        return nullptr;
    }
    const QByteArray table = s.table ? *s.table : tableFor(s.lastText);
    if (table.isEmpty() && !s.reportedSize) {
        return nullptr;
    }
    // Asks for at least one byte, since malloc(0) may return null and a null result here means
    // that nothing was found.
    auto* out = static_cast<std::uint8_t*>(std::malloc(std::max<qsizetype>(table.size(), 1)));
    std::memcpy(out, table.constData(), table.size());
    *outSize = s.reportedSize.value_or(static_cast<std::int32_t>(table.size()));
    ++s.outstanding;
    return out;
}

void fakeFree(std::uint8_t* table) {
    --state().outstanding;
    std::free(table);
}

} // namespace

// The count is written as given, not taken from the entries, so a test can build a header that
// disagrees with what follows.
QByteArray nativeTable(std::uint32_t count, const std::vector<NativeEntry>& entries) {
    QByteArray out;
    appendU32(out, count);
    for (const NativeEntry& entry : entries) {
        appendU32(out, static_cast<std::uint32_t>(entry.start));
        appendU32(out, static_cast<std::uint32_t>(entry.end));
        appendU32(out, entry.kind);
        appendU32(out, static_cast<std::uint32_t>(entry.url.size()));
        out += entry.url;
    }
    return out;
}

ScopedLinkFinder::ScopedLinkFinder(std::vector<FakeFinding> findings) {
    state() = FinderState{true, std::move(findings), {}, {}, 0, 0, {}};
}

ScopedLinkFinder::ScopedLinkFinder(QByteArray table, std::optional<std::int32_t> reportedSize) {
    state() = FinderState{true, {}, std::move(table), reportedSize, 0, 0, {}};
}

ScopedLinkFinder::~ScopedLinkFinder() {
    state() = FinderState{};
}

int ScopedLinkFinder::calls() const {
    return state().calls;
}

int ScopedLinkFinder::tablesOutstanding() const {
    return state().outstanding;
}

QString ScopedLinkFinder::lastText() const {
    return state().lastText;
}

NativeUrlMatcher fakeMatcher() {
    return NativeUrlMatcher{&fakeMatchUrl, &fakeFree};
}

} // namespace tovik::test

// The host's C functions, exported by the test program as Orvane exports them.
extern "C" __attribute__((visibility("default"))) std::uint8_t*
vexo_match_url(const std::uint16_t* text, std::int32_t length, std::int32_t* outSize) {
    return tovik::test::fakeMatcher().match(text, length, outSize);
}

extern "C" __attribute__((visibility("default"))) void vexo_free(std::uint8_t* table) {
    tovik::test::fakeMatcher().free(table);
}

#pragma once

#include "app/models/emoji/emoji_catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace tovik {

// Finds catalog glyphs by words, in the interface's language and in English, from the packaged
// index :/assets/emoji/emoji_keywords.json ({"<language>": {"<glyph>": ["phrase", ...]}}).
// Read once per process.
class EmojiKeywords {
public:
    static constexpr QStringView kAssetPath = u":/assets/emoji/emoji_keywords.json";

    // A phrase is its lower-case tokens.
    using PhraseTokens = QStringList;
    using Entries = QHash<QString, std::vector<PhraseTokens>>;

    // The stored index, or (once the catalog is loaded) the packaged asset read, parsed and
    // stored. Fails, storing nothing, when the asset cannot be read or has the wrong shape.
    static QCoro::Task<std::shared_ptr<const EmojiKeywords>> load();
    // The stored index; null until a load finished.
    static std::shared_ptr<const EmojiKeywords> loaded();

    // Throws std::invalid_argument unless the JSON is an object of objects of string arrays.
    static EmojiKeywords parse(const QByteArray& json, const EmojiCatalog& catalog);

    // The glyphs matching `query`, in catalog order. Every query token must begin a token of one
    // and the same phrase in `languageCode`'s index. For other languages than English the English
    // index is searched as well, where a query under three characters must equal a phrase token
    // (its first token; short Latin queries would match too much by prefix).
    QStringList match(const QString& query, const QString& languageCode) const;

    // Lower-case tokens: the runs of letters and numbers.
    static QStringList tokenize(const QString& text);

    int entryCount(const QString& languageCode) const;
    QStringList languages() const { return _index.keys(); }

private:
    void collect(QSet<QString>& into, const QString& languageCode, const QStringList& query,
                 bool exactFirstToken) const;
    static bool matches(const std::vector<PhraseTokens>& phrases, const QStringList& query,
                        bool exactFirstToken);

    QStringList _glyphs; // every catalog glyph in catalog order
    QHash<QString, Entries> _index;
};

} // namespace tovik

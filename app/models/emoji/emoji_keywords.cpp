/*
 * Finds emoji by the words that describe them. Loading waits for the catalog, then parsing breaks
 * each phrase into tokens and copies the catalog's glyph order. A query is broken up by the same
 * tokenizer, hits from one or two languages gather in a set, and the glyph list puts them in
 * order. A glyph that the index knows but the catalog lacks is therefore never returned.
 */
#include "app/models/emoji/emoji_keywords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace tovik {

namespace {

std::shared_ptr<const EmojiKeywords>& storedEmojiKeywords() {
    static std::shared_ptr<const EmojiKeywords> stored;
    return stored;
}

} // namespace

QCoro::Task<std::shared_ptr<const EmojiKeywords>> EmojiKeywords::load() {
    if (auto stored = loaded()) {
        co_return stored;
    }
    const std::shared_ptr<const EmojiCatalog> catalog = co_await EmojiCatalog::load();
    // Another load may have finished while this one waited for the catalog. Checking again avoids
    // a second parse and keeps everyone on the same object.
    if (auto stored = loaded()) {
        co_return stored;
    }
    QFile file(kAssetPath.toString());
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the emoji keyword asset cannot be read");
    }
    auto keywords = std::make_shared<const EmojiKeywords>(parse(file.readAll(), *catalog));
    storedEmojiKeywords() = keywords;
    co_return keywords;
}

std::shared_ptr<const EmojiKeywords> EmojiKeywords::loaded() {
    return storedEmojiKeywords();
}

EmojiKeywords EmojiKeywords::parse(const QByteArray& json, const EmojiCatalog& catalog) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw std::invalid_argument("the emoji keyword index is not a JSON object");
    }
    EmojiKeywords keywords;
    const QJsonObject languages = document.object();
    for (auto language = languages.begin(); language != languages.end(); ++language) {
        if (!language.value().isObject()) {
            throw std::invalid_argument("an emoji keyword language is not an object");
        }
        // The lookup creates the entry, so a language with no glyphs is still listed, with a count
        // of zero.
        Entries& entries = keywords._index[language.key()];
        const QJsonObject glyphs = language.value().toObject();
        for (auto glyph = glyphs.begin(); glyph != glyphs.end(); ++glyph) {
            if (!glyph.value().isArray()) {
                throw std::invalid_argument("emoji keywords are not an array");
            }
            std::vector<PhraseTokens>& phrases = entries[glyph.key()];
            for (const QJsonValue& phrase : glyph.value().toArray()) {
                if (!phrase.isString()) {
                    throw std::invalid_argument("an emoji keyword is not a string");
                }
                phrases.push_back(tokenize(phrase.toString()));
            }
        }
    }
    for (const EmojiGroup& group : catalog.groups()) {
        // The glyphs are copied, so the index does not need the catalog afterwards.
        keywords._glyphs.append(group.glyphs);
    }
    return keywords;
}

// Splits at every run of characters that are neither letters nor numbers, as the pattern
// [^\p{L}\p{N}]+ would; by hand, as the index tokenises tens of thousands of phrases at start.
QStringList EmojiKeywords::tokenize(const QString& text) {
    // Lowering the case here, for phrases and queries alike, is what makes matching ignore case.
    // "Red-hot 2" becomes red, hot and 2.
    const QString lower = text.toLower();
    QStringList tokens;
    qsizetype start = -1;
    const qsizetype size = lower.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = lower.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is classified as one character and stepped over whole. Judged
        // separately, its halves would not count as letters and would split the word.
        if (lower.at(i).isHighSurrogate() && i + 1 < size && lower.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            width = 2;
        }
        const bool inWord = QChar::isLetterOrNumber(c);
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            tokens.append(lower.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    // A word that runs to the end of the text has no separator after it to close it.
    if (start >= 0) {
        tokens.append(lower.mid(start));
    }
    return tokens;
}

int EmojiKeywords::entryCount(const QString& languageCode) const {
    auto found = _index.constFind(languageCode);
    return found == _index.constEnd() ? 0 : int(found->size());
}

QStringList EmojiKeywords::match(const QString& query, const QString& languageCode) const {
    const QString trimmed = query.trimmed();
    const QStringList tokens = tokenize(trimmed);
    // A query of punctuation alone ends here. The matching below relies on this: it reads the
    // first token, and with no tokens every phrase would match.
    if (tokens.isEmpty()) {
        return {};
    }
    QSet<QString> found;
    collect(found, languageCode, tokens, false);
    if (!languageCode.toLower().startsWith(QLatin1String("en"))) {
        // Counts code points of the whole trimmed query, inner spaces included: "ab" is short, "a
        // b" is not.
        const bool shortQuery = trimmed.toUcs4().size() < 3;
        collect(found, QStringLiteral("en"), tokens, shortQuery);
    }
    if (found.isEmpty()) {
        return {};
    }
    QStringList result;
    // The set has no order, so walking the catalog's list restores it.
    for (const QString& glyph : _glyphs) {
        if (found.contains(glyph)) {
            result.append(glyph);
        }
    }
    return result;
}

// Adds to what is already in the set, so a glyph found in both languages appears once. An unknown
// language adds nothing.
void EmojiKeywords::collect(QSet<QString>& into, const QString& languageCode,
                            const QStringList& query, bool exactFirstToken) const {
    auto language = _index.constFind(languageCode);
    if (language == _index.constEnd()) {
        return;
    }
    for (auto entry = language->cbegin(); entry != language->cend(); ++entry) {
        if (matches(entry.value(), query, exactFirstToken)) {
            into.insert(entry.key());
        }
    }
}

// One phrase has to satisfy the whole query; hits spread over two phrases do not add up. "re he"
// matches the phrase "red heart", but not the separate phrases "red" and "heart".
bool EmojiKeywords::matches(const std::vector<PhraseTokens>& phrases, const QStringList& query,
                            bool exactFirstToken) {
    for (const PhraseTokens& phrase : phrases) {
        if (exactFirstToken) {
            // Compares whole words and looks at the first token only: "ca" does not find "cat"
            // here, though it would as a prefix.
            if (phrase.contains(query.front())) {
                return true;
            }
            continue;
        }
        bool everyTokenBegins = true;
        for (const QString& token : query) {
            bool begins = false;
            // Word order is free and one word may serve several tokens, so "re red" matches "red".
            for (const QString& word : phrase) {
                if (word.startsWith(token)) {
                    begins = true;
                    break;
                }
            }
            if (!begins) {
                everyTokenBegins = false;
                break;
            }
        }
        if (everyTokenBegins) {
            return true;
        }
    }
    return false;
}

} // namespace tovik

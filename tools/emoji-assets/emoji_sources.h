#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tovik::emojigen {

// The emoji panel's groups, in the order the panel shows them.
inline constexpr int kEmojiSourceGroupCount = 8;
using EmojiGroups = std::array<QStringList, kEmojiSourceGroupCount>;

// The panel group a heading of emoji-test.txt belongs to, or none for groups the panel does not
// show ("Component").
std::optional<int> panelGroupOfHeading(const QString& heading);

// The fully-qualified sequences of emoji-test.txt without skin-tone variants, in the file's order
// within each group, the groups put into the panel's order (the file lists Travel & Places before
// Activities).
EmojiGroups readEmojiTest(const QString& text);

// glyph -> phrases, in file order: each keyword of an annotation's "a | b | c" list and the
// spoken name (`type="tts"`) as one more phrase. The keys are spelled as the file spells them.
using Annotations = QHash<QString, QStringList>;
// Adds the annotations of one CLDR annotations file (annotations/ or annotationsDerived/) to
// `into`; false when the XML is not well formed.
bool readAnnotations(const QByteArray& xml, Annotations& into);

// The catalogue text the app's catalogue parser reads: one quoted glyph per line, each followed
// by a comma, groups separated by two empty lines, then three separator lines and `note`. Every
// group must hold a glyph: an empty one cannot be written.
QString catalogueText(const EmojiGroups& groups, const QString& note);

// The keyword index: {"<language>": {"<glyph>": ["phrase", ...]}} as compact JSON, with one entry
// per catalogue glyph that the language's annotations name. The annotations often leave out the
// emoji presentation selector (U+FE0F) that the catalogue's fully-qualified spelling carries:
// such entries are filed under the catalogue's spelling, so every key is a catalogue glyph.
QByteArray keywordJson(const EmojiGroups& groups, const QHash<QString, Annotations>& languages);

} // namespace tovik::emojigen
